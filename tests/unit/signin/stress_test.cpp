// Eight real processes mint, adopt and forget against the fake web service and the real vault,
// and hold the device lock themselves, in two phases: a quick service, then one so slow that a
// mint holds the lock longer than kStaleLockAge. Two holders at once would show as a counter
// the workers share, or as two lock-held requests in flight at the fake at the same moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shared-signin/device_lock.hpp"
#include "shared-signin/shared_record.hpp"
#include "shared-signin/vault.hpp"
#include "tests/unit/signin/fake_web_service.hpp"
#include "tests/unit/signin/scratch_dir.hpp"

namespace quillet::signin {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::read_text;
using testing::ScratchDir;

constexpr int kWorkers = 8;

struct Phase {
  json routes;
  int seconds;
  int hold_ms;
  bool long_operations_only = false;
};

struct PhaseResult {
  std::map<std::string, int> counts;
  std::int64_t overlaps = 0;
  int most_in_flight = 0;
  std::set<std::string> known_tokens;
  std::set<std::string> seen_texts;
  std::vector<std::string> log_lines;
};

class StressTest : public testing::FakeWebServiceSuite<> {
 protected:
  void SetUp() override {
    FakeWebServiceSuite::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(vault_delete(vault_names()).has_value());
  }

  PhaseResult run_phase(const Phase& phase) {
    service_->set_routes(phase.routes);
    ScratchDir scratch;
    const auto counter = scratch.path() / "counter";
    std::ofstream(counter, std::ios::binary) << std::string(4096, '\0');
    std::vector<pid_t> pids;
    for (int i = 0; i < kWorkers; ++i) {
      const auto base = scratch.path() / ("worker" + std::to_string(i));
      std::vector<std::string> args = {QUILLET_STRESS_WORKER,
                                       (scratch.path() / "signin").string(),
                                       counter.string(),
                                       base.string() + ".tokens",
                                       std::to_string(phase.seconds),
                                       std::to_string(phase.hold_ms),
                                       std::to_string(i)};
      if (phase.long_operations_only) args.push_back("long");
      std::vector<char*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, (base.string() + ".out").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
      posix_spawn_file_actions_addopen(&actions, 2, (base.string() + ".err").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
      pid_t pid = -1;
      const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&actions);
      EXPECT_EQ(spawned, 0);
      if (spawned == 0) pids.push_back(pid);
    }

    // Meanwhile the vault is read as the page's state query reads it: without the lock.
    PhaseResult result;
    std::atomic<bool> done{false};
    std::thread monitor([&] {
      while (!done) {
        auto entry = open_vault_entry(vault_names());
        if (auto text = credential_get_text(*entry); text && *text)
          result.seen_texts.insert(**text);
        std::this_thread::sleep_for(50ms);
      }
    });

    // Every worker stops starting operations after phase.seconds; the last one it started may
    // take a lock wait and two slow calls more.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(phase.seconds) +
                          2 * kDeviceLockWait + 60s;
    for (pid_t pid : pids) {
      int status = 0;
      while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          ::kill(pid, SIGKILL);
          ::waitpid(pid, &status, 0);
          ADD_FAILURE() << "a worker did not end in time";
          break;
        }
        std::this_thread::sleep_for(100ms);
      }
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    done = true;
    monitor.join();
    auto entry = open_vault_entry(vault_names());
    if (auto text = credential_get_text(*entry); text && *text) result.seen_texts.insert(**text);

    const auto shared = read_text(counter);
    if (shared.size() >= 2 * sizeof(std::int64_t)) {
      std::memcpy(&result.overlaps, shared.data() + sizeof(std::int64_t), sizeof(std::int64_t));
    }
    for (int i = 0; i < kWorkers; ++i) {
      const auto base = scratch.path() / ("worker" + std::to_string(i));
      auto counts = json::parse(read_text(base.string() + ".out"), nullptr, false);
      if (counts.is_object()) {
        for (auto& [key, value] : counts.items()) result.counts[key] += value.get<int>();
      }
      std::ifstream tokens(base.string() + ".tokens");
      for (std::string line; std::getline(tokens, line);) result.known_tokens.insert(line);
      std::ifstream err(base.string() + ".err");
      for (std::string line; std::getline(err, line);) result.log_lines.push_back(line);
    }
    for (const auto& request : service_->requests()) {
      result.most_in_flight = std::max(result.most_in_flight, request.value("in_flight", 0));
      if (request.contains("issued") && request["issued"].contains("refreshToken")) {
        result.known_tokens.insert(request["issued"]["refreshToken"].get<std::string>());
      }
    }
    return result;
  }

  static void expect_sound(const PhaseResult& result) {
    EXPECT_EQ(result.overlaps, 0) << "two workers held the lock at once";
    EXPECT_LE(result.most_in_flight, 1) << "two lock holders were talking to the service at once";
    for (const auto& text : result.seen_texts) {
      auto record = parse_shared_record(text);
      ASSERT_TRUE(record.has_value()) << "a stored text is not a whole record";
      EXPECT_TRUE(result.known_tokens.contains(record->refresh_token))
          << "a stored record was written by nobody";
    }
    // Each line whole, and one of the lines an operation may write.
    const std::regex line(
        R"(\[kelbo-signin\] ((mint|adopt): (shared record written|busy|refused|unavailable|)"
        R"(bad-reply|no-vault)|forget: (record removed|no record|busy|no-vault)))");
    for (const auto& text : result.log_lines) {
      // Its length only: a line that is not one of these may be one that leaks a secret.
      EXPECT_TRUE(std::regex_match(text, line))
          << "a log line of " << text.size() << " bytes is not one an operation writes";
    }
  }
};

json quick_routes() {
  return {{"/api/sso/ticket", {{"status", 200}, {"generate", "ticket"}}},
          {"/api/sso/client-session", {{"status", 200}, {"generate", "session"}}},
          {"/api/auth/logout", {{"status", 200}, {"body", "{}"}}}};
}

TEST_F(StressTest, QuickServiceManyOperations) {
  auto result = run_phase({quick_routes(), 32, 15});
  expect_sound(result);
  EXPECT_GT(result.counts["mint:true"], 0);
  EXPECT_GT(result.counts["adopt:true"], 0);
  EXPECT_GT(result.counts["forget:true"] + result.counts["forget:false"], 0);
  EXPECT_GT(result.counts["hold:written"], 0);
  EXPECT_GT(result.seen_texts.size(), 1u);
}

// Each call takes 6 s to its headers and 6 s more for its body, within the client's time-outs,
// so a mint holds the lock about 24 s, and so does a worker's own hold (calls for at least
// 22 s); the workers do nothing shorter. Without the holders renewing their lock, the others,
// still trying, would take it over as abandoned after 20 s, while its holder is still calling.
TEST_F(StressTest, SlowServiceHoldsOutlastTheStaleAge) {
  json slow = {{"headers_delay", 6}, {"body_chunks", 4}, {"chunk_interval", 2}};
  auto routes = quick_routes();
  routes["/api/sso/ticket"].update(slow);
  routes["/api/sso/client-session"].update(slow);
  auto result = run_phase({routes, 32, 22000, true});
  expect_sound(result);
  EXPECT_GT(result.counts["mint:true"] + result.counts["hold:written"], 0)
      << "no hold outlasted the stale age";
  EXPECT_GT(result.counts["mint:busy"] + result.counts["adopt:busy"] +
                result.counts["forget:busy"] + result.counts["hold:busy"],
            0);
}

}  // namespace
}  // namespace quillet::signin
