// The shared sign-in operations end to end: the real Secret Service and real files, and the
// fake web service over HTTPS in the sandbox. Every case checks what the table of outcomes
// promises: the answer, the vault entry, the marker, the calls made and the one log line.
#include "shared-signin/operations.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/env.hpp"
#include "platform/os/process.hpp"
#include "shared-signin/signed_out_marker.hpp"
#include "shared-signin/vault.hpp"
#include "tests/unit/signin/fake_web_service.hpp"
#include "tests/unit/signin/scratch_dir.hpp"
#include "tests/unit/signin/secret_text.hpp"

namespace quillet::signin {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::answer;
using testing::FakeWebService;
using testing::same_secret;
using testing::ScratchDir;
using Clock = std::chrono::steady_clock;

constexpr const char* kTicketPath = "/api/sso/ticket";
constexpr const char* kSessionPath = "/api/sso/client-session";
constexpr const char* kLogoutPath = "/api/auth/logout";

const std::string kAccess = "access-token-SECRET";
const std::string kTicket = "ticket-0123456789abcdef";
const std::string kNewRefresh = "refresh-NEW-0123456789";
// User id and refresh token differ from those in session_reply(), so a test can tell from the
// stored text whether an operation replaced this record or left it.
const std::string kOldRecord =
    R"({"v":1,"user_id":"old-user","refresh_token":"refresh-OLD-0123456789","updated_at":7})";

// The session is a JSON text inside the route's own JSON, hence the dump(). A test can pass a
// refresh token that breaks the vault's rules while the rest of the reply stays good.
json session_reply(const std::string& refresh = kNewRefresh) {
  return answer(200, json{{"user", {{"id", "user-1"}, {"name", "x"}}},
                          {"token", "session-access-SECRET"},
                          {"refreshToken", refresh}}
                         .dump());
}

// The web service is shared by the whole suite and the vault entry outlives a test, so SetUp()
// resets both. The sign-in folder needs no reset, because each test gets a new fixture object with
// its own scratch folder.
class OperationsTest : public testing::FakeWebServiceSuite<> {
 protected:
  void SetUp() override {
    FakeWebServiceSuite::SetUp();
    // A failed ASSERT in the base SetUp() returns from that function only; without this check the
    // lines below would go on with a service that never became ready.
    if (HasFatalFailure()) return;
    // The base class clears the recorded requests but not the routes, which would otherwise carry
    // over from the test before.
    service_->set_routes(json::object());
    // The delete must also succeed when there is no entry, as after a test that ended with a
    // sign-out.
    ASSERT_TRUE(vault_delete(vault_names()).has_value());
  }

  // The stored text, or nothing when there is no entry.
  static std::optional<std::string> stored_text() {
    // There are two layers: the outer one tells whether the vault could be read, the inner one
    // whether it holds an entry. A failed read also gives nothing, but it fails the test first, so
    // it cannot pass for a missing entry.
    auto entry = open_vault_entry(vault_names());
    auto text = credential_get_text(*entry);
    EXPECT_TRUE(text.has_value());
    return text ? *text : std::nullopt;
  }

  // Runs `operation` and gives the log it wrote.
  template <typename F>
  static std::string logged(F&& operation) {
    ::testing::internal::CaptureStderr();
    // What the operation returns is dropped here, so callers assign it to a captured variable
    // inside their lambda.
    operation();
    return ::testing::internal::GetCapturedStderr();
  }

  // Gives 0 as long as no sign-out has been recorded in this test's folder.
  std::int64_t marker() const { return read_signed_out_at(dir_); }

  // Must stay above dir_: members are initialized in the order they are declared, and dir_ reads
  // scratch_.path(). The "signin" folder below it is not created here, which lets a test see
  // whether an operation created it.
  ScratchDir scratch_;
  SigninDir dir_{scratch_.path() / "signin", false};
};

// Follows both calls of a mint: the access token buys a ticket, then the ticket alone buys the
// session whose user id and refresh token end up in the vault.
TEST_F(OperationsTest, MintPublishesTheSession) {
  service_->set_routes({{kTicketPath, answer(200, R"({"ticket":")" + kTicket + R"("})")},
                        {kSessionPath, session_reply()}});
  std::expected<bool, std::string> result;
  const auto log = logged([&] { result = mint_shared_record(dir_, kAccess); });
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(*result);
  // EXPECT_EQ would print both texts when they differ, and with them any token that had slipped
  // into the log; the message here names the problem without them.
  EXPECT_TRUE(same_secret(log, "[kelbo-signin] mint: shared record written\n"))
      << "the log line differs";

  const auto requests = service_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["path"], kTicketPath);
  EXPECT_EQ(requests[0]["body"], R"({"panel":"tavi-desktop"})");
  EXPECT_TRUE(same_secret(requests[0]["headers"].value("authorization", ""), "Bearer " + kAccess));
  EXPECT_EQ(requests[1]["path"], kSessionPath);
  EXPECT_TRUE(same_secret(requests[1].value("body", ""), R"({"ticket":")" + kTicket + R"("})"));
  // The access token belongs to the ticket call and must not travel with the exchange.
  EXPECT_FALSE(requests[1]["headers"].contains("authorization"));
  for (const auto& request : requests) {
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["headers"]["user-agent"], "KelboDesktop-Signin/0.1.0");
    EXPECT_EQ(request["headers"]["content-type"], "application/json");
  }

  auto record = read_shared_record(vault_names());
  ASSERT_TRUE(record.has_value() && record->has_value());
  EXPECT_EQ((*record)->user_id, "user-1");
  EXPECT_TRUE(same_secret((*record)->refresh_token, kNewRefresh));
  // Comparing the raw entry with the record written out again shows that nothing else was stored,
  // such as the session's access token. Since updated_at comes from the record itself, the check
  // does not depend on the clock.
  EXPECT_TRUE(same_secret(stored_text(), shared_record_to_json(**record)));
  // The device lock is a file, so its absence afterwards shows that the operation released it.
  EXPECT_FALSE(std::filesystem::exists(dir_.path / "device.lock"));
  EXPECT_EQ(marker(), 0);
}

TEST_F(OperationsTest, AdoptExchangesTheGivenTicketUnchanged) {
  service_->set_routes({{kSessionPath, session_reply()}});
  std::expected<bool, std::string> result;
  // The blanks around the ticket are deliberate: adopt may look past them to decide whether the
  // input is blank, but must not trim what it sends.
  const auto log = logged([&] { result = adopt_shared_record(dir_, " " + kTicket + "\t"); });
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(same_secret(log, "[kelbo-signin] adopt: shared record written\n"))
      << "the log line differs";
  const auto requests = service_->requests();
  ASSERT_EQ(requests.size(), 1u);
  // Inside the raw string, \t is a backslash and a letter, which is how JSON writes the tab; the
  // leading space goes out as it is.
  EXPECT_TRUE(same_secret(requests[0].value("body", ""), R"({"ticket":" )" + kTicket + R"(\t"})"));
  EXPECT_TRUE(read_shared_record(vault_names())->has_value());
}

TEST_F(OperationsTest, BlankInputTakesNoLockAndSendsNothing) {
  std::expected<bool, std::string> result;
  auto log = logged([&] { result = mint_shared_record(dir_, "   "); });
  EXPECT_EQ(result, std::unexpected(std::string("bad-token")));
  EXPECT_TRUE(same_secret(log, "[kelbo-signin] mint: bad-token\n")) << "the log line differs";
  log = logged([&] { result = adopt_shared_record(dir_, ""); });
  EXPECT_EQ(result, std::unexpected(std::string("bad-ticket")));
  EXPECT_TRUE(same_secret(log, "[kelbo-signin] adopt: bad-ticket\n")) << "the log line differs";
  // The lock file lives in this folder, so a folder that was never created shows that the lock was
  // not even tried.
  EXPECT_FALSE(std::filesystem::exists(dir_.path));
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(OperationsTest, TicketFailuresLeaveTheRecord) {
  struct Case {
    const char* why;
    json route;
    std::string code;
  };
  // The ticket has 1,048,586 bytes and the JSON around it adds 13. The reply is well formed and
  // its ticket long enough, so its size is the one reason to turn it down.
  const std::string big = R"({"ticket":")" + std::string((1 << 20) + 10, 'a') + R"("})";
  // The 401 and 500 replies carry a good ticket, so the status has to decide before the body is
  // looked at. The 15-byte ticket is one byte short of the shortest accepted, which is tried after
  // the loop.
  const Case cases[] = {
      {"401", answer(401, R"({"ticket":"0123456789abcdef"})"), "refused"},
      {"403", answer(403, "{}"), "refused"},
      {"500", answer(500, R"({"ticket":"0123456789abcdef"})"), "unavailable"},
      {"301",
       {{"status", 301}, {"body", "{}"}, {"location", "https://evil.example/"}},
       "unavailable"},
      {"307", {{"status", 307}, {"body", "{}"}, {"location", "/api/sso/ticket2"}}, "unavailable"},
      {"not JSON", answer(200, "<html>"), "bad-reply"},
      {"empty body", answer(200, ""), "bad-reply"},
      {"two values", answer(200, R"({"ticket":"0123456789abcdef"} {})"), "bad-reply"},
      {"ticket of 15 bytes", answer(200, R"({"ticket":"0123456789abcde"})"), "bad-reply"},
      {"ticket not a text", answer(200, R"({"ticket":1234567890123456789})"), "bad-reply"},
      {"an array", answer(200, R"(["0123456789abcdef"])"), "bad-reply"},
      {"over 1 MiB", answer(200, big), "bad-reply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Written anew for each case, so that a case that damages the record cannot make the next ones
    // fail too.
    ASSERT_TRUE(vault_write(vault_names(), kOldRecord).has_value());
    service_->clear_requests();
    // The exchange and the target of the 307 would both succeed. If mint went on after a bad
    // ticket reply or followed the redirect, it would show as a second path in the record of
    // requests.
    service_->set_routes({{kTicketPath, c.route},
                          {kSessionPath, session_reply()},
                          {"/api/sso/ticket2", answer(200, R"({"ticket":"0123456789abcdef"})")}});
    std::expected<bool, std::string> result;
    const auto log = logged([&] { result = mint_shared_record(dir_, kAccess); });
    EXPECT_EQ(result, std::unexpected(c.code));
    EXPECT_TRUE(same_secret(log, "[kelbo-signin] mint: " + c.code + "\n"))
        << "the log line differs";
    EXPECT_EQ(service_->paths(), std::vector<std::string>{kTicketPath});
    EXPECT_TRUE(same_secret(stored_text(), kOldRecord));
  }
  // The shortest ticket the service may give.
  service_->set_routes({{kTicketPath, answer(200, R"({"ticket":"0123456789abcdef"})")},
                        {kSessionPath, session_reply()}});
  std::expected<bool, std::string> result;
  logged([&] { result = mint_shared_record(dir_, kAccess); });
  EXPECT_TRUE(result.has_value());
}

TEST_F(OperationsTest, ExchangeFailuresLeaveTheRecord) {
  struct Case {
    const char* why;
    json route;
    std::string code;
  };
  // The reply's shape is judged before the vault's rules. An empty user id with refresh token "r"
  // gives bad-reply, although "r" is even shorter than the 10-byte token that gives no-vault. The
  // last two replies have the right shape and fail only once they are to become a record.
  const Case cases[] = {
      {"502", answer(502, "{}"), "unavailable"},
      {"401", answer(401, "{}"), "refused"},
      {"not JSON", answer(200, "nope"), "bad-reply"},
      {"empty user id", answer(200, R"({"user":{"id":""},"token":"t","refreshToken":"r"})"),
       "bad-reply"},
      {"numeric user id", answer(200, R"({"user":{"id":5},"token":"t","refreshToken":"r"})"),
       "bad-reply"},
      {"no token", answer(200, R"({"user":{"id":"u"},"refreshToken":"0123456789abcdefg"})"),
       "bad-reply"},
      {"refresh token not a text",
       answer(200, R"({"user":{"id":"u"},"token":"t","refreshToken":7})"), "bad-reply"},
      {"user not an object", answer(200, R"({"user":"u","token":"t","refreshToken":"r"})"),
       "bad-reply"},
      {"refresh token of 10 bytes", session_reply("0123456789"), "no-vault"},
      {"user id breaks the rules",
       answer(200, R"({"user":{"id":"a.b"},"token":"t","refreshToken":"0123456789abcdefg"})"),
       "no-vault"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(vault_write(vault_names(), kOldRecord).has_value());
    service_->clear_requests();
    // No ticket route is needed, as adopt starts from a ticket and goes straight to the exchange.
    service_->set_routes({{kSessionPath, c.route}});
    std::expected<bool, std::string> result;
    const auto log = logged([&] { result = adopt_shared_record(dir_, kTicket); });
    EXPECT_EQ(result, std::unexpected(c.code));
    EXPECT_TRUE(same_secret(log, "[kelbo-signin] adopt: " + c.code + "\n"))
        << "the log line differs";
    EXPECT_EQ(service_->paths(), std::vector<std::string>{kSessionPath});
    EXPECT_TRUE(same_secret(stored_text(), kOldRecord));
  }
}

TEST_F(OperationsTest, SlowReplyBodyIsABadReply) {
  // The body is a good session that merely comes late, so the timeout alone explains the failure.
  // It counts as bad-reply, not unavailable, because the status had already arrived.
  service_->set_routes(
      {{kSessionPath, {{"status", 200}, {"body", session_reply()["body"]}, {"body_delay", 9}}}});
  const auto started = Clock::now();
  std::expected<bool, std::string> result;
  const auto log = logged([&] { result = adopt_shared_record(dir_, kTicket); });
  const auto took = Clock::now() - started;
  EXPECT_EQ(result, std::unexpected(std::string("bad-reply")));
  EXPECT_TRUE(same_secret(log, "[kelbo-signin] adopt: bad-reply\n")) << "the log line differs";
  // The lower bound shows that the body was given its full time before the operation gave up.
  EXPECT_GE(took, kSigninBodyTimeout);
  EXPECT_LT(took, 9500ms);
  EXPECT_FALSE(stored_text().has_value());
}

TEST_F(OperationsTest, AnAccessTokenThatCannotBeAHeaderSendsNothing) {
  service_->set_routes({{kTicketPath, answer(200, R"({"ticket":")" + kTicket + R"("})")},
                        {kSessionPath, session_reply()}});
  std::expected<bool, std::string> result;
  // The token is not blank, so it passes the check behind bad-token. The line break, which a
  // header value cannot hold, stops the request before it is sent, and the code is then
  // unavailable.
  const auto log = logged([&] { result = mint_shared_record(dir_, kAccess + "\n"); });
  EXPECT_EQ(result, std::unexpected(std::string("unavailable")));
  EXPECT_TRUE(same_secret(log, "[kelbo-signin] mint: unavailable\n")) << "the log line differs";
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(OperationsTest, BusyWhileAnotherShellHoldsTheLock) {
  std::filesystem::create_directories(dir_.path);
  // The file's existence is what holds the lock: the stream is closed at the end of this
  // statement, and no process stands behind it.
  std::ofstream(dir_.path / "device.lock") << "1\n";
  ASSERT_TRUE(vault_write(vault_names(), kOldRecord).has_value());
  service_->set_routes({{kTicketPath, answer(200, R"({"ticket":")" + kTicket + R"("})")},
                        {kSessionPath, session_reply()}});
  struct Case {
    const char* name;
    std::function<std::expected<bool, std::string>()> run;
  };
  const Case cases[] = {
      {"mint", [&] { return mint_shared_record(dir_, kAccess); }},
      {"adopt", [&] { return adopt_shared_record(dir_, kTicket); }},
      {"forget", [&] { return forget_shared_record(dir_); }},
  };
  // The cases run one after another against the same file, so it must still count as held after
  // two full waits, and the test lasts at least three times kDeviceLockWait.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::expected<bool, std::string> result;
    const auto started = Clock::now();
    const auto log = logged([&] { result = c.run(); });
    const auto took = Clock::now() - started;
    EXPECT_EQ(result, std::unexpected(std::string("busy")));
    EXPECT_TRUE(same_secret(log, "[kelbo-signin] " + std::string(c.name) + ": busy\n"))
        << "the log line differs";
    // Busy may be reported only after the full wait, since the other shell could let go at any
    // moment before that. The 500 ms above it leave room for a slow machine.
    EXPECT_GE(took, kDeviceLockWait);
    EXPECT_LT(took, kDeviceLockWait + 500ms);
  }
  EXPECT_TRUE(service_->requests().empty());
  EXPECT_TRUE(same_secret(stored_text(), kOldRecord));
  EXPECT_EQ(marker(), 0);
}

// After a suspend, a clock step or a stall past the hold limit, another shell may hold the
// device lock by the time a slow call returns: the first holder must then change nothing.
TEST_F(OperationsTest, AnOperationWhoseLockIsNoLongerItsOwnChangesNothing) {
  const auto lock_path = dir_.path / "device.lock";
  // Another shell takes the lock over by name while the operation waits for the service.
  const auto take_over = [&] {
    // The pause has to end after the operation has taken the lock and before the delayed reply
    // arrives. Too early, and the operation would merely find the lock taken; too late, and it
    // would already have finished.
    std::this_thread::sleep_for(400ms);
    std::filesystem::remove(lock_path);
    std::ofstream(lock_path) << "4242\n";
  };
  struct Case {
    const char* name;
    const char* slow_path;
    // False means that nobody takes the lock: the holder loses it by outlasting its own limit.
    bool taken_over;
    std::function<std::expected<bool, std::string>()> run;
  };
  const Case cases[] = {
      {"mint", kTicketPath, true, [&] { return mint_shared_record(dir_, kAccess); }},
      {"forget", kLogoutPath, true, [&] { return forget_shared_record(dir_); }},
      {"sign-out held past its limit", kLogoutPath, false,
       [&]() -> std::expected<bool, std::string> {
         auto context = make_signin_context(dir_);
         // The reply is held back for longer than the 300 ms limit, so the hold has run out by the
         // time sign-out wants to change the vault.
         context.lock_hold = {.refresh_interval = 100ms, .limit = 300ms};
         auto done = sign_out_everywhere(context);
         // Turns the typed error into its text, so that this case gives the same result type as
         // the other two.
         if (!done) return std::unexpected(done.error().text());
         return *done;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the lock left by the case before. With it still there, the next operation would
    // report busy from the start and the case would pass without testing a lost lock.
    std::filesystem::remove(lock_path);
    ASSERT_TRUE(vault_write(vault_names(), kOldRecord).has_value());
    auto slow = answer(200, R"({"ticket":")" + kTicket + R"("})");
    slow["headers_delay"] = 1;
    service_->set_routes({{c.slow_path, slow}, {kSessionPath, session_reply()}});
    std::thread other;
    if (c.taken_over) other = std::thread(take_over);
    std::expected<bool, std::string> result;
    logged([&] { result = c.run(); });
    // Joined before the checks, so that the new lock file is complete when it is read. A thread
    // still joinable when destroyed would also end the whole program.
    if (other.joinable()) other.join();
    EXPECT_EQ(result, std::unexpected(std::string("busy")));
    EXPECT_TRUE(same_secret(stored_text(), kOldRecord));
    EXPECT_EQ(marker(), 0);
    // Releasing must look at whose lock it is: a file that now reads "4242" stays, while the
    // operation's own file is removed even though its hold ran out.
    if (c.taken_over) {
      EXPECT_EQ(testing::read_text(lock_path), "4242\n") << "the other shell's lock stays";
    } else {
      EXPECT_FALSE(std::filesystem::exists(lock_path));
    }
  }
}

TEST_F(OperationsTest, ForgetWithAValidRecord) {
  ASSERT_TRUE(vault_write(vault_names(), kOldRecord).has_value());
  service_->set_routes({{kLogoutPath, answer(200, "{}")}});
  std::expected<bool, std::string> result;
  const auto log = logged([&] { result = forget_shared_record(dir_); });
  // True says that a record was found and removed; without a record the answer is false, which is
  // a success as well.
  EXPECT_EQ(result, true);
  EXPECT_TRUE(same_secret(log, "[kelbo-signin] forget: record removed\n"))
      << "the log line differs";
  const auto requests = service_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], kLogoutPath);
  // The refresh token comes from the stored record, so forget has to read the entry before it
  // deletes it.
  EXPECT_TRUE(same_secret(requests[0].value("body", ""),
                          R"({"everywhere":true,"refreshToken":"refresh-OLD-0123456789"})"));
  EXPECT_FALSE(stored_text().has_value());
  EXPECT_GT(marker(), 0);
}

TEST_F(OperationsTest, ForgetWithoutAValidRecordCallsNobody) {
  struct Case {
    const char* why;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {"no entry", std::nullopt},
      {"v 2", R"({"v":2,"user_id":"u","refresh_token":"refresh-OLD-0123456789"})"},
      {"not UTF-8", "\xFF not text"},
  };
  // Holds the marker of the last completed sign-out. Each further one must raise it, even right
  // after the other: "no entry" lifts it above 0, "v 2" lifts it above that, and "not UTF-8" must
  // leave it there.
  std::int64_t last = 0;
  for (const auto& [why, text] : cases) {
    SCOPED_TRACE(why);
    if (text) {
      ASSERT_TRUE(vault_write(vault_names(), *text).has_value());
    }
    std::expected<bool, std::string> result;
    const auto log = logged([&] { result = forget_shared_record(dir_); });
    if (text && text->starts_with("\xFF")) {
      // Not UTF-8: the vault's answer cannot be read, which is no record only in name.
      EXPECT_EQ(result, std::unexpected(std::string("no-vault")));
      EXPECT_EQ(marker(), last);
      continue;
    }
    EXPECT_EQ(result, false);
    EXPECT_TRUE(same_secret(log, "[kelbo-signin] forget: no record\n")) << "the log line differs";
    // The "v 2" entry counts as no record, yet it is removed all the same.
    EXPECT_FALSE(stored_text().has_value());
    EXPECT_GT(marker(), last);
    last = marker();
  }
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(OperationsTest, ForgetGoesOnWhenTheServiceIsUnreachable) {
  ASSERT_TRUE(vault_write(vault_names(), kOldRecord).has_value());
  // Destroying the object stops the server process, so the sign-out call finds nothing listening
  // on the port.
  service_.reset();
  std::expected<bool, std::string> result;
  const auto log = logged([&] { result = forget_shared_record(dir_); });
  // Later tests share this pointer and SetUp() uses it unchecked, so the service is started again
  // before the results are looked at.
  service_ = std::make_unique<FakeWebService>();
  EXPECT_EQ(result, true);
  EXPECT_TRUE(same_secret(log, "[kelbo-signin] forget: record removed\n"))
      << "the log line differs";
  EXPECT_FALSE(stored_text().has_value());
  EXPECT_GT(marker(), 0);
}

TEST_F(OperationsTest, SignOutEverywhereReportsWhatItFound) {
  auto context = make_signin_context(dir_);
  EXPECT_EQ(context.lock_wait, kDeviceLockWait);
  EXPECT_EQ(context.vault_names.service, settings::kVaultService);
  EXPECT_EQ(context.vault_names.account, "shared");
  ASSERT_TRUE(vault_write(vault_names(), kOldRecord).has_value());
  std::expected<bool, SharedSigninError> result;
  const auto log = logged([&] { result = sign_out_everywhere(context); });
  EXPECT_EQ(result, true);
  EXPECT_TRUE(same_secret(log, "")) << "the log line differs";  // its callers report
  // The first call removed the record, so the same context now finds none and the answer turns
  // from true to false.
  EXPECT_EQ(sign_out_everywhere(context), false);
}

// Makes the keyring's storage read-only for as long as it lives: the Secret Service still reads
// its entries but can neither store nor delete one. Needs the sandbox's own mount namespace.
class ReadOnlyKeyring {
 public:
  ReadOnlyKeyring() {
    const auto data = os::read_env_var("XDG_DATA_HOME");
    dir_ = (data ? std::filesystem::path(*data) : std::filesystem::path()) / "keyrings";
    // The checks run from left to right and stop at the first that fails, so outside the harness
    // no mount is attempted. Two mounts are needed because Linux applies read-only to a bind mount
    // when it is remounted; the first one only puts the folder on top of itself.
    mounted_ = !os::read_env_var("QUILLET_HARNESS").value_or("").empty() &&
               mount({"--bind", dir_.string(), dir_.string()}) &&
               mount({"-o", "remount,bind,ro", dir_.string()});
  }
  ~ReadOnlyKeyring() {
    // Without this the keyring would stay read-only, and the vault_delete() in the next test's
    // SetUp() would fail.
    if (mounted_) (void)os::run_and_capture("umount", std::vector<std::string>{dir_.string()}, 10s);
  }
  bool mounted() const { return mounted_; }

 private:
  static bool mount(std::vector<std::string> args) {
    auto done = os::run_and_capture("mount", args, 10s);
    // Both must hold: the command could be run at all, and it reported success.
    return done && done->exit_status == 0;
  }
  std::filesystem::path dir_;
  bool mounted_ = false;
};

TEST_F(OperationsTest, AVaultThatRefusesChanges) {
  ASSERT_TRUE(vault_write(vault_names(), kOldRecord).has_value());
  service_->set_routes({{kTicketPath, answer(200, R"({"ticket":")" + kTicket + R"("})")},
                        {kSessionPath, session_reply()},
                        {kLogoutPath, answer(200, "{}")}});
  // Comes after the old record is written, as that write would be refused from here on.
  ReadOnlyKeyring read_only;
  // On a writable keyring the mint below would succeed, so the test stops here if the mount
  // failed.
  ASSERT_TRUE(read_only.mounted());

  std::expected<bool, std::string> result;
  auto log = logged([&] { result = mint_shared_record(dir_, kAccess); });
  EXPECT_EQ(result, std::unexpected(std::string("no-vault")));
  EXPECT_TRUE(same_secret(log, "[kelbo-signin] mint: no-vault\n")) << "the log line differs";
  // Mint writes to the vault last, so both calls have been made by the time the write is refused.
  EXPECT_EQ(service_->paths(), (std::vector<std::string>{kTicketPath, kSessionPath}));
  EXPECT_TRUE(same_secret(stored_text(), kOldRecord));

  // The entry was read, so the service is asked to end its sessions; but it stays, and with it
  // the marker, since the local sign-out did not happen.
  service_->clear_requests();
  log = logged([&] { result = forget_shared_record(dir_); });
  EXPECT_EQ(result, std::unexpected(std::string("no-vault")));
  EXPECT_TRUE(same_secret(log, "[kelbo-signin] forget: no-vault\n")) << "the log line differs";
  EXPECT_EQ(service_->paths(), std::vector<std::string>{kLogoutPath});
  EXPECT_TRUE(same_secret(stored_text(), kOldRecord));
  EXPECT_EQ(marker(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.path / "device.lock"));
}

// Locks the Secret Service's default collection (unlocking it again would need a person).
void lock_default_collection() {
  // Calls one method of the Secret Service through gdbus and gives what it printed, or an empty
  // text if the command could not be run.
  const auto call = [](std::vector<std::string> args) {
    std::vector<std::string> all = {"call",          "--session",
                                    "--dest",        "org.freedesktop.secrets",
                                    "--object-path", "/org/freedesktop/secrets",
                                    "--method"};
    all.insert(all.end(), args.begin(), args.end());
    auto output = os::run_and_capture("gdbus", all, 10s);
    return output ? output->stdout_bytes : std::string();
  };
  const auto alias = call({"org.freedesktop.Secret.Service.ReadAlias", "default"});
  // The answer is printed like (objectpath '/org/x',). The search finds the quote at index 12, and
  // the path is cut from index 13 up to the closing quote, giving /org/x.
  const auto start = alias.find("'/");
  // A failure here leaves this function only; the calling test is marked as failed but goes on.
  ASSERT_NE(start, std::string::npos) << alias;
  const auto path = alias.substr(start + 1, alias.find('\'', start + 1) - start - 1);
  // Lock takes a list of object paths, hence the brackets around the single one.
  call({"org.freedesktop.Secret.Service.Lock", "['" + path + "']"});
}

// With the keyring's collection locked, nothing reads as "no record": the operations fail as
// no-vault, and a sign-out neither calls the service nor raises the marker.
TEST(LockedVault, OperationsFailAsNoVault) {
  FakeWebService service;
  ASSERT_TRUE(service.ready());
  ScratchDir scratch;
  const SigninDir dir{scratch.path() / "signin", false};
  // Has to come before the lock, while the vault still accepts writes.
  ASSERT_TRUE(vault_write(vault_names(), kOldRecord).has_value());
  lock_default_collection();
  service.set_routes({{kTicketPath, answer(200, R"({"ticket":")" + kTicket + R"("})")},
                      {kSessionPath, session_reply()},
                      {kLogoutPath, answer(200, "{}")}});

  // A locked keyring could wait for a person to unlock it. The bound shows that the operations
  // give up by themselves.
  const auto bound = 2 * vault::kCallTimeout;
  auto started = Clock::now();
  EXPECT_EQ(mint_shared_record(dir, kAccess), std::unexpected(std::string("no-vault")));
  EXPECT_LT(Clock::now() - started, bound);
  // Mint needs the vault only to store the finished record, so both calls still go out; forget has
  // to read the entry first and therefore stops before its call.
  EXPECT_EQ(service.paths(), (std::vector<std::string>{kTicketPath, kSessionPath}));

  service.clear_requests();
  started = Clock::now();
  EXPECT_EQ(forget_shared_record(dir), std::unexpected(std::string("no-vault")));
  EXPECT_LT(Clock::now() - started, bound);
  EXPECT_TRUE(service.requests().empty());
  EXPECT_EQ(read_signed_out_at(dir), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "device.lock"));
}

}  // namespace
}  // namespace quillet::signin
