#include "shared-signin/web_client.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "quillet/build_settings.hpp"

namespace quillet::signin {
namespace {

constexpr std::string_view kRefreshPath = "/api/auth/refresh";
constexpr std::string_view kTicketPath = "/api/sso/ticket";
constexpr std::string_view kClientSessionPath = "/api/sso/client-session";
constexpr std::string_view kLogoutPath = "/api/auth/logout";
constexpr std::string_view kTicketPanel = "tavi-desktop";

// Compact, members sorted by name (nlohmann's objects are ordered maps). Texts that are not
// UTF-8 are written with U+FFFD rather than failing: building a body never fails.
std::string json_body(const nlohmann::json& object) {
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

http::Request make_request(std::string_view path, std::string body) {
  http::Request request;
  request.url = std::string(settings::kSigninOrigin) + std::string(path);
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = std::move(body);
  return request;
}

const std::string* string_member(const nlohmann::json& value, const char* name) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(name);
  if (found == value.end() || !found->is_string()) return nullptr;
  return found->get_ptr<const std::string*>();
}

}  // namespace

http::Client signin_http_client() {
  http::ClientConfig config;
  config.connect_timeout = kSigninConnectTimeout;
  config.headers_timeout = kSigninHeadersTimeout;
  config.body_timeout = kSigninBodyTimeout;
  config.user_agent = std::string(kSigninUserAgent);
  if (auto client = http::Client::build(config)) return std::move(*client);
  if (auto fallback = http::Client::build(http::ClientConfig{})) return std::move(*fallback);
  std::fputs("shared sign-in: no HTTP client can be built\n", stderr);
  std::abort();
}

std::expected<nlohmann::json, NetFailure> read_json_reply(
    const std::expected<http::Response, http::SendFailure>& reply) {
  if (!reply) return std::unexpected(NetFailure::kUnavailable);
  if (reply->status == 401 || reply->status == 403) return std::unexpected(NetFailure::kRefused);
  if (reply->status < 200 || reply->status > 299) return std::unexpected(NetFailure::kUnavailable);
  if (reply->body_state != http::BodyState::kComplete)
    return std::unexpected(NetFailure::kBadReply);
  auto value = nlohmann::json::parse(reply->body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::unexpected(NetFailure::kBadReply);
  return value;
}

std::expected<RefreshedTokens, NetFailure> refresh_session(http::Client& client,
                                                           std::string_view refresh_token) {
  nlohmann::json body = {{"refreshToken", std::string(refresh_token)}};
  auto value = read_json_reply(client.post(make_request(kRefreshPath, json_body(body))));
  if (!value) return std::unexpected(value.error());
  const auto* token = string_member(*value, "token");
  const auto* renewed = string_member(*value, "refreshToken");
  if (token == nullptr || renewed == nullptr) return std::unexpected(NetFailure::kBadReply);
  return RefreshedTokens{*token, *renewed};
}

std::expected<std::string, NetFailure> mint_ticket(http::Client& client,
                                                   std::string_view access_token) {
  nlohmann::json body = {{"panel", std::string(kTicketPanel)}};
  auto request = make_request(kTicketPath, json_body(body));
  request.headers.push_back({"Authorization", "Bearer " + std::string(access_token)});
  auto value = read_json_reply(client.post(request));
  if (!value) return std::unexpected(value.error());
  const auto* ticket = string_member(*value, "ticket");
  if (ticket == nullptr || ticket->size() < kMinTicketLength) {
    return std::unexpected(NetFailure::kBadReply);
  }
  return *ticket;
}

std::expected<ClientSession, NetFailure> exchange_client_session(http::Client& client,
                                                                 std::string_view ticket) {
  nlohmann::json body = {{"ticket", std::string(ticket)}};
  auto value = read_json_reply(client.post(make_request(kClientSessionPath, json_body(body))));
  if (!value) return std::unexpected(value.error());
  const nlohmann::json* user = nullptr;
  if (value->is_object()) {
    if (auto found = value->find("user"); found != value->end() && found->is_object()) {
      user = &*found;
    }
  }
  const auto* user_id = user != nullptr ? string_member(*user, "id") : nullptr;
  const auto* token = string_member(*value, "token");
  const auto* refresh_token = string_member(*value, "refreshToken");
  if (user_id == nullptr || user_id->empty() || token == nullptr || refresh_token == nullptr) {
    return std::unexpected(NetFailure::kBadReply);
  }
  return ClientSession{*user_id, *token, *refresh_token};
}

void post_logout(http::Client& client, std::string_view refresh_token) {
  nlohmann::json body = {{"everywhere", true}, {"refreshToken", std::string(refresh_token)}};
  auto request = make_request(kLogoutPath, json_body(body));
  request.read_body = false;
  (void)client.post(request);
}

}  // namespace quillet::signin
