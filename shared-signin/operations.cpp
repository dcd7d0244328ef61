#include "shared-signin/operations.hpp"

#include <unistd.h>

#include "platform/os/files.hpp"
#include "shared-signin/signed_out_marker.hpp"
#include "shared-signin/unicode_text.hpp"

namespace quillet::signin {
namespace {

// The two ways a page's sign-in becomes the shared record: mint starts from the page's access
// token and asks for a ticket first, adopt starts from a ticket the page already has.
struct PublishKind {
  bool mints_ticket;
  std::string_view log_name;
  std::string_view blank_code;
};
constexpr PublishKind kMint{true, "mint: ", "bad-token"};
constexpr PublishKind kAdopt{false, "adopt: ", "bad-ticket"};

// Publishes the session that `given` (the access token, or the ticket) leads to as the shared
// record, under the device lock. The lock is released when this returns, on every path, so
// before the caller writes its log line.
std::expected<void, SharedSigninError> publish_session(SigninContext& context,
                                                       const PublishKind& kind,
                                                       std::string_view given) {
  auto lock = acquire_device_lock(context.signin_dir, context.lock_wait, context.lock_hold);
  if (!lock) return std::unexpected(SharedSigninError::busy());
  std::string minted;
  std::string_view ticket = given;
  if (kind.mints_ticket) {
    auto got = mint_ticket(context.http_client, given);
    if (!got) return std::unexpected(SharedSigninError::from(got.error()));
    minted = std::move(*got);
    ticket = minted;
  }
  auto session = exchange_client_session(context.http_client, ticket);
  if (!session) return std::unexpected(SharedSigninError::from(session.error()));
  auto record = build_shared_record(session->user_id, session->refresh_token);
  if (!record) return std::unexpected(SharedSigninError::no_vault());
  if (!lock->still_held()) return std::unexpected(SharedSigninError::busy());
  if (!vault_write(context.vault_names, shared_record_to_json(*record))) {
    return std::unexpected(SharedSigninError::no_vault());
  }
  return {};
}

std::expected<bool, std::string> run_publish(const SigninDir& dir, const PublishKind& kind,
                                             std::string_view given) {
  std::expected<void, SharedSigninError> outcome;
  {
    // Built before the blank test too: every operation has its own context.
    auto context = make_signin_context(dir);
    if (trim_unicode_whitespace(given).empty()) {
      outcome = std::unexpected(SharedSigninError::code(kind.blank_code));
    } else {
      outcome = publish_session(context, kind, given);
    }
  }
  if (!outcome) {
    log_signin_line(std::string(kind.log_name) + outcome.error().text());
    return std::unexpected(outcome.error().text());
  }
  log_signin_line(std::string(kind.log_name) + "shared record written");
  return true;
}

}  // namespace

SigninContext make_signin_context(SigninDir dir) {
  return SigninContext{vault_names(), std::move(dir), kDeviceLockWait, signin_http_client(), {}};
}

SharedSigninError SharedSigninError::from(NetFailure failure) {
  switch (failure) {
    case NetFailure::kRefused:
      return refused();
    case NetFailure::kUnavailable:
      return code("unavailable");
    case NetFailure::kBadReply:
      return code("bad-reply");
  }
  return code("unavailable");
}

void log_signin_line(std::string_view message) {
  std::string line = "[kelbo-signin] ";
  line += message;
  line += '\n';
  // One write, so lines of concurrent operations never interleave.
  (void)os::write_all(STDERR_FILENO, line);
}

std::expected<bool, std::string> mint_shared_record(const SigninDir& dir,
                                                    std::string_view access_token) {
  return run_publish(dir, kMint, access_token);
}

std::expected<bool, std::string> adopt_shared_record(const SigninDir& dir,
                                                     std::string_view ticket) {
  return run_publish(dir, kAdopt, ticket);
}

std::expected<bool, SharedSigninError> sign_out_everywhere(SigninContext& context) {
  auto lock = acquire_device_lock(context.signin_dir, context.lock_wait, context.lock_hold);
  if (!lock) return std::unexpected(SharedSigninError::busy());
  auto record = read_shared_record(context.vault_names);
  if (!record) return std::unexpected(SharedSigninError::no_vault());
  const bool found = record->has_value();
  // The web service's answer does not matter: the local sign-out goes on regardless.
  if (found) post_logout(context.http_client, (*record)->refresh_token);
  if (!lock->still_held()) return std::unexpected(SharedSigninError::busy());
  if (!vault_delete(context.vault_names)) return std::unexpected(SharedSigninError::no_vault());
  if (!lock->still_held()) return std::unexpected(SharedSigninError::busy());
  write_signed_out_at(context.signin_dir);
  return found;
}

std::expected<bool, std::string> forget_shared_record(const SigninDir& dir) {
  std::expected<bool, SharedSigninError> outcome;
  {
    auto context = make_signin_context(dir);
    outcome = sign_out_everywhere(context);
  }
  if (!outcome) {
    log_signin_line("forget: " + outcome.error().text());
    return std::unexpected(outcome.error().text());
  }
  log_signin_line(*outcome ? "forget: record removed" : "forget: no record");
  return *outcome;
}

}  // namespace quillet::signin
