/*
 * Runs the open-window command through the real dispatcher and checks both its reply and the
 * process it starts. The started program is a recorder that writes its arguments to a file named
 * by an environment variable, so the fixture must set that variable before a call. Since the reply
 * is synchronous but the program runs on its own, tests read the reply at once and then poll for
 * the file.
 */
#include "src/dispatch/open_app_window.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "src/dispatch/dispatcher.hpp"
#include "tests/unit/dispatch/fakes.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing::CallSetup;
using testing::make_call;
using testing::ReplyRecord;
using testing::text_of;

// The "program" that kelbo_open_app_window starts again is the argv recorder built beside us.
class RecorderApp : public AppHandle {
 public:
  // Takes a path or an error code, so a test can also play the case where the program's own path
  // cannot be determined.
  explicit RecorderApp(std::expected<std::string, std::error_code> path) : path_(std::move(path)) {}
  runtime::Runtime& runtime() override { return runtime_; }
  std::expected<std::string, std::error_code> program_path() const override { return path_; }

 private:
  std::expected<std::string, std::error_code> path_;
  runtime::Runtime runtime_{1, 1};
};

class OpenAppWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string.
    // Each test gets its own directory.
    std::string pattern = (fs::temp_directory_path() / "open-app-window-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    record_ = dir_ / "argv";
    ::setenv("ARGV_RECORD", record_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ARGV_RECORD");
    fs::remove_all(dir_);
  }

  // Sends one call and returns its reply as text. The program defaults to the recorder; a test
  // passes another path or an error code to make the start fail.
  std::string call(Json args, std::expected<std::string, std::error_code> program = ARGV_RECORDER) {
    auto record = std::make_shared<ReplyRecord>();
    EXPECT_TRUE(dispatch_native_command(
        make_call(CallSetup{.name = "kelbo_open_app_window",
                            .args = std::move(args),
                            .app = std::make_shared<RecorderApp>(std::move(program))},
                  record)));
    // No wait is needed, because the command is synchronous and has answered when dispatch
    // returns.
    auto replies = record->replies();
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? "" : text_of(replies[0]);
  }

  // What the started program wrote, once it has (bounded wait).
  std::string recorded() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      // The file's existence is enough to start reading: the recorder renames a finished file into
      // place, so a partial record never has this name.
      if (fs::exists(record_)) {
        std::ifstream in(record_);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // On timeout this text has no `ppid ` part, so the caller compares it whole and the failure
    // shows that nothing was recorded.
    return "(nothing)";
  }

  fs::path dir_;
  fs::path record_;
};

// The program gets the address as the URL parser writes it: host in lower case, default port 443
// dropped, blanks as `%20`. The row with `$(id);rm` arrives unexpanded and in one piece, which
// shows that no shell interpreted it.
TEST_F(OpenAppWindow, StartsTheProgramWithTheSerializedAddressAlone) {
  struct Case {
    const char* sent;
    const char* received;
  };
  const Case cases[] = {
      {"https://QUILLET.KELBO.EXAMPLE", "https://quillet.kelbo.example/"},
      {"HTTPS://quillet.kelbo.example:443/app/quillet?x=1 2#f",
       "https://quillet.kelbo.example/app/quillet?x=1%202#f"},
      {"https://quillet.kelbo.example:8443/$(id);rm -rf x",
       "https://quillet.kelbo.example:8443/$(id);rm%20-rf%20x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    // Without this, the next poll would find the previous row's record and return at once.
    fs::remove(record_);
    EXPECT_EQ(call({{"url", c.sent}}), "ok null");
    const std::string text = recorded();
    // The recorder writes one argument a line, so equality with a single line also proves that no
    // further argument was passed.
    EXPECT_EQ(text.substr(0, text.find("ppid ")), std::string(c.received) + "\n");
    // Started from a process that has already ended, so it is not our child.
    EXPECT_EQ(text.find("ppid " + std::to_string(::getpid()) + "\n"), std::string::npos);
  }
  int status = 0;
  // ECHILD means this process has no children at all, neither running nor waiting to be reaped.
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// Text that does not parse as an absolute address with a host is a `bad address`. An address that
// parses but has another scheme or host is a `foreign host`, and so is plain http on the panel
// host.
TEST_F(OpenAppWindow, RefusesWhatIsNotAnHttpsAddressOnThePanelHost) {
  struct Case {
    Json args;
    const char* reply;
  };
  const Case cases[] = {
      {Json::object(),
       "error invalid args `url` for command `kelbo_open_app_window`: command "
       "kelbo_open_app_window missing required key url"},
      {{{"url", nullptr}},
       "error invalid args `url` for command `kelbo_open_app_window`: invalid type: null, "
       "expected a string"},
      {{{"url", "/app/quillet"}}, "error bad address"},
      {{{"url", ""}}, "error bad address"},
      {{{"url", "https://"}}, "error bad address"},
      {{{"url", "http://quillet.kelbo.example/"}}, "error foreign host refused"},
      {{{"url", "https://www.kelbo.example/"}}, "error foreign host refused"},
      {{{"url", "https://quillet.kelbo.example.evil.example/"}}, "error foreign host refused"},
      {{{"url", "file:///etc/passwd"}}, "error foreign host refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(call(c.args), c.reply);
  }
  EXPECT_FALSE(fs::exists(record_));
}

// Two separate failures share one text format: a path that does not exist, found when starting it,
// and an error from looking up the program's own path.
TEST_F(OpenAppWindow, AProgramThatCannotStartIsTheOsErrorText) {
  EXPECT_EQ(call({{"url", "https://quillet.kelbo.example/"}}, (dir_ / "missing").string()),
            "error No such file or directory (os error 2)");
  EXPECT_EQ(call({{"url", "https://quillet.kelbo.example/"}},
                 std::unexpected(std::error_code(EACCES, std::system_category()))),
            "error Permission denied (os error 13)");
}

}  // namespace
}  // namespace quillet
