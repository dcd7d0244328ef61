#include "src/signin/startup_signin.hpp"

#include <expected>

#include "shared-signin/handoff_url.hpp"
#include "shared-signin/operations.hpp"
#include "shared-signin/signed_out_marker.hpp"
#include "src/signin/signin_switch.hpp"

namespace quillet::signin {
namespace {

// Why the page signs in itself; only the log line shows it.
enum class StartReason { kNoRecord, kRefused, kOffline, kBusy, kNoVault };
constexpr std::string_view START_REASON_TEXTS[] = {"no-record", "refused", "offline", "busy",
                                                   "no-vault"};

constexpr std::string_view reason_text(StartReason reason) {
  return START_REASON_TEXTS[static_cast<std::size_t>(reason)];
}

// A refused token is dead for every shell of the user: the record goes, so none tries it again.
// Any other failure may be passing, and the record stays for a later start.
StartReason after_refusal(SigninContext& context, NetFailure failure) {
  if (failure != NetFailure::kRefused) return StartReason::kOffline;
  (void)vault_delete(context.vault_names);
  return StartReason::kRefused;
}

// Read, renew, store, ticket and hand-off, all under the device lock held by the caller.
std::expected<std::string, StartReason> renew_and_hand_off(SigninContext& context,
                                                           std::string_view start_address) {
  auto record = read_shared_record(context.vault_names);
  if (!record) return std::unexpected(StartReason::kNoVault);
  if (!record->has_value()) return std::unexpected(StartReason::kNoRecord);

  auto renewed = refresh_session(context.http_client, (*record)->refresh_token);
  if (!renewed) return std::unexpected(after_refusal(context, renewed.error()));

  // A renewed token that breaks the record rules is not stored: the old record stays.
  auto fresh = build_shared_record((*record)->user_id, renewed->refresh_token);
  if (!fresh) return std::unexpected(StartReason::kNoVault);
  if (!vault_write(context.vault_names, shared_record_to_json(*fresh))) {
    return std::unexpected(StartReason::kNoVault);
  }

  auto ticket = mint_ticket(context.http_client, renewed->token);
  if (!ticket) return std::unexpected(after_refusal(context, ticket.error()));
  return session_handoff_url(*ticket, normalize_next_path(start_address));
}

std::expected<std::string, StartReason> resume_shared_session(std::string_view start_address) {
  auto context = make_signin_context(signin_dir());
  // Before the lock: a sign-out published before this point is never news to the watch, and
  // one completed while this waits for the lock leaves no record to renew.
  signed_out_watermark().exchange(read_signed_out_at(context.signin_dir));
  auto lock = acquire_device_lock(context.signin_dir, context.lock_wait);
  if (!lock) return std::unexpected(StartReason::kBusy);
  auto outcome = renew_and_hand_off(context, start_address);
  release_device_lock(*lock);
  return outcome;
}

}  // namespace

std::string start_shared_session(std::string_view start_address) {
  if (!shared_signin_enabled()) {
    log_signin_line("start: off");
    return std::string(start_address);
  }
  // The context, with the tokens it saw, is gone before the line is written.
  auto outcome = resume_shared_session(start_address);
  if (!outcome) {
    log_signin_line("start: own sign-in (" + std::string(reason_text(outcome.error())) + ")");
    return std::string(start_address);
  }
  log_signin_line("start: shared session \u2192 ticket hand-off");
  return std::move(*outcome);
}

}  // namespace quillet::signin
