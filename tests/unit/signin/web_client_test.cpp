// The web-service calls with the library's own client, against the fake web service.
#include "shared-signin/web_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/unit/signin/fake_web_service.hpp"
#include "tests/unit/signin/secret_text.hpp"

namespace quillet::signin {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::answer;
using testing::same_secret;
using Clock = std::chrono::steady_clock;

constexpr const char* kRefreshPath = "/api/auth/refresh";
const std::string kRefreshToken = "refresh-0123456789-SECRET";

using WebClientTest = testing::FakeWebServiceSuite<>;

TEST_F(WebClientTest, RefreshSessionRenewsTheTokens) {
  // The reply also carries an unknown field, "extra", which must not make it a bad reply.
  service_->set_routes(
      {{kRefreshPath, answer(200, R"({"refreshToken":"new-rt","token":"new-at","extra":[1]})")}});
  auto client = signin_http_client();
  auto tokens = refresh_session(client, kRefreshToken);
  ASSERT_TRUE(tokens.has_value());
  EXPECT_TRUE(same_secret(tokens->token, "new-at"));
  EXPECT_TRUE(same_secret(tokens->refresh_token, "new-rt"));
  const auto requests = service_->requests();
  // Stops the test here if the count is wrong, since the next check indexes the first request.
  ASSERT_EQ(requests.size(), 1u);
  // The whole body is compared as text, so an added field or different spacing would fail too.
  EXPECT_TRUE(
      same_secret(requests[0].value("body", ""), R"({"refreshToken":")" + kRefreshToken + R"("})"));
}

TEST_F(WebClientTest, RefreshSessionFailures) {
  struct Case {
    const char* why;
    json route;
    NetFailure failure;
  };
  // The 401 and 500 replies hold well-formed tokens, so only the status can lead to the expected
  // failure. In the oversized reply the padding alone is 1 << 20 = 1048576 bytes, and the JSON
  // around it takes the body past 1 MiB although it would parse to both tokens.
  const Case cases[] = {
      {"401", answer(401, R"({"token":"a","refreshToken":"b"})"), NetFailure::kRefused},
      {"403", answer(403, "{}"), NetFailure::kRefused},
      {"500", answer(500, R"({"token":"a","refreshToken":"b"})"), NetFailure::kUnavailable},
      {"302",
       {{"status", 302}, {"body", "{}"}, {"location", "/api/auth/refresh2"}},
       NetFailure::kUnavailable},
      {"no refresh token", answer(200, R"({"token":"a"})"), NetFailure::kBadReply},
      {"token not a text", answer(200, R"({"token":null,"refreshToken":"b"})"),
       NetFailure::kBadReply},
      {"not an object", answer(200, R"("token")"), NetFailure::kBadReply},
      {"body over 1 MiB",
       answer(200,
              R"({"token":"a","refreshToken":"b","pad":")" + std::string(1 << 20, 'p') + R"("})"),
       NetFailure::kBadReply},
  };
  // One client serves all the cases, so a failed exchange must leave it usable for the next.
  auto client = signin_http_client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The redirect's target is given a good answer on purpose: a client that followed the 302
    // would come back with tokens and fail the check below.
    service_->set_routes(
        {{kRefreshPath, c.route},
         {"/api/auth/refresh2", answer(200, R"({"token":"a","refreshToken":"b"})")}});
    auto tokens = refresh_session(client, kRefreshToken);
    ASSERT_FALSE(tokens.has_value());
    EXPECT_EQ(tokens.error(), c.failure);
  }
  // Requests add up over the whole loop while the routes are replaced. One request per case means
  // that no failure was retried and the redirect was not followed.
  EXPECT_EQ(service_->requests().size(), std::size(cases));
}

TEST_F(WebClientTest, HeadersMustComeWithinTheTimeOut) {
  // The header delay has to outlast kSigninHeadersTimeout, or the reply would arrive and the test
  // would show nothing.
  service_->set_routes({{kRefreshPath, {{"status", 200}, {"body", "{}"}, {"headers_delay", 10}}}});
  auto client = signin_http_client();
  const auto started = Clock::now();
  auto tokens = refresh_session(client, kRefreshToken);
  const auto took = Clock::now() - started;
  ASSERT_FALSE(tokens.has_value());
  EXPECT_EQ(tokens.error(), NetFailure::kUnavailable);
  // The lower bound shows that the call ended through its time limit and not through an early
  // connection error; the upper bound allows one second of slack.
  EXPECT_GE(took, kSigninHeadersTimeout);
  EXPECT_LT(took, kSigninHeadersTimeout + 1s);
}

TEST_F(WebClientTest, LogoutDropsTheReplyUnread) {
  service_->set_routes(
      {{"/api/auth/logout", {{"status", 200}, {"body", "{}"}, {"body_delay", 20}}}});
  auto client = signin_http_client();
  const auto started = Clock::now();
  post_logout(client, kRefreshToken);
  // The body is held back far longer than this bound, so returning in time means the call did not
  // wait for it.
  EXPECT_LT(Clock::now() - started, 2s);
  const auto requests = service_->requests();
  ASSERT_EQ(requests.size(), 1u);
  // The key order is part of the comparison: "everywhere" comes before the token.
  EXPECT_TRUE(same_secret(requests[0].value("body", ""),
                          R"({"everywhere":true,"refreshToken":")" + kRefreshToken + R"("})"));
}

}  // namespace
}  // namespace quillet::signin
