// The window module's bodies against a fake of the shell's windows: what each query answers, which
// window it asks about, the monitor choices, and the drag region's maximize toggle.
#include <gtest/gtest.h>

#include <map>

#include "platform/bridge/window_queries.hpp"
#include "src/dispatch/command_table.hpp"
#include "src/dispatch/dispatcher.hpp"
#include "src/page_interface/modules.hpp"
#include "tests/unit/dispatch/fakes.hpp"

namespace quillet::testing {
namespace {

// Plays the shell's windows from plain public data that a test edits between calls, and records
// each maximize request so that a test can tell "nothing was asked" from "the state was already
// right".
class FakeWindows final : public WindowQueries {
 public:
  // The transparent comparison lets find take a string_view without building a string. The map is
  // sorted, which gives window.list its fixed order, "main" before "private-2".
  std::map<std::string, WindowFacts, std::less<>> windows;
  std::vector<MonitorFacts> screens;
  std::optional<PhysicalPosition> pointer;
  std::vector<std::pair<std::string, bool>> maximize_calls;

  std::vector<std::string> labels() override {
    std::vector<std::string> all;
    for (const auto& [label, facts] : windows) all.push_back(label);
    return all;
  }
  // As the display answers: a question of state alone learns nothing of the placement.
  std::expected<WindowFacts, std::string> window(std::string_view label,
                                                 WindowDetail detail) override {
    const auto found = windows.find(label);
    if (found == windows.end()) return std::unexpected(std::string("window not found"));
    // Works on a copy, so blanking the placement below does not touch the stored window.
    WindowFacts facts = found->second;
    // A query that needs a position, the outer size or the monitor but asks for state alone gets
    // blanks here, and its expected answer fails. The inner size stays available in both cases.
    if (detail == WindowDetail::kState) {
      facts.inner_position = facts.outer_position = {};
      facts.outer_size = {};
      facts.monitor.reset();
    }
    return facts;
  }
  std::vector<MonitorFacts> monitors() override { return screens; }
  std::optional<PhysicalPosition> cursor_position() override { return pointer; }
  std::expected<void, std::string> set_maximized(std::string_view label, bool maximized) override {
    // Records the request first and then applies it, so a later query sees the new state.
    maximize_calls.emplace_back(std::string(label), maximized);
    windows.find(label)->second.maximized = maximized;
    return {};
  }
};

// Lends out the window queries it was given without owning them; the fixture's fake has to outlive
// it.
class FakeApp final : public AppHandle {
 public:
  explicit FakeApp(WindowQueries* queries) : queries_(queries), runtime_(1, 1) {}
  runtime::Runtime& runtime() override { return runtime_; }
  WindowQueries* window_queries() override { return queries_; }

 private:
  WindowQueries* queries_;
  runtime::Runtime runtime_;
};

// Builds a monitor whose work area starts 50 below its top and is 50 shorter, so both end at the
// same bottom edge: height 1080 leaves 1030. Without the last argument it is not primary.
MonitorFacts monitor(std::string name, int x, int y, int width, int height, bool primary = false) {
  return {.name = std::move(name),
          .scale_factor = 2,
          .position = {x, y},
          .size = {width, height},
          .work_area_position = {x, y + 50},
          .work_area_size = {width, height - 50},
          .primary = primary};
}

class WindowModule : public ::testing::Test {
 protected:
  WindowModule() {
    // Inner and outer values differ in each number, so a query that reads the wrong pair is
    // caught. The monitor is stored with the window itself, apart from the fake's list of screens.
    WindowFacts main{.title = "Quillet",
                     .scale_factor = 2,
                     .inner_position = {10, 60},
                     .outer_position = {8, 20},
                     .inner_size = {2560, 1600},
                     .outer_size = {2564, 1642},
                     .maximized = true,
                     .focused = true,
                     .decorated = true,
                     .resizable = true,
                     .maximizable = true,
                     .minimizable = true,
                     .closable = true,
                     .visible = true,
                     .enabled = true,
                     .theme = WindowTheme::kDark,
                     .monitor = monitor("left", -1920, 0, 1920, 1080)};
    fake.windows.emplace("main", main);
    // Leaves the flags and the theme at their defaults, which the queries below read as not
    // maximized and "light". It shows whether a passed label really selects another window.
    fake.windows.emplace("private-2", WindowFacts{.title = "Second", .scale_factor = 1});
  }

  // The answer of `name` with `args`, called from the main window.
  std::string call(std::string name, Json args = Json::object(), bool with_app = true) {
    // Looks up the row while the name is still whole, since it is moved into the call below. An
    // unknown name gives "no row", which no expected answer matches.
    const NativeCommand* command = page_interface::find_standard_operation(name);
    if (command == nullptr) return "no row";
    auto record = std::make_shared<ReplyRecord>();
    // Without the app the call carries a null handle, the case in which there is no shell to ask.
    CommandCall c = make_call({.name = std::move(name),
                               .args = std::move(args),
                               .app = with_app ? std::make_shared<FakeApp>(&fake) : nullptr},
                              record);
    // Runs the row just found directly instead of going through the dispatcher's lookup by name.
    run_native_command(*command, std::move(c));
    const auto replies = record->wait_for(1);
    return replies.size() == 1 ? text_of(replies[0]) : "no reply";
  }

  FakeWindows fake;
};

TEST_F(WindowModule, QueriesAnswerTheCallingOrTheNamedWindow) {
  // The answers start with "ok" or "error", so one table holds both. Queries without a label must
  // describe "main", and those naming "private-2" must differ from it. An unknown label or one of
  // the wrong type is an error and never falls back to the caller.
  const struct {
    std::string name;
    Json args;
    std::string expected;
  } cases[] = {
      {"window.list", {}, R"(ok ["main","private-2"])"},
      {"window.title", {}, R"(ok "Quillet")"},
      {"window.title", {{"label", "private-2"}}, R"(ok "Second")"},
      {"window.scale_factor", {}, "ok 2.0"},
      {"window.inner_position", {}, R"(ok {"x":10,"y":60})"},
      {"window.outer_position", {}, R"(ok {"x":8,"y":20})"},
      {"window.inner_size", {}, R"(ok {"height":1600,"width":2560})"},
      {"window.outer_size", {}, R"(ok {"height":1642,"width":2564})"},
      {"window.is_maximized", {}, "ok true"},
      {"window.is_maximized", {{"label", "private-2"}}, "ok false"},
      {"window.is_fullscreen", {}, "ok false"},
      {"window.is_minimized", {}, "ok false"},
      {"window.is_focused", {}, "ok true"},
      {"window.is_decorated", {}, "ok true"},
      {"window.is_resizable", {}, "ok true"},
      {"window.is_maximizable", {}, "ok true"},
      {"window.is_minimizable", {}, "ok true"},
      {"window.is_closable", {}, "ok true"},
      {"window.is_visible", {}, "ok true"},
      {"window.is_enabled", {}, "ok true"},
      {"window.is_always_on_top", {}, "ok false"},
      {"window.theme", {}, R"(ok "dark")"},
      {"window.theme", {{"label", "private-2"}}, R"(ok "light")"},
      // A null label is no label.
      {"window.title", {{"label", nullptr}}, R"(ok "Quillet")"},
      {"window.title", {{"label", "kelbo-game"}}, "error window not found"},
      {"window.title",
       {{"label", 7}},
       "error invalid args `label` for command `window.title`: invalid type: integer `7`, "
       "expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    EXPECT_EQ(call(c.name, c.args), c.expected);
  }
  // A missing shell gives an error, not a false that a page could take for a real state.
  EXPECT_EQ(call("window.is_maximized", {}, false), "error the shell has no windows");
}

TEST_F(WindowModule, MonitorsCursorAndTheMonitorAtAPoint) {
  // The two screens touch at x = 0: the left one covers -1920 up to but not including 0, the right
  // one 0 up to but not including 2560. The pointer has a negative x, which must come through
  // unchanged.
  fake.screens = {monitor("left", -1920, 0, 1920, 1080), monitor("right", 0, 0, 2560, 1440)};
  fake.pointer = PhysicalPosition{-5, 7};

  const std::string left =
      R"({"name":"left","position":{"x":-1920,"y":0},"scale_factor":2.0,"size":{"height":1080,)"
      R"("width":1920},"work_area":{"position":{"x":-1920,"y":50},"size":{"height":1030,)"
      R"("width":1920}}})";
  // This answer comes from the monitor stored with the window, as the end of the test shows by
  // clearing that one.
  EXPECT_EQ(call("window.current_monitor"), "ok " + left);
  // No monitor is marked primary: the first one stands in.
  EXPECT_EQ(call("window.primary_monitor"), "ok " + left);
  // The second screen is marked, so the flag has to win over the order of the list.
  fake.screens[1].primary = true;
  EXPECT_NE(call("window.primary_monitor").find(R"("name":"right")"), std::string::npos);
  EXPECT_EQ(call("window.cursor_position"), R"(ok {"x":-5,"y":7})");
  // A match at position 0 means that the list opens with the left monitor and goes on after it, in
  // the order of the screens.
  EXPECT_EQ(call("window.all_monitors").find("ok [" + left + ","), 0u);

  // Left and top edges belong to a monitor, right and bottom edges do not. So 2559.5 is still on
  // the right screen and 2560 is off it, and (-1, 1080) is just below the left screen. Rounding
  // 2559.5 up before the comparison would lose that point.
  const struct {
    double x, y;
    std::string name;  // "" for null
  } points[] = {
      {-1920, 0, "left"}, {-1, 1079, "left"}, {0, 0, "right"}, {2559.5, 1439.5, "right"},
      {2560, 0, ""},      {-1921, 0, ""},     {-1, 1080, ""},  {100, -1, ""},
  };
  for (const auto& p : points) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    const std::string answer = call("window.monitor_from_point", {{"x", p.x}, {"y", p.y}});
    if (p.name.empty()) {
      EXPECT_EQ(answer, "ok null");
    } else {
      EXPECT_NE(answer.find(R"("name":")" + p.name + '"'), std::string::npos) << answer;
    }
  }
  EXPECT_EQ(call("window.monitor_from_point", {{"x", 1}}),
            "error invalid args `y` for command `window.monitor_from_point`: command "
            "window.monitor_from_point missing required key y");

  fake.screens.clear();
  fake.pointer.reset();
  // With no screens the monitor queries answer null or an empty list, which are valid results. A
  // missing pointer is reported as an error instead.
  EXPECT_EQ(call("window.primary_monitor"), "ok null");
  EXPECT_EQ(call("window.all_monitors"), "ok []");
  EXPECT_EQ(call("window.cursor_position"), "error the display has no pointer");
  fake.windows["main"].monitor.reset();
  EXPECT_EQ(call("window.current_monitor"), "ok null");
}

TEST_F(WindowModule, DragRegionToggleRestoresMaximizesOrLeavesTheWindow) {
  const struct {
    bool resizable, maximizable, maximized;
    std::vector<std::pair<std::string, bool>> calls;
  } cases[] = {
      {true, true, true, {{"main", false}}},
      {true, true, false, {{"main", true}}},
      // Restoring needs no maximize button; maximizing does.
      {true, false, true, {{"main", false}}},
      {true, false, false, {}},
      // A window the user cannot resize stays as it is, maximized or not.
      {false, true, true, {}},
      {false, true, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.resizable << c.maximizable << c.maximized);
    // A reference into the fake's map, so the changes are what the next call reads.
    WindowFacts& main = fake.windows["main"];
    main.resizable = c.resizable;
    main.maximizable = c.maximizable;
    main.maximized = c.maximized;
    // The fake lives through all cases, so requests from the case before have to be cleared.
    fake.maximize_calls.clear();
    // The reply is null whether or not the window changed; the recorded requests alone tell the
    // cases apart.
    EXPECT_EQ(call("window.drag_region_toggle_maximize"), "ok null");
    EXPECT_EQ(fake.maximize_calls, c.calls);
  }
  // Both flags are switched on because the toggle leaves a window without them alone. This window
  // is not maximized, so the request must be to maximize it, and "main" must receive none.
  fake.windows["private-2"].resizable = true;
  fake.windows["private-2"].maximizable = true;
  fake.maximize_calls.clear();
  EXPECT_EQ(call("window.drag_region_toggle_maximize", {{"label", "private-2"}}), "ok null");
  EXPECT_EQ(fake.maximize_calls, (std::vector<std::pair<std::string, bool>>{{"private-2", true}}));
  // An unknown window is an error, unlike a known window that may not be resized, which quietly
  // answers null.
  EXPECT_EQ(call("window.drag_region_toggle_maximize", {{"label", "nope"}}),
            "error window not found");
}

}  // namespace
}  // namespace quillet::testing
