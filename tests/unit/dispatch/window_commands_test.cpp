// kelbo_window_ctl and kelbo_open_window over a recording stand-in for the shell's windows: which
// steps run on which window, in which order, which failures are answered, and the sizes.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/bridge/window_control.hpp"
#include "scripts/scripts.hpp"
#include "src/commands/open_window.hpp"
#include "src/init_script.hpp"
#include "src/dispatch/dispatcher.hpp"
#include "tests/unit/dispatch/fakes.hpp"

namespace quillet {
namespace {

using testing::CallSetup;
using testing::FakeWebView;
using testing::make_call;
using testing::ReplyRecord;
using testing::text_of;

// One recorded apply call. FakeWindows keeps these in call order, so a test can check after the
// reply which steps reached which window, and with what size.
struct Applied {
  std::string label;
  WindowStep step;
  WindowSize size;
};

// Plays the shell's windows in memory: it records each request, fails on demand through
// failing_steps and build_error, and tracks open labels so that opening and fronting can be told
// apart.
class FakeWindows final : public WindowControl {
 public:
  WindowOutcome apply(std::string_view label, WindowStep step, WindowSize size) override {
    std::lock_guard lock(mutex_);
    // Recorded before the failure check, so a step that fails still appears in steps(). The
    // expected lists therefore include the failing step itself.
    applied.push_back({std::string(label), step, size});
    for (const WindowStep failing : failing_steps) {
      if (failing == step) return std::unexpected("step failed");
    }
    return {};
  }
  bool is_open(std::string_view label) override {
    std::lock_guard lock(mutex_);
    return std::ranges::find(open, label) != open.end();
  }
  WindowOutcome build(WindowBuild window) override {
    std::lock_guard lock(mutex_);
    // The attempt is recorded even when build_error makes it fail, but the label joins open only
    // on success. A later is_open for that label then answers true.
    built.push_back(window);
    if (!build_error.empty()) return std::unexpected(build_error);
    open.push_back(window.label);
    return {};
  }

  // Reduces the record to its steps for comparison with an expected list. It takes no lock; tests
  // read it after call() has waited for the reply.
  std::vector<WindowStep> steps() const {
    std::vector<WindowStep> steps;
    for (const Applied& a : applied) steps.push_back(a.step);
    return steps;
  }

  std::mutex mutex_;
  std::vector<Applied> applied;
  std::vector<WindowBuild> built;
  // Starts with "main" open, so a test can ask for that label without building it first.
  std::vector<std::string> open{"main"};
  std::vector<WindowStep> failing_steps;
  // Empty means build succeeds; any other text is returned as its error.
  std::string build_error;
};

class WindowsApp final : public AppHandle {
 public:
  runtime::Runtime& runtime() override { return runtime_; }
  WindowControl* window_control() override { return &windows; }
  // Declared ahead of runtime_, so it is destroyed after it and still exists while the runtime is
  // torn down.
  FakeWindows windows;

 private:
  runtime::Runtime runtime_{1, 1};
};

class WindowCommands : public ::testing::Test {
 protected:
  // Dispatches one command as if sent from the window named by label, waits for its reply and
  // returns it as text, such as "ok null". Checks here are EXPECT because ASSERT needs a function
  // returning void; hence the "(no reply)" fallback, which keeps replies[0] from being read on an
  // empty list.
  std::string call(std::string name, Json args, std::string label = "kelbo-battle-1") {
    auto record = std::make_shared<ReplyRecord>();
    CommandCall c = make_call(CallSetup{.name = std::move(name),
                                        .args = std::move(args),
                                        .caller = std::make_shared<FakeWebView>(std::move(label)),
                                        .app = app_},
                              record);
    c.caller_document_url = std::string(testing::kPanelPage);
    EXPECT_TRUE(dispatch_native_command(std::move(c)));
    auto replies = record->wait_for(1);
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? "(no reply)" : text_of(replies[0]);
  }
  FakeWindows& windows() { return app_->windows; }

  // GoogleTest builds a new fixture for each test, so open labels and failures never carry over
  // between tests. Within one test they do, which is why loops clear applied.
  std::shared_ptr<WindowsApp> app_ = std::make_shared<WindowsApp>();
};

using S = WindowStep;

TEST_F(WindowCommands, EachOperationRunsItsStepsInOrderOnTheCallingWindow) {
  const struct {
    const char* op;
    std::vector<WindowStep> steps;
  } rows[] = {
      {"size", {S::leave_fullscreen, S::unmaximize, S::resize, S::center}},
      {"close", {S::close}},
      {"front", {S::show, S::focus}},
      {"framed", {S::decorate}},
      {"frameless", {S::undecorate}},
      {"maximize", {S::maximize}},
      {"fullscreen", {S::fullscreen}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.op);
    windows().applied.clear();
    // The width goes with every operation, so the rows also show that those without a resize
    // accept it and run the same steps.
    EXPECT_EQ(call("kelbo_window_ctl", {{"op", row.op}, {"width", 500}}), "ok null");
    EXPECT_EQ(windows().steps(), row.steps);
    for (const Applied& a : windows().applied) EXPECT_EQ(a.label, "kelbo-battle-1");
  }
  // Only "size" leaves full screen or unmaximizes; nothing else comes near a window.
  for (const char* op : {"Size", "fullScreen", "FRONT", "size ", "", "resize"}) {
    SCOPED_TRACE(op);
    windows().applied.clear();
    // Names must match exactly: a different case, a trailing space or the step name "resize" is
    // refused before any step runs.
    EXPECT_EQ(call("kelbo_window_ctl", {{"op", op}}), "error kelbo_window_ctl: unknown op");
    EXPECT_TRUE(windows().applied.empty());
  }
}

TEST_F(WindowCommands, OnlyTheMainStepsFailureIsAnswered) {
  const struct {
    const char* op;
    std::vector<WindowStep> failing;
    const char* reply;
    std::vector<WindowStep> ran;
  } cases[] = {
      {"size", {S::leave_fullscreen, S::unmaximize, S::center}, "ok null",
       {S::leave_fullscreen, S::unmaximize, S::resize, S::center}},
      // The preparations have run even though the resize then fails; the centring has not.
      {"size", {S::resize}, "error step failed", {S::leave_fullscreen, S::unmaximize, S::resize}},
      {"front", {S::show}, "ok null", {S::show, S::focus}},
      {"front", {S::focus}, "error step failed", {S::show, S::focus}},
      {"close", {S::close}, "error step failed", {S::close}},
      {"maximize", {S::maximize}, "error step failed", {S::maximize}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    windows().applied.clear();
    // Replaces the whole list, so no row inherits the failures of the one before.
    windows().failing_steps = c.failing;
    EXPECT_EQ(call("kelbo_window_ctl", {{"op", c.op}}), c.reply);
    EXPECT_EQ(windows().steps(), c.ran);
  }
}

TEST_F(WindowCommands, SizesAreRoundedThenClampedToTheLimitsOfEachCommand) {
  const struct {
    Json width;
    Json height;
    WindowSize resized;  // kelbo_window_ctl "size"
    WindowSize built;    // kelbo_open_window
  } cases[] = {
      {nullptr, nullptr, {1280, 800}, {1280, 800}},
      {100, 10000, {320, 4320}, {480, 4320}},
      {100, 5000, {320, 4320}, {480, 4320}},
      {1e308, -1e308, {7680, 240}, {7680, 360}},
      {-0.4, 8000.49, {320, 4320}, {480, 4320}},
      {500.5, 400.4, {501, 400}, {501, 400}},
      {7679.6, 239.5, {7680, 240}, {7680, 360}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width.dump() + " x " + c.height.dump());
    // kelbo_open_window adds a focus step after building, so without this the count of four below
    // would fail from the second row on.
    windows().applied.clear();
    Json args = {{"op", "size"}};
    // A null row leaves the key out altogether, so the 1280 by 800 result is the default for
    // absent arguments.
    if (!c.width.is_null()) args["width"] = c.width;
    if (!c.height.is_null()) args["height"] = c.height;
    EXPECT_EQ(call("kelbo_window_ctl", args), "ok null");
    ASSERT_EQ(windows().applied.size(), 4u);
    // Index 2 is the resize, after leave_fullscreen and unmaximize. For example, 500.5 becomes
    // 501, where rounding halves to even would give 500, and a width of 100 is raised to 320 here
    // but to 480 for a new window.
    EXPECT_EQ(windows().applied[2].size.width, c.resized.width);
    EXPECT_EQ(windows().applied[2].size.height, c.resized.height);

    args.erase("op");
    args["url"] = "https://quillet.kelbo.example/x";
    // Each row needs a label not yet open: a repeated one would only be fronted, and built.back()
    // would still hold the previous row's size.
    args["label"] = "w" + std::to_string(n++);
    EXPECT_EQ(call("kelbo_open_window", args), "ok null");
    ASSERT_FALSE(windows().built.empty());
    EXPECT_EQ(windows().built.back().inner_size.width, c.built.width);
    EXPECT_EQ(windows().built.back().inner_size.height, c.built.height);
  }
}

TEST_F(WindowCommands, ArgumentsAreReadBeforeAnythingHappens) {
  EXPECT_EQ(call("kelbo_window_ctl", {{"op", "size"}, {"width", "wide"}}),
            "error invalid args `width` for command `kelbo_window_ctl`: invalid type: string "
            "\"wide\", expected f64");
  // Both arguments are bad, yet the height is answered: every argument is decoded before the
  // operation's name is judged.
  EXPECT_EQ(call("kelbo_window_ctl", {{"op", "nope"}, {"height", true}}),
            "error invalid args `height` for command `kelbo_window_ctl`: invalid type: boolean "
            "`true`, expected f64");
  EXPECT_EQ(call("kelbo_window_ctl", Json::object()),
            "error invalid args `op` for command `kelbo_window_ctl`: command kelbo_window_ctl "
            "missing required key op");
  EXPECT_EQ(call("kelbo_open_window", {{"url", "https://quillet.kelbo.example/"}, {"title", 5}}),
            "error invalid args `title` for command `kelbo_open_window`: invalid type: integer "
            "`5`, expected a string");
  EXPECT_TRUE(windows().applied.empty());
  EXPECT_TRUE(windows().built.empty());
}

TEST_F(WindowCommands, OpenWindowBuildsAFocusedSecondaryWindowOrFrontsTheOpenOne) {
  // The label equals the caller's own, but the fake lists only "main" as open, so this call
  // builds.
  EXPECT_EQ(call("kelbo_open_window", {{"url", "https://QUILLET.kelbo.example:8443/a b?q#f"},
                                       {"label", "kelbo-battle-1"}}),
            "ok null");
  ASSERT_EQ(windows().built.size(), 1u);
  const WindowBuild& built = windows().built[0];
  EXPECT_EQ(built.label, "kelbo-battle-1");
  // The address is normalised: the host is lowercased and the space becomes %20, while port, query
  // and fragment stay.
  EXPECT_EQ(built.address, "https://quillet.kelbo.example:8443/a%20b?q#f");
  EXPECT_EQ(built.title, "کلبو");
  // The built-in panel address, no boot language, then the bridge unchanged.
  EXPECT_EQ(built.init_script,
            "window.__KL_PANEL_URL=\"https://quillet.kelbo.example/app/quillet?standalone=1&sv="
            "1.0.0.4\";\n" +
                std::string(desktop_bridge_script()));
  ASSERT_EQ(windows().applied.size(), 1u);
  EXPECT_EQ(windows().applied[0].step, S::focus);
  EXPECT_EQ(windows().applied[0].label, "kelbo-battle-1");

  // An open label, "main" among them: shown and focused, with nothing of the call applied.
  for (const char* label : {"kelbo-battle-1", "main"}) {
    SCOPED_TRACE(label);
    windows().applied.clear();
    // Both steps fail and the reply is still "ok null", so failures while fronting an open window
    // are not answered.
    windows().failing_steps = {S::show, S::focus};
    EXPECT_EQ(call("kelbo_open_window", {{"url", "https://quillet.kelbo.example/other"},
                                         {"label", label},
                                         {"title", "t"},
                                         {"width", 900}}),
              "ok null");
    EXPECT_EQ(windows().steps(), (std::vector{S::show, S::focus}));
    EXPECT_EQ(windows().built.size(), 1u);
  }

  // A failed build answers the shell's error and focuses nothing.
  windows().applied.clear();
  windows().build_error = "a window with label `x` already exists";
  // "x" is not open, so the call reaches build, whose text comes back behind "error ".
  EXPECT_EQ(call("kelbo_open_window", {{"url", "https://quillet.kelbo.example/"}, {"label", "x"}}),
            "error a window with label `x` already exists");
  EXPECT_TRUE(windows().applied.empty());
}

TEST(WindowLabels, KeepOnlyAsciiLettersDigitsDashAndUnderscoreUpTo48) {
  // Cut to 48, this leaves 30 letters and 18 digits.
  const std::string sixty = std::string(30, 'a') + std::string(30, '9');
  const struct {
    std::optional<std::string> requested;
    std::string label;
  } cases[] = {
      {"kelbo-battle-1", "kelbo-battle-1"},
      {"a b!c\xc3\xa9-d_\xd9\xa1Z 9", "abc-d_Z9"},
      {sixty, sixty.substr(0, 48)},
      {"\xd8\xa7\xd8\xa8 " + std::string(50, 'x'), std::string(48, 'x')},
      {"\xda\xa9\xd9\x84\xd8\xa8\xd9\x88", "kelbo-game"},
      {"", "kelbo-game"},
      {"!!! ...", "kelbo-game"},
      {std::nullopt, "kelbo-game"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested.value_or("(none)"));
    // Filtering comes before the cut: two Arabic letters and a space take five bytes, so cutting
    // first would leave 43 of the x's instead of 48. A label with nothing left falls back to
    // "kelbo-game".
    EXPECT_EQ(sanitize_window_label(c.requested), c.label);
  }
  EXPECT_EQ(default_window_title(std::nullopt), "کلبو");
  // Unlike a label, an empty title is kept; only a missing one gets the default.
  EXPECT_EQ(default_window_title(""), "");
  EXPECT_EQ(default_window_title("T"), "T");
}

}  // namespace
}  // namespace quillet
