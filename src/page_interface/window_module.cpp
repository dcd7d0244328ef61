// The window module: what a page may read of the shell's windows, monitors and pointer, and the
// maximize toggle behind a double-click on a drag region. Everything else that changes a window
// goes through the own command kelbo_window_ctl.
#include <algorithm>

#include "platform/bridge/window_queries.hpp"
#include "src/dispatch/arguments.hpp"
#include "src/page_interface/modules.hpp"

namespace quillet::page_interface {
namespace {

constexpr std::string_view kNoWindows = "the shell has no windows";

std::expected<WindowQueries*, std::string> queries_of(const CommandCall& call) {
  WindowQueries* queries = call.app ? call.app->window_queries() : nullptr;
  if (queries == nullptr) return std::unexpected(std::string(kNoWindows));
  return queries;
}

// The window the call names with "label", or else the calling window.
std::expected<std::string, std::string> target_label(const CommandCall& call) {
  auto named = read_argument<std::optional<std::string>>(call, "label");
  if (!named) return std::unexpected(std::move(named.error()));
  if (*named) return std::move(**named);
  auto caller = calling_window(call);
  if (!caller) return std::unexpected(std::move(caller.error()));
  return (*caller)->label();
}

std::expected<WindowFacts, std::string> target_facts(const CommandCall& call, WindowDetail detail) {
  auto queries = queries_of(call);
  if (!queries) return std::unexpected(std::move(queries.error()));
  auto label = target_label(call);
  if (!label) return std::unexpected(std::move(label.error()));
  return (*queries)->window(*label, detail);
}

Json position_json(PhysicalPosition p) { return Json{{"x", p.x}, {"y", p.y}}; }
Json size_json(PhysicalSize s) { return Json{{"width", s.width}, {"height", s.height}}; }

Json monitor_json(const std::optional<MonitorFacts>& monitor) {
  if (!monitor) return nullptr;
  return Json{
      {"name", monitor->name ? Json(*monitor->name) : Json(nullptr)},
      {"scale_factor", monitor->scale_factor},
      {"position", position_json(monitor->position)},
      {"size", size_json(monitor->size)},
      {"work_area", Json{{"position", position_json(monitor->work_area_position)},
                         {"size", size_json(monitor->work_area_size)}}},
  };
}

// One query of the named or calling window: a row's body reads one fact.
template <Json (*Read)(const WindowFacts&), WindowDetail Detail = WindowDetail::kState>
Reply window_fact(CommandCall& call) {
  auto facts = target_facts(call, Detail);
  if (!facts) return std::unexpected(std::move(facts.error()));
  return Read(*facts);
}

Json title_of(const WindowFacts& f) { return f.title; }
Json scale_factor_of(const WindowFacts& f) { return f.scale_factor; }
Json inner_position_of(const WindowFacts& f) { return position_json(f.inner_position); }
Json outer_position_of(const WindowFacts& f) { return position_json(f.outer_position); }
Json inner_size_of(const WindowFacts& f) { return size_json(f.inner_size); }
Json outer_size_of(const WindowFacts& f) { return size_json(f.outer_size); }
Json theme_of(const WindowFacts& f) { return f.theme == WindowTheme::kDark ? "dark" : "light"; }

template <bool WindowFacts::*Flag>
Json flag_of(const WindowFacts& f) {
  return f.*Flag;
}

Reply list_windows(CommandCall& call) {
  auto queries = queries_of(call);
  if (!queries) return std::unexpected(std::move(queries.error()));
  return Json((*queries)->labels());
}

// The calling window's monitor only: a page learns where other windows are from their positions.
Reply current_monitor(CommandCall& call) {
  auto queries = queries_of(call);
  if (!queries) return std::unexpected(std::move(queries.error()));
  auto caller = calling_window(call);
  if (!caller) return std::unexpected(std::move(caller.error()));
  auto facts = (*queries)->window((*caller)->label(), WindowDetail::kPlacement);
  if (!facts) return std::unexpected(std::move(facts.error()));
  return monitor_json(facts->monitor);
}

// The display's primary monitor, or its first one when none is marked primary.
Reply primary_monitor(CommandCall& call) {
  auto queries = queries_of(call);
  if (!queries) return std::unexpected(std::move(queries.error()));
  const std::vector<MonitorFacts> monitors = (*queries)->monitors();
  if (monitors.empty()) return Json(nullptr);
  const auto primary = std::ranges::find_if(monitors, &MonitorFacts::primary);
  return monitor_json(primary != monitors.end() ? *primary : monitors.front());
}

bool contains(const MonitorFacts& m, double x, double y) {
  return x >= m.position.x && y >= m.position.y &&
         x < static_cast<double>(m.position.x) + m.size.width &&
         y < static_cast<double>(m.position.y) + m.size.height;
}

Reply monitor_from_point(CommandCall& call) {
  auto queries = queries_of(call);
  if (!queries) return std::unexpected(std::move(queries.error()));
  auto x = read_argument<double>(call, "x");
  if (!x) return std::unexpected(std::move(x.error()));
  auto y = read_argument<double>(call, "y");
  if (!y) return std::unexpected(std::move(y.error()));
  for (const MonitorFacts& monitor : (*queries)->monitors()) {
    if (contains(monitor, *x, *y)) return monitor_json(monitor);
  }
  return Json(nullptr);
}

Reply all_monitors(CommandCall& call) {
  auto queries = queries_of(call);
  if (!queries) return std::unexpected(std::move(queries.error()));
  Json all = Json::array();
  for (const MonitorFacts& monitor : (*queries)->monitors()) all.push_back(monitor_json(monitor));
  return all;
}

Reply cursor_position(CommandCall& call) {
  auto queries = queries_of(call);
  if (!queries) return std::unexpected(std::move(queries.error()));
  const auto position = (*queries)->cursor_position();
  if (!position) return std::unexpected(std::string("the display has no pointer"));
  return position_json(*position);
}

// A window the user cannot resize keeps its size either way; one that cannot be maximized is
// not maximized by a double-click either.
Reply drag_region_toggle_maximize(CommandCall& call) {
  auto queries = queries_of(call);
  if (!queries) return std::unexpected(std::move(queries.error()));
  auto label = target_label(call);
  if (!label) return std::unexpected(std::move(label.error()));
  auto facts = (*queries)->window(*label, WindowDetail::kState);
  if (!facts) return std::unexpected(std::move(facts.error()));
  if (!facts->resizable) return Json(nullptr);
  if (facts->maximized) {
    if (auto done = (*queries)->set_maximized(*label, false); !done) {
      return std::unexpected(std::move(done.error()));
    }
  } else if (facts->maximizable) {
    if (auto done = (*queries)->set_maximized(*label, true); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  return Json(nullptr);
}

// The queries run on the event loop (they read GTK state), so they are synchronous. The two
// mobile-platform queries are granted operations without a handler, answered by name elsewhere.
constexpr NativeCommand kWindowOperations[] = {
    {"window.list", list_windows},
    {"window.scale_factor", window_fact<scale_factor_of>},
    {"window.inner_position", window_fact<inner_position_of, WindowDetail::kPlacement>},
    {"window.outer_position", window_fact<outer_position_of, WindowDetail::kPlacement>},
    {"window.inner_size", window_fact<inner_size_of>},
    {"window.outer_size", window_fact<outer_size_of, WindowDetail::kPlacement>},
    {"window.is_fullscreen", window_fact<flag_of<&WindowFacts::fullscreen>>},
    {"window.is_minimized", window_fact<flag_of<&WindowFacts::minimized>>},
    {"window.is_maximized", window_fact<flag_of<&WindowFacts::maximized>>},
    {"window.is_focused", window_fact<flag_of<&WindowFacts::focused>>},
    {"window.is_decorated", window_fact<flag_of<&WindowFacts::decorated>>},
    {"window.is_resizable", window_fact<flag_of<&WindowFacts::resizable>>},
    {"window.is_maximizable", window_fact<flag_of<&WindowFacts::maximizable>>},
    {"window.is_minimizable", window_fact<flag_of<&WindowFacts::minimizable>>},
    {"window.is_closable", window_fact<flag_of<&WindowFacts::closable>>},
    {"window.is_visible", window_fact<flag_of<&WindowFacts::visible>>},
    {"window.is_enabled", window_fact<flag_of<&WindowFacts::enabled>>},
    {"window.title", window_fact<title_of>},
    {"window.current_monitor", current_monitor},
    {"window.primary_monitor", primary_monitor},
    {"window.monitor_from_point", monitor_from_point},
    {"window.all_monitors", all_monitors},
    {"window.cursor_position", cursor_position},
    {"window.theme", window_fact<theme_of>},
    {"window.is_always_on_top", window_fact<flag_of<&WindowFacts::always_on_top>>},
    {"window.drag_region_toggle_maximize", drag_region_toggle_maximize},
};

}  // namespace

std::span<const NativeCommand> window_module_operations() { return kWindowOperations; }

}  // namespace quillet::page_interface
