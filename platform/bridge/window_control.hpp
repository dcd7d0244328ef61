// The window operations that the page's window commands ask of the shell, in plain C++ types.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quillet {

// One operation on an open window. Each is carried out on the event loop; the answer is the
// shell's display text of what went wrong.
enum class WindowStep {
  leave_fullscreen,  // ends once the window manager has confirmed it (bounded)
  unmaximize,        // ends once the window manager has confirmed it (bounded)
  resize,            // inner size, logical pixels; the window's minimum size wins
  center,            // on the work area of the window's monitor
  show,              // shows and deiconifies
  focus,             // raises it and gives it the input focus
  decorate,          // frame and title bar on
  undecorate,
  maximize,
  fullscreen,
  close,
};

struct WindowSize {
  int width = 0;
  int height = 0;
};

// A secondary window with its own web view.
struct WindowBuild {
  std::string label;
  std::string address;  // loaded at once
  std::string title;
  WindowSize inner_size;
  std::string init_script;  // the one initialization script, top frame only
};

using WindowOutcome = std::expected<void, std::string>;

// Every method blocks its caller until the event loop has answered, so it is called from the run
// time's threads (a blocking job), never from the event loop's own thread.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  // `size` is read only by WindowStep::resize.
  virtual WindowOutcome apply(std::string_view label, WindowStep step, WindowSize size = {}) = 0;
  virtual bool is_open(std::string_view label) = 0;
  // Builds the window, shown; fails when the label is taken meanwhile.
  virtual WindowOutcome build(WindowBuild window) = 0;
};

}  // namespace quillet
