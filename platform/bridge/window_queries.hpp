// What the page interface's window module reads of the shell's windows, monitors and pointer,
// in plain C++ types. Positions and sizes are physical pixels: GDK's logical pixels times the
// scale factor. Implemented over GTK in platform/shell/window_queries.cpp; the methods may be
// called from any thread (the implementation asks the event loop).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct PhysicalPosition {
  int x = 0;
  int y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct MonitorFacts {
  std::optional<std::string> name{};  // the monitor's model, where the display reports one
  double scale_factor = 1;
  PhysicalPosition position{};
  PhysicalSize size{};
  PhysicalPosition work_area_position{};
  PhysicalSize work_area_size{};
  bool primary = false;
};

enum class WindowTheme { kLight, kDark };

// One window as it is at the moment of the question.
struct WindowFacts {
  std::string title{};
  double scale_factor = 1;
  PhysicalPosition inner_position{};  // the client area, on the screen
  PhysicalPosition outer_position{};  // the frame's top left corner
  PhysicalSize inner_size{};
  PhysicalSize outer_size{};
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = false;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = false;
  bool closable = false;
  bool visible = false;
  bool enabled = false;
  bool always_on_top = false;
  WindowTheme theme = WindowTheme::kLight;
  std::optional<MonitorFacts> monitor{};  // the monitor that holds most of the window
};

// How much of a window a question reads: its state (GTK's own record, answered at once), or its
// place on the screen too (the origin, the frame and the monitor, each a trip to the X server).
enum class WindowDetail { kState, kPlacement };

class WindowQueries {
 public:
  virtual ~WindowQueries() = default;
  // The labels of every open window, in byte order.
  virtual std::vector<std::string> labels() = 0;
  // The window labelled `label`; the error is the shell's display text for a missing window.
  // With kState, the positions, the outer size and the monitor are left at their defaults.
  virtual std::expected<WindowFacts, std::string> window(std::string_view label,
                                                         WindowDetail detail) = 0;
  // Every monitor of the display, in the display's order.
  virtual std::vector<MonitorFacts> monitors() = 0;
  // The pointer's position on the screen; nullopt when the display has no pointer.
  virtual std::optional<PhysicalPosition> cursor_position() = 0;
  // Maximizes or restores the window labelled `label`.
  virtual std::expected<void, std::string> set_maximized(std::string_view label,
                                                         bool maximized) = 0;
};

}  // namespace quillet
