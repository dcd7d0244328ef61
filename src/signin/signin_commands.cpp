#include "src/signin/signin_commands.hpp"

#include "platform/bridge/signin_shell.hpp"
#include "quillet/build_settings.hpp"
#include "shared-signin/operations.hpp"
#include "shared-signin/signed_out_marker.hpp"
#include "src/dispatch/arguments.hpp"
#include "src/dispatch/own_page.hpp"
#include "src/dispatch/panel_address.hpp"
#include "src/signin/signin_switch.hpp"

namespace quillet::signin {
namespace {

constexpr std::string_view kForgetHereLine = "forget: this app clears its cookies now";

// What publishing takes from the page: mint an access token, share a ticket.
struct Publish {
  std::string_view argument;
  std::expected<bool, std::string> (*operation)(const SigninDir&, std::string_view);
};
constexpr Publish kMint{"access", mint_shared_record};
constexpr Publish kShare{"ticket", adopt_shared_record};

Reply from_job(std::expected<std::expected<bool, std::string>, runtime::BlockingJobFailed> done) {
  if (!done) return std::unexpected(std::string(kNoJobResult));
  if (!*done) return std::unexpected(std::move(done->error()));
  return Json(**done);
}

runtime::Task<Reply> publish(CommandCall& call, const Publish& kind) {
  auto window = calling_window(call);
  if (!window) co_return std::unexpected(std::move(window.error()));
  // The argument is checked before the caller: a call that could never work says why.
  auto given = read_argument<std::string>(call, kind.argument);
  if (!given) co_return std::unexpected(std::move(given.error()));
  if (!is_own_page(call)) co_return std::unexpected(std::string(kNotOwnPage));
  if (!shared_signin_enabled()) co_return Json(false);
  // The job does its own blank test; the text goes to it unchanged.
  auto job = [dir = signin_dir(), text = std::move(*given), operation = kind.operation] {
    return operation(dir, text);
  };
  co_return from_job(co_await call.app->runtime().blocking(job));
}

}  // namespace

Reply signin_state(CommandCall& call) {
  auto window = calling_window(call);
  if (!window) return std::unexpected(std::move(window.error()));
  if (!is_own_page(call)) return std::unexpected(std::string(kNotOwnPage));
  bool signed_in = false;
  if (shared_signin_enabled()) {
    // A vault that fails reads as signed out; nothing is reported.
    auto record = read_shared_record(vault_names());
    signed_in = record && record->has_value();
  }
  return Json{{"signed_in", signed_in}};
}

runtime::Task<Reply> signin_mint(CommandCall& call) { return publish(call, kMint); }
runtime::Task<Reply> signin_share(CommandCall& call) { return publish(call, kShare); }

runtime::Task<std::expected<bool, std::string>> run_signin_task(runtime::Runtime& runtime) {
  if (!shared_signin_enabled()) co_return false;
  auto job = [dir = signin_dir()] { return forget_shared_record(dir); };
  auto done = co_await runtime.blocking(job);
  if (!done) co_return std::unexpected(std::string(kNoJobResult));
  co_return std::move(*done);
}

runtime::Task<Reply> signin_forget(CommandCall& call) {
  auto outcome = co_await run_signin_task(call.app->runtime());
  if (!outcome) co_return std::unexpected(std::move(outcome.error()));
  co_return Json(*outcome);
}

runtime::Task<Reply> signin_forget_here(CommandCall& call) {
  auto window = calling_window(call);
  if (!window) co_return std::unexpected(std::move(window.error()));
  if (!is_own_page(call)) co_return std::unexpected(std::string(kNotOwnPage));
  auto outcome = co_await run_signin_task(call.app->runtime());
  if (!outcome) co_return std::unexpected(std::move(outcome.error()));

  // This shell's own sign-out, whose marker the job has just written, is no news for the watch.
  signed_out_watermark().exchange(read_signed_out_at(signin_dir()));
  log_signin_line(kForgetHereLine);
  // Back to the panel itself, not to a deeper start address: the page shows its sign-in wall.
  if (SigninShell* shell = call.app->signin_shell(); shell != nullptr) {
    const bool parses = panel_address() != nullptr;
    shell->clear_browsing_data_then_load((*window)->label(),
                                         parses ? std::string(settings::kPanelAddress) : "");
  }
  co_return Json(*outcome);
}

}  // namespace quillet::signin
