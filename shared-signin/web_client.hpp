// The maker's web service as the shared sign-in calls it: four POSTs with JSON bodies.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/http/http_client.hpp"

namespace quillet::signin {

inline constexpr std::chrono::milliseconds kSigninConnectTimeout{4000};
inline constexpr std::chrono::milliseconds kSigninHeadersTimeout{8000};
inline constexpr std::chrono::milliseconds kSigninBodyTimeout{8000};
inline constexpr std::string_view kSigninUserAgent = "KelboDesktop-Signin/0.1.0";
inline constexpr std::size_t kMinTicketLength = 16;

enum class NetFailure {
  kRefused,      // 401 or 403
  kUnavailable,  // not sent, no reply in time, or another status outside 2xx
  kBadReply,     // 2xx, but the body is not one JSON value in time, or lacks what the call needs
};

struct RefreshedTokens {
  std::string token;
  std::string refresh_token;
};

struct ClientSession {
  std::string user_id;
  std::string token;
  std::string refresh_token;
};

// The library's client (the time-outs and User-Agent above); when that cannot be built, the
// HTTP client's defaults. Ends the process when neither can be built (no TLS, no threads).
http::Client signin_http_client();

// The body of a 2xx reply as JSON; refused or unavailable for the other statuses, whose
// bodies are never read.
std::expected<nlohmann::json, NetFailure> read_json_reply(
    const std::expected<http::Response, http::SendFailure>& reply);

std::expected<RefreshedTokens, NetFailure> refresh_session(http::Client& client,
                                                           std::string_view refresh_token);

// The ticket; the access token travels in the Authorization header only. An access token that
// cannot be a header value fails as unavailable without sending anything.
std::expected<std::string, NetFailure> mint_ticket(http::Client& client,
                                                   std::string_view access_token);

std::expected<ClientSession, NetFailure> exchange_client_session(http::Client& client,
                                                                 std::string_view ticket);

// Asks for the sign-out everywhere; the reply and every failure are dropped.
void post_logout(http::Client& client, std::string_view refresh_token);

}  // namespace quillet::signin
