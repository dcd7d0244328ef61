/*
 * Answers questions about windows, monitors and the pointer from GTK and GDK, and can maximize or
 * restore a window. Callers reach it through make_window_queries; every public method posts a
 * lambda to the shell's event loop and waits, so the toolkit is touched only there. Inside the
 * lambda a label is resolved to a live window, the helper functions copy its state into plain
 * structs, and those travel back to the caller. An empty answer means that the loop has ended.
 */
#include "platform/shell/window_queries.hpp"

#include <cctype>
#include <string_view>

#include "platform/shell/native.hpp"

namespace quillet::shell {
namespace {

constexpr std::string_view kWindowNotFound = "window not found";
constexpr std::string_view kLoopEnded = "the event loop has ended";

// GTK 3 measures in logical pixels with a whole-number scale, so a width of 1280 at scale 2
// becomes 2560.
int physical(int logical, int scale) { return logical * scale; }

MonitorFacts monitor_facts(GdkMonitor* monitor) {
  GdkRectangle geometry{};
  GdkRectangle work_area{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  MonitorFacts facts;
  // The model may be null, and then the name keeps its initial value.
  if (const char* model = gdk_monitor_get_model(monitor); model != nullptr) facts.name = model;
  facts.scale_factor = scale;
  facts.position = {physical(geometry.x, scale), physical(geometry.y, scale)};
  facts.size = {physical(geometry.width, scale), physical(geometry.height, scale)};
  facts.work_area_position = {physical(work_area.x, scale), physical(work_area.y, scale)};
  facts.work_area_size = {physical(work_area.width, scale), physical(work_area.height, scale)};
  facts.primary = gdk_monitor_is_primary(monitor);
  return facts;
}

bool ends_with_dark(std::string_view name) {
  constexpr std::string_view kDark = "dark";
  // The name must be longer than the suffix, since the character before it is read below. Plain
  // "dark" is therefore no match.
  if (name.size() <= kDark.size()) return false;
  const std::string_view tail = name.substr(name.size() - kDark.size());
  const char before = name[name.size() - kDark.size() - 1];
  for (std::size_t i = 0; i < kDark.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != kDark[i]) return false;
  }
  // The separator keeps words that merely end in the same letters out: "Adwaita-Dark" matches,
  // "Solardark" does not.
  return before == '-' || before == ':' || before == '_';
}

// GTK 3 has no colour-scheme setting of its own: a dark variant is asked for by the setting, or
// is the theme itself ("Adwaita-dark", "Adwaita:dark").
WindowTheme theme_of(GtkWidget* widget) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme_name, nullptr);
  // g_object_get hands over a copy of the string, which this pointer frees on return.
  const GCharPtr name(theme_name);
  if (prefer_dark || (name && ends_with_dark(name.get()))) return WindowTheme::kDark;
  return WindowTheme::kLight;
}

// Must run on the event loop. How much is filled in depends on whether the window has a GdkWindow
// yet and on the detail asked for.
WindowFacts window_facts(GtkWindow* window, WindowDetail detail) {
  GtkWidget* widget = GTK_WIDGET(window);
  const int scale = gtk_widget_get_scale_factor(widget);
  WindowFacts facts;
  // An untitled window gives null, which is reported as an empty title.
  facts.title = gtk_window_get_title(window) ? gtk_window_get_title(window) : "";
  facts.scale_factor = scale;
  facts.maximized = gtk_window_is_maximized(window);
  facts.focused = gtk_window_is_active(window);
  facts.decorated = gtk_window_get_decorated(window);
  facts.resizable = gtk_window_get_resizable(window);
  // GTK offers maximizing exactly for the windows the user can resize.
  facts.maximizable = facts.resizable;
  facts.minimizable = gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_NORMAL;
  facts.closable = gtk_window_get_deletable(window);
  facts.visible = gtk_widget_get_visible(widget);
  facts.enabled = gtk_widget_get_sensitive(widget);
  facts.theme = theme_of(widget);

  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (gdk == nullptr) {
    // Never shown: GTK's own idea of where and how large it will be.
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    // Without a GdkWindow there is no frame to measure, so inner and outer are the same. The state
    // flags and the monitor keep their initial values, whatever the detail.
    facts.inner_position = facts.outer_position = {physical(x, scale), physical(y, scale)};
    facts.inner_size = facts.outer_size = {physical(width, scale), physical(height, scale)};
    return facts;
  }
  facts.inner_size = {physical(gdk_window_get_width(gdk), scale),
                      physical(gdk_window_get_height(gdk), scale)};
  const GdkWindowState state = gdk_window_get_state(gdk);
  // The state is a bit mask, so several of these can hold at once, such as minimized and always on
  // top.
  facts.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  facts.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  facts.always_on_top = (state & GDK_WINDOW_STATE_ABOVE) != 0;
  // With kState the inner size is filled in, but both positions, the outer size and the monitor
  // are left as they started.
  if (detail == WindowDetail::kState) return facts;

  int x = 0, y = 0;
  // The origin is the client area's corner in root coordinates: (100, 130) at scale 2 is reported
  // as (200, 260).
  gdk_window_get_origin(gdk, &x, &y);
  facts.inner_position = {physical(x, scale), physical(y, scale)};
  // The frame extents include the window manager's frame.
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  facts.outer_position = {physical(frame.x, scale), physical(frame.y, scale)};
  facts.outer_size = {physical(frame.width, scale), physical(frame.height, scale)};
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
      monitor != nullptr) {
    facts.monitor = monitor_facts(monitor);
  }
  return facts;
}

// The lambdas capture arguments and locals by reference, which relies on post_and_wait not
// returning while one may still run.
class GtkWindowQueries final : public WindowQueries {
 public:
  explicit GtkWindowQueries(Shell& shell) : shell_(shell) {}

  std::vector<std::string> labels() override {
    auto answer = shell_.post_and_wait([this] { return shell_.window_labels(); });
    return answer ? std::move(*answer) : std::vector<std::string>{};
  }

  std::expected<WindowFacts, std::string> window(std::string_view label,
                                                 WindowDetail detail) override {
    // Two layers of failure: the inner one says that the label has no live window, the outer one
    // that the lambda gave no answer at all.
    auto answer = shell_.post_and_wait([&]() -> std::expected<WindowFacts, std::string> {
      GtkWindow* window = find(label);
      if (window == nullptr) return std::unexpected(std::string(kWindowNotFound));
      return window_facts(window, detail);
    });
    if (!answer) return std::unexpected(std::string(kLoopEnded));
    return std::move(*answer);
  }

  std::vector<MonitorFacts> monitors() override {
    auto answer = shell_.post_and_wait([] {
      std::vector<MonitorFacts> all;
      GdkDisplay* display = gdk_display_get_default();
      // Without a display the list is empty, the same answer as after the loop's end.
      if (display == nullptr) return all;
      const int count = gdk_display_get_n_monitors(display);
      for (int i = 0; i < count; ++i) {
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i); monitor != nullptr) {
          all.push_back(monitor_facts(monitor));
        }
      }
      return all;
    });
    return answer ? std::move(*answer) : std::vector<MonitorFacts>{};
  }

  std::optional<PhysicalPosition> cursor_position() override {
    auto answer = shell_.post_and_wait([]() -> std::optional<PhysicalPosition> {
      GdkDisplay* display = gdk_display_get_default();
      // Each step needs the one before it, so a missing display, seat or pointer all end in the
      // single null check below.
      GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
      GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
      if (pointer == nullptr) return std::nullopt;
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
      // The scale is that of the monitor under the pointer: (500, 300) on a monitor of scale 2
      // gives (1000, 600). With no monitor the coordinates pass unscaled.
      const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
      return PhysicalPosition{physical(x, scale), physical(y, scale)};
    });
    return answer ? *answer : std::nullopt;
  }

  std::expected<void, std::string> set_maximized(std::string_view label, bool maximized) override {
    // GTK only passes the wish on to the window manager, so success means that it was asked, not
    // that the window has already changed.
    auto answer = shell_.post_and_wait([&]() -> std::expected<void, std::string> {
      GtkWindow* window = find(label);
      if (window == nullptr) return std::unexpected(std::string(kWindowNotFound));
      if (maximized) {
        gtk_window_maximize(window);
      } else {
        gtk_window_unmaximize(window);
      }
      return {};
    });
    if (!answer) return std::unexpected(std::string(kLoopEnded));
    return *answer;
  }

 private:
  // Call it only from a posted lambda and use the pointer within that same lambda: once control
  // returns to the loop, the window may be closed. A label that is unknown and a window no longer
  // alive both give null.
  GtkWindow* find(std::string_view label) const {
    const auto window = shell_.find_window(label);
    return window && window->alive() ? native_window(*window) : nullptr;
  }

  Shell& shell_;
};

}  // namespace

// The result keeps a reference to the shell, which must outlive it.
std::unique_ptr<WindowQueries> make_window_queries(Shell& shell) {
  return std::make_unique<GtkWindowQueries>(shell);
}

}  // namespace quillet::shell
