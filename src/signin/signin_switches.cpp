#include "src/signin/signin_switches.hpp"

#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "platform/os/files.hpp"
#include "shared-signin/operations.hpp"

namespace quillet::signin {
namespace {

constexpr int kSignoutFailed = 2;

bool has(std::span<const std::optional<std::string>> args, std::string_view name) {
  return std::ranges::any_of(args, [name](const auto& arg) { return arg && *arg == name; });
}

// A reader that went away (`| head -0`) must not end the process by a signal, nor change its
// exit code: the line is simply lost.
void write_line(int fd, std::string line) {
  line += '\n';
  (void)os::write_all(fd, line);
}

int answer_state() {
  // Read without the device lock; a vault that fails reads as signed out.
  auto context = make_signin_context(signin_dir());
  auto record = read_shared_record(context.vault_names);
  const bool signed_in = record && record->has_value();
  write_line(STDOUT_FILENO,
             std::string("shared sign-in: ") + (signed_in ? "signed in" : "signed out"));
  return 0;
}

int answer_signout() {
  std::expected<bool, SharedSigninError> outcome;
  {
    auto context = make_signin_context(signin_dir());
    outcome = sign_out_everywhere(context);
  }
  if (!outcome) {
    write_line(STDERR_FILENO, "shared sign-in: sign-out failed (" + outcome.error().text() + ")");
    return kSignoutFailed;
  }
  write_line(STDOUT_FILENO, std::string("shared sign-in: signed out (") +
                                (*outcome ? "record removed" : "no record") + ")");
  return 0;
}

}  // namespace

SigninSwitch find_signin_switch(std::span<const std::optional<std::string>> args) {
  const bool signout = has(args, kSignoutSwitch);
  if (has(args, kSigninStateSwitch)) return SigninSwitch::kState;
  return signout ? SigninSwitch::kSignout : SigninSwitch::kNone;
}

std::optional<int> answer_signin_switch(std::span<const std::optional<std::string>> args) {
  const SigninSwitch found = find_signin_switch(args);
  if (found == SigninSwitch::kNone) return std::nullopt;
  std::signal(SIGPIPE, SIG_IGN);
  return found == SigninSwitch::kState ? answer_state() : answer_signout();
}

}  // namespace quillet::signin
