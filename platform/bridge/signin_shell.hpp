// What the shared sign-in asks of the running shell: dropping this application's browsing data
// and loading an address afterwards, a sign of life of a window, and the main window's focus.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace quillet {

class SigninShell {
 public:
  // Clearing is asynchronous in the web engine; a load asked for before it has finished could
  // still send the old cookies, so the load waits for the clear, but never longer than this.
  static constexpr std::chrono::milliseconds kClearWait{1000};

  virtual ~SigninShell() = default;

  // Clears all browsing data (cookies, storage, caches) of the shell's web-site data manager,
  // then loads `address` in the window labelled `label` once the clear has finished or
  // kClearWait has passed (an empty `address` loads nothing). Returns at once, from any
  // thread; the work is a message to the event loop, dropped when the window or the loop is
  // gone by then.
  virtual void clear_browsing_data_then_load(std::string label, std::string address) = 0;

  // Whether the window `label` and its web view still exist and answer. Waits for the event
  // loop (runs at once on it); false once the loop has ended.
  virtual bool window_answers(std::string_view label) = 0;

  // Runs `handler` on the event loop each time the window `label` becomes the active window.
  // The registration is a message to the event loop; nothing happens when the window is gone.
  virtual void on_window_activated(std::string label, std::function<void()> handler) = 0;
};

}  // namespace quillet
