// The shell's side of the shared sign-in over a fake shell: what reaches the window (clear,
// load, sign of life), the on/off switch read on every call, the order of the commands' checks
// where no real page can reach them, the once-only reaction to a new marker, the watch thread's
// stop, and the switch scan.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/bridge/signin_shell.hpp"
#include "quillet/build_settings.hpp"
#include "shared-signin/signed_out_marker.hpp"
#include "src/dispatch/dispatcher.hpp"
#include "src/signin/signin_switch.hpp"
#include "src/signin/signin_switches.hpp"
#include "src/signin/signout_watch.hpp"
#include "tests/unit/dispatch/fakes.hpp"

namespace quillet::signin {
namespace {

using namespace std::chrono_literals;
using quillet::testing::CallSetup;
using quillet::testing::FakeWebView;
using quillet::testing::make_call;
using quillet::testing::ReplyRecord;
using quillet::testing::text_of;

// Runs the sign-in commands, the signed-out check and its watch thread against a fake shell that
// records what it is asked to do. A command goes from the fixture's `call` through the dispatcher
// to a job, and its effect is read back from three places: the reply text, the recorded loads and
// the watermark. The marker file in the test's own directory is the input that stands for a
// sign-out elsewhere; it is news only while greater than the watermark. The watermark, the switch
// variable and the directory variable belong to the whole process, so the fixture must set them
// before anything else runs.
struct Load {
  std::string label;
  std::string address;
  friend bool operator==(const Load&, const Load&) = default;
};

// The runtime's workers, the watch thread and the test's own threads can all call in here, so the
// recorded lists and handler are guarded by the mutex and the plain flags are atomic.
class FakeShell final : public SigninShell {
 public:
  void clear_browsing_data_then_load(std::string label, std::string address) override {
    std::lock_guard lock(mutex_);
    loads_.push_back({std::move(label), std::move(address)});
  }
  bool window_answers(std::string_view label) override {
    // Counted before the answer is worked out, so a refused question counts too; the watch tests
    // use this number as the number of checks made.
    ++answers_asked;
    return label == "main" && alive.load();
  }
  void on_window_activated(std::string label, std::function<void()> handler) override {
    std::lock_guard lock(mutex_);
    activated_label_ = std::move(label);
    activated_ = std::move(handler);
  }

  std::vector<Load> loads() {
    std::lock_guard lock(mutex_);
    return loads_;
  }
  void activate() {
    std::function<void()> handler;
    {
      // Only the copy is made under the lock. The handler ends up in
      // `clear_browsing_data_then_load`, which takes the same non-recursive mutex, so calling it
      // with the lock held would deadlock.
      std::lock_guard lock(mutex_);
      handler = activated_;
    }
    if (handler) handler();
  }
  std::string activated_label() {
    std::lock_guard lock(mutex_);
    return activated_label_;
  }

  std::atomic<bool> alive{true};
  std::atomic<int> answers_asked{0};

 private:
  std::mutex mutex_;
  std::vector<Load> loads_;
  std::function<void()> activated_;
  std::string activated_label_;
};

class TestApp final : public AppHandle {
 public:
  runtime::Runtime& runtime() override { return runtime_; }
  SigninShell* signin_shell() override { return &shell; }
  // Declared before `runtime_`, so it is destroyed after it: members go in reverse order, and the
  // runtime is gone before the shell its jobs may use.
  FakeShell shell;

 private:
  runtime::Runtime runtime_{2, 2};
};

// Each test gets its own sign-in directory and the switch unset, the watermark at 0.
class ShellSignin : public ::testing::Test {
 protected:
  void SetUp() override {
    // A mutable string, because mkdtemp overwrites the six X characters in place.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillet-shell.XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    ::setenv("KELBO_SIGNIN_DIR", dir_.c_str(), 1);
    ::unsetenv(kSharedSigninVariable);
    // The value outlives a test. Left at 102 by the concurrent-checks test, for instance, it would
    // make the marker 7 of the watch test old news.
    signed_out_watermark().store(0);
  }
  void TearDown() override {
    ::unsetenv(kSharedSigninVariable);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // The temporary stream closes at the end of the statement, so the whole file is on disk when
  // this returns.
  void write_marker(std::int64_t value) { std::ofstream(dir_ / "signed-out-at") << value << "\n"; }

  // The command's one reply, from a page in `label` at `url`.
  Reply call(const std::string& name, Json args = Json::object(), std::string label = "main",
             std::string url = testing::kPanelPage) {
    auto record = std::make_shared<ReplyRecord>();
    auto view = std::make_shared<FakeWebView>(label);
    auto made = make_call(
        CallSetup{.name = name, .args = std::move(args), .caller = view, .app = app_}, record);
    made.caller_document_url = url;
    EXPECT_TRUE(dispatch_native_command(std::move(made)));
    auto replies = record->wait_for(1, 15s);
    EXPECT_EQ(replies.size(), 1u);
    // After 15 s without a reply this gives an error value, so the caller's comparison fails
    // instead of `front()` reading an empty vector.
    return replies.empty() ? Reply(std::unexpected("no reply")) : replies.front();
  }

  std::filesystem::path dir_;
  std::shared_ptr<TestApp> app_ = std::make_shared<TestApp>();
};

TEST_F(ShellSignin, TheSwitchIsOffOnlyForZeroAfterTrimming) {
  const struct {
    const char* value;  // nullptr: unset
    bool enabled;
  } cases[] = {
      {nullptr, true},
      {"0", false},
      {" 0 ", false},
      {"\t0\n", false},
      {"\u00a00\u3000", false},
      {"", true},
      {"00", true},
      {"false", true},
      {"off", true},
      {"0x", true},
      {"\xff"
       "0",
       true},  // not Unicode text: on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    // A null value needs its own branch, as setenv takes no null pointer.
    if (c.value) {
      ::setenv(kSharedSigninVariable, c.value, 1);
    } else {
      ::unsetenv(kSharedSigninVariable);
    }
    EXPECT_EQ(shared_signin_enabled(), c.enabled);
  }
}

TEST_F(ShellSignin, OnlyTheOwnPageInTheMainWindowMayAskOrPublish) {
  // A battle window is admitted by the capability, but it is not the own page; forget alone
  // takes any admitted caller.
  ::setenv(kSharedSigninVariable, "0", 1);
  // With the switch off a permitted caller would get "ok false", so "error no" shows that the
  // caller is checked before the switch.
  EXPECT_EQ(text_of(call("kelbo_signin_state", {}, "kelbo-battle-2")), "error no");
  EXPECT_EQ(text_of(call("kelbo_signin_forget_here", {}, "kelbo-battle-2")), "error no");
  EXPECT_EQ(text_of(call("kelbo_signin_mint", {{"access", "a"}}, "kelbo-battle-2")), "error no");
  // The missing `ticket` is reported even to this caller, so arguments are parsed before the
  // caller is checked.
  EXPECT_EQ(text_of(call("kelbo_signin_share", {}, "kelbo-battle-2")),
            "error invalid args `ticket` for command `kelbo_signin_share`: command "
            "kelbo_signin_share missing required key ticket");
  EXPECT_EQ(text_of(call("kelbo_signin_forget", {}, "kelbo-battle-2")), "ok false");
  EXPECT_TRUE(app_->shell.loads().empty());
}

TEST_F(ShellSignin, TheSwitchIsReadAgainByEveryCommand) {
  ::setenv(kSharedSigninVariable, "0", 1);
  // The blank token would be "error bad-token" if the job ran; "ok false" shows that the switch is
  // tested first.
  EXPECT_EQ(text_of(call("kelbo_signin_mint", {{"access", "  "}})), "ok false");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "device.lock"));
  // On again while running: the job runs and makes its own blank test.
  ::setenv(kSharedSigninVariable, "1", 1);
  EXPECT_EQ(text_of(call("kelbo_signin_mint", {{"access", "  "}})), "error bad-token");
  EXPECT_EQ(text_of(call("kelbo_signin_share", {{"ticket", ""}})), "error bad-ticket");
}

TEST_F(ShellSignin, ForgetHereTakesItsOwnMarkerAndSendsTheCallerToThePanelAddress) {
  write_marker(5);
  ::setenv(kSharedSigninVariable, "0", 1);
  EXPECT_EQ(text_of(call("kelbo_signin_forget_here")), "ok false");
  // Even with the switch off, the marker already on disk becomes the watermark and the page is
  // reloaded; only the job is skipped.
  EXPECT_EQ(signed_out_watermark().load(), 5);
  ::unsetenv(kSharedSigninVariable);
  EXPECT_EQ(text_of(call("kelbo_signin_forget_here", {}, "main",
                         "https://quillet.kelbo.example/app/deeper?x=1")),
            "ok false");
  // The job's marker is this shell's own: taken as the watermark, no news for the watch.
  const std::int64_t marker = read_signed_out_at(signin_dir());
  EXPECT_GT(marker, 5);
  EXPECT_EQ(signed_out_watermark().load(), marker);
  const Load panel{"main", std::string(settings::kPanelAddress)};
  // One load for each call, both to the panel address, although the second caller was on a deeper
  // page.
  EXPECT_EQ(app_->shell.loads(), (std::vector<Load>{panel, panel}));
  EXPECT_TRUE(check_signed_out_elsewhere(app_->shell, "https://quillet.kelbo.example/s"));
  EXPECT_EQ(app_->shell.loads().size(), 2u);
}

TEST_F(ShellSignin, ANewMarkerIsActedOnOnceByConcurrentChecks) {
  const std::string start = "https://quillet.kelbo.example/app/deeper?x=1";
  signed_out_watermark().store(100);
  // News must be strictly greater than the watermark of 100, so the equal value is included.
  for (std::int64_t no_news : {0, 99, 100}) {
    write_marker(no_news);
    // True means that the window still answers, not that a marker was acted on.
    EXPECT_TRUE(check_signed_out_elsewhere(app_->shell, start));
  }
  EXPECT_TRUE(app_->shell.loads().empty());

  write_marker(101);
  std::vector<std::thread> checks;
  // All eight may read 101 while the watermark is still 100; just one of them may raise it and
  // load.
  for (int i = 0; i < 8; ++i) {
    checks.emplace_back([&] { check_signed_out_elsewhere(app_->shell, start); });
  }
  for (auto& t : checks) t.join();
  EXPECT_EQ(app_->shell.loads(), (std::vector<Load>{{"main", start}}));
  EXPECT_EQ(signed_out_watermark().load(), 101);

  // A start address that does not parse: the data still goes, nothing is loaded.
  write_marker(102);
  EXPECT_TRUE(check_signed_out_elsewhere(app_->shell, "https://[bad"));
  EXPECT_EQ(app_->shell.loads().back(), (Load{"main", ""}));

  app_->shell.alive = false;
  EXPECT_FALSE(check_signed_out_elsewhere(app_->shell, start));
}

TEST_F(ShellSignin, TheWatchChecksOnFocusAndItsThreadStopsAtOnce) {
  ::setenv(kSharedSigninVariable, "0", 1);
  // With the switch off there is no watch object and no focus handler, hence the empty label
  // below.
  EXPECT_EQ(start_signout_watch(&app_->shell, "https://quillet.kelbo.example/s"), nullptr);
  EXPECT_EQ(app_->shell.activated_label(), "");

  ::unsetenv(kSharedSigninVariable);
  auto watch = start_signout_watch(&app_->shell, "https://quillet.kelbo.example/s");
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(app_->shell.activated_label(), "main");
  write_marker(7);
  // The handler checks before it returns, so the load can be counted at once, without waiting for
  // the thread.
  app_->shell.activate();
  EXPECT_EQ(app_->shell.loads().size(), 1u);

  // Stopping wakes the thread from its 1.5 s sleep.
  const auto before = std::chrono::steady_clock::now();
  watch->stop();
  // The watch has only just started, so a stop that waited out the sleep would take nearly 1.5 s.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
  EXPECT_EQ(app_->shell.answers_asked.load(), 1);  // the focus check's only
}

TEST_F(ShellSignin, TheWatchThreadEndsWhenTheWindowNoLongerAnswers) {
  SignoutWatch watch(app_->shell, "https://quillet.kelbo.example/s");
  // Checks fall at about 1.5 s and 3.0 s, and the counts are read at about 1.7 s, 3.3 s and 4.9 s.
  // A thread still running would have made its third check at 4.5 s, before the last reading.
  std::this_thread::sleep_for(1700ms);
  EXPECT_EQ(app_->shell.answers_asked.load(), 1);  // first check after 1.5 s
  app_->shell.alive = false;
  std::this_thread::sleep_for(1600ms);
  EXPECT_EQ(app_->shell.answers_asked.load(), 2);
  std::this_thread::sleep_for(1600ms);
  EXPECT_EQ(app_->shell.answers_asked.load(), 2);  // ended: no third check
}

TEST(SigninSwitchScan, ExactWholeArgumentsAnywhereTheStateSwitchWinning) {
  using Args = std::vector<std::optional<std::string>>;
  // `--kelbo-signout` has 15 characters, so the entry of length 16 keeps its trailing NUL and must
  // not match; a comparison as C strings would accept it.
  const struct {
    Args args;
    SigninSwitch found;
  } cases[] = {
      {{}, SigninSwitch::kNone},
      {{"prog"}, SigninSwitch::kNone},
      {{"prog", "--kelbo-signout"}, SigninSwitch::kSignout},
      {{"--kelbo-signout"}, SigninSwitch::kSignout},  // the program path counts too
      {{"prog", "https://x/", "a", "--kelbo-signout"}, SigninSwitch::kSignout},
      {{"prog", "--kelbo-signout", "--kelbo-signin-state"}, SigninSwitch::kState},
      {{"prog", "--kelbo-signin-state", "--kelbo-signout"}, SigninSwitch::kState},
      {{"prog", "--KELBO-SIGNOUT"}, SigninSwitch::kNone},
      {{"prog", "--kelbo-signout=1"}, SigninSwitch::kNone},
      {{"prog", "--kelbo-signin-state "}, SigninSwitch::kNone},
      {{"prog", "-kelbo-signout"}, SigninSwitch::kNone},
      {{"prog", std::string("--kelbo-signout\0", 16)}, SigninSwitch::kNone},
      {{"prog", std::nullopt}, SigninSwitch::kNone},  // not Unicode: matches nothing
  };
  for (const auto& c : cases) {
    // Labels the case by its second argument; the size and the optional are both tested before it
    // is read.
    SCOPED_TRACE(c.args.size() > 1 && c.args[1] ? *c.args[1] : "");
    EXPECT_EQ(find_signin_switch(c.args), c.found);
  }
}

}  // namespace
}  // namespace quillet::signin
