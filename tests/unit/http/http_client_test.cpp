// The HTTP client against the fake web service over real TLS in the sandbox's private network.
#include "platform/http/http_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "quillet/build_settings.hpp"
#include "tests/unit/signin/fake_web_service.hpp"
#include "tests/unit/signin/secret_text.hpp"

namespace quillet::http {
namespace {

using namespace std::chrono_literals;
using signin::testing::answer;
using Clock = std::chrono::steady_clock;

constexpr int kProxyPort = 3128;

class HttpClientTest : public signin::testing::FakeWebServiceSuite<kProxyPort> {
 protected:
  static Client quick_client() {
    ClientConfig config;
    config.connect_timeout = 1s;
    config.headers_timeout = 1500ms;
    config.body_timeout = 1500ms;
    config.user_agent = "QuilletTest/1";
    config.max_body_bytes = 1000;
    return std::move(*Client::build(config));
  }

  static Request post_to(const std::string& path) {
    Request request;
    request.url = std::string(settings::kSigninOrigin) + path;
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer s3cret"}};
    request.body = R"({"a":1})";
    return request;
  }
};

TEST_F(HttpClientTest, PostsTheRequestAndReadsASuccessReply) {
  service_->set_routes({{"/x", answer(201, R"({"ok":true})")}});
  auto client = quick_client();
  auto reply = client.post(post_to("/x"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 201);
  EXPECT_EQ(reply->body_state, BodyState::kComplete);
  EXPECT_EQ(reply->body, R"({"ok":true})");
  const auto requests = service_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["body"], R"({"a":1})");
  EXPECT_EQ(requests[0]["headers"]["user-agent"], "QuilletTest/1");
  EXPECT_EQ(requests[0]["headers"]["content-type"], "application/json");
  EXPECT_TRUE(signin::testing::same_secret(requests[0]["headers"].value("authorization", ""),
                                           "Bearer s3cret"));
  EXPECT_FALSE(requests[0]["headers"].contains("expect"));
}

TEST_F(HttpClientTest, OtherRepliesAreNotReadAndRedirectsNotFollowed) {
  const int statuses[] = {301, 307, 401, 403, 404, 500};
  for (int status : statuses) {
    SCOPED_TRACE(status);
    service_->clear_requests();
    auto route = answer(status, "{}");
    route["location"] = std::string(settings::kSigninOrigin) + "/elsewhere";
    service_->set_routes({{"/x", route}, {"/elsewhere", answer(200, "{}")}});
    auto client = quick_client();
    auto reply = client.post(post_to("/x"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, status);
    EXPECT_EQ(reply->body_state, BodyState::kNotRead);
    EXPECT_EQ(service_->paths(), std::vector<std::string>{"/x"});
  }
}

TEST_F(HttpClientTest, BoundsTheBody) {
  auto client = quick_client();
  service_->set_routes({{"/x", {{"status", 200}, {"body_size", 1001}}}});
  auto reply = client.post(post_to("/x"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->body_state, BodyState::kTooLarge);

  service_->set_routes({{"/x", {{"status", 200}, {"body_size", 1000}}}});
  reply = client.post(post_to("/x"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->body_state, BodyState::kComplete);
  EXPECT_EQ(reply->body.size(), 1000u);
}

TEST_F(HttpClientTest, TimeOutsForHeadersAndForBody) {
  auto client = quick_client();
  service_->set_routes({{"/x", {{"status", 200}, {"body", "{}"}, {"headers_delay", 3}}}});
  auto started = Clock::now();
  auto reply = client.post(post_to("/x"));
  EXPECT_FALSE(reply.has_value());
  EXPECT_LT(Clock::now() - started, 2500ms);

  // The body's time counts from the end of the headers, so a reply whose headers took 1 s
  // still has its full body time.
  service_->set_routes(
      {{"/x", {{"status", 200}, {"body", "{}"}, {"headers_delay", 1}, {"body_delay", 1}}}});
  reply = client.post(post_to("/x"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->body_state, BodyState::kComplete);

  service_->set_routes(
      {{"/x",
        {{"status", 200}, {"body", "{\"a\":\"b\"}"}, {"body_chunks", 4}, {"chunk_interval", 1}}}});
  started = Clock::now();
  reply = client.post(post_to("/x"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->body_state, BodyState::kTimedOut);
  EXPECT_LT(Clock::now() - started, 2500ms);
}

TEST_F(HttpClientTest, AHeaderValueThatCannotBeSentSendsNothing) {
  service_->set_routes({{"/x", answer(200, "{}")}});
  auto client = quick_client();
  for (const char* value : {"Bearer x\n", "Bearer x\r\nX-Evil: 1", "a\x7F"}) {
    auto request = post_to("/x");
    request.headers.push_back({"Authorization", value});
    auto reply = client.post(request);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), SendFailure::kNotSent);
  }
  EXPECT_TRUE(service_->requests().empty());
  EXPECT_TRUE(is_valid_header_value("Bearer a\tb \xC3\xA9"));
}

TEST_F(HttpClientTest, NoReplyWithoutATrustedPeer) {
  service_->set_routes({{"/x", answer(200, "{}")}});
  auto client = quick_client();
  struct Case {
    const char* url;
    const char* why;
  };
  const Case cases[] = {
      {"https://localhost/x", "the certificate does not name this host"},
      {"https://quillet.kelbo.example:1/x", "nothing listens"},
      {"http://quillet.kelbo.example/x", "not https"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto request = post_to("/x");
    request.url = c.url;
    auto reply = client.post(request);
    ASSERT_FALSE(reply.has_value());
  }
  EXPECT_TRUE(service_->requests().empty());
}

// The trust store decides alone: a peer whose certificate no trusted authority signed is refused
// and the harness's authority (in the system bundle) is trusted, whether libcurl reads the store
// for the request or it was read ahead.
TEST_F(HttpClientTest, OnlyTheSystemsAuthoritiesAreTrusted) {
  service_->set_routes({{"/x", answer(200, "{}")}});
  const std::string certs = ::testing::TempDir() + "quillet-self-signed";
  std::filesystem::create_directories(certs);
  const std::string make =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
      "-subj /CN=quillet.kelbo.example -addext subjectAltName=DNS:quillet.kelbo.example "
      "-keyout " +
      certs + "/server.key -out " + certs + "/server.pem 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  signin::testing::FakeWebService stranger(0, 8443, certs);
  ASSERT_TRUE(stranger.ready());
  stranger.set_routes({{"/x", answer(200, "{}")}});

  for (const bool read_ahead : {false, true}) {
    SCOPED_TRACE(read_ahead ? "store read ahead" : "store read by libcurl");
    if (read_ahead) preload_trust_store();
    auto client = quick_client();
    auto request = post_to("/x");
    EXPECT_TRUE(client.post(request).has_value());
    request.url = "https://quillet.kelbo.example:8443/x";
    EXPECT_FALSE(client.post(request).has_value());
  }
  EXPECT_EQ(service_->requests().size(), 2u);
  EXPECT_TRUE(stranger.requests().empty());
}

TEST_F(HttpClientTest, UsesTheProxyVariables) {
  service_->set_routes({{"/x", answer(200, R"({"ok":true})")}});
  auto client = quick_client();
  ::setenv("https_proxy", "http://127.0.0.1:1", 1);
  auto reply = client.post(post_to("/x"));
  EXPECT_FALSE(reply.has_value());
  EXPECT_TRUE(service_->requests().empty());

  // Through a tunnel, the proxy's own "200 Connection established" is not the reply.
  for (int status : {200, 401}) {
    SCOPED_TRACE(status);
    service_->clear_requests();
    service_->set_routes({{"/x", answer(status, R"({"ok":true})")}});
    ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(kProxyPort)).c_str(), 1);
    auto tunnelled = quick_client();  // a connection of its own, so each case opens a tunnel
    reply = tunnelled.post(post_to("/x"));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, status);
    EXPECT_EQ(reply->body_state, status == 200 ? BodyState::kComplete : BodyState::kNotRead);
    EXPECT_EQ(reply->body, status == 200 ? R"({"ok":true})" : "");
    EXPECT_EQ(service_->paths(),
              (std::vector<std::string>{std::string(settings::kPanelHost) + ":443", "/x"}));
  }
  ::unsetenv("https_proxy");
  EXPECT_TRUE(client.post(post_to("/x")).has_value());
}

// Run as a test of its own, in a sandbox whose name server reads every query and answers none
// (see CMakeLists.txt). The resolver thread has no time-out of its own; the call's bound must
// hold all the same, and so must dropping the client afterwards.
TEST(SilentResolver, BoundsTheWholeCall) {
  if (std::getenv("QUILLET_SANDBOX_SILENT_DNS") == nullptr) {
    GTEST_SKIP() << "needs the sandbox's silent name server";
  }
  ClientConfig config;
  config.connect_timeout = 1s;
  config.headers_timeout = 1500ms;
  config.body_timeout = 1500ms;
  Request request;
  // In no hosts file, so only the name server could answer.
  request.url = "https://unlisted." + std::string(settings::kMakerDomain) + "/x";
  request.body = "{}";
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    const auto started = Clock::now();
    {
      auto client = Client::build(config);
      ASSERT_TRUE(client.has_value());
      auto reply = client->post(request);
      ASSERT_FALSE(reply.has_value());
      EXPECT_EQ(reply.error(), SendFailure::kNoReply);
      // The same client again, with the first call's resolver perhaps still waiting.
      EXPECT_FALSE(client->post(request).has_value());
    }
    EXPECT_LT(Clock::now() - started, 2 * config.headers_timeout + 1s);
  }
}

}  // namespace
}  // namespace quillet::http
