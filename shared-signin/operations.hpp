// The operations that change the shared record: publishing a page's sign-in (mint, from an
// access token; adopt, from a ticket) and signing out everywhere.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "platform/http/http_client.hpp"
#include "shared-signin/device_lock.hpp"
#include "shared-signin/signin_dir.hpp"
#include "shared-signin/vault.hpp"
#include "shared-signin/web_client.hpp"

namespace quillet::signin {

// Built anew for every operation and dropped at its end.
struct SigninContext {
  VaultNames vault_names;
  SigninDir signin_dir;
  std::chrono::milliseconds lock_wait = kDeviceLockWait;
  http::Client http_client;
  // How the device lock is kept while the operation holds it.
  LockHold lock_hold{};
};

// vault_names(), the given directory, kDeviceLockWait and signin_http_client().
SigninContext make_signin_context(SigninDir dir);

class SharedSigninError {
 public:
  enum class Kind { kBusy, kRefused, kNoVault, kCode };

  static SharedSigninError busy() { return SharedSigninError(Kind::kBusy, "busy"); }
  static SharedSigninError refused() { return SharedSigninError(Kind::kRefused, "refused"); }
  static SharedSigninError no_vault() { return SharedSigninError(Kind::kNoVault, "no-vault"); }
  // "bad-token", "bad-ticket", "unavailable" or "bad-reply".
  static SharedSigninError code(std::string_view text) {
    return SharedSigninError(Kind::kCode, text);
  }
  static SharedSigninError from(NetFailure failure);

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }

  friend bool operator==(const SharedSigninError&, const SharedSigninError&) = default;

 private:
  SharedSigninError(Kind kind, std::string_view text) : kind_(kind), text_(text) {}
  Kind kind_;
  std::string text_;
};

// "[kelbo-signin] ", the message and a line feed, to standard error in one write.
void log_signin_line(std::string_view message);

// Each gives true, or the failure's text, and writes one log line.
std::expected<bool, std::string> mint_shared_record(const SigninDir& dir,
                                                    std::string_view access_token);
std::expected<bool, std::string> adopt_shared_record(const SigninDir& dir, std::string_view ticket);

// Gives whether a valid record was found (and removed), or the failure's text; one log line.
std::expected<bool, std::string> forget_shared_record(const SigninDir& dir);

// Deletes the shared record (asking the web service to end the record's sessions first) and
// raises the sign-out marker; fails only as busy or no-vault. Writes no log line. Like every
// operation here, it changes nothing once the device lock is no longer its own (taken over, or
// held past its limit), and then fails as busy.
std::expected<bool, SharedSigninError> sign_out_everywhere(SigninContext& context);

}  // namespace quillet::signin
