// Window operations for the page's window commands. The caller is a blocking job of the run
// time: it posts each operation to the event loop and waits for the loop's answer, with a bound
// for the operations that wait for the window manager.
#include "platform/shell/window_control.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/shell/native.hpp"

namespace quillet::shell {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kNoWindow = "window not found";
constexpr std::string_view kLoopEnded = "the event loop has ended";
// How long a step waits for the window manager to confirm a change of state or size. The
// manager answers within milliseconds; without one (or with one that refuses) the step goes on.
constexpr guint kManagerWaitMs = 1500;
// The loop always answers a wait within its own bound; this one only covers a loop that ends.
constexpr auto kAnswerBound = 10s;

// One answer, given on the loop and awaited on the job's thread.
class Answer {
 public:
  void give(WindowOutcome outcome) {
    std::lock_guard lock(mutex_);
    if (outcome_) return;
    outcome_ = std::move(outcome);
    given_.notify_all();
  }
  WindowOutcome wait() {
    std::unique_lock lock(mutex_);
    if (!given_.wait_for(lock, kAnswerBound, [&] { return outcome_.has_value(); })) {
      return std::unexpected(std::string(kLoopEnded));
    }
    return *outcome_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable given_;
  std::optional<WindowOutcome> outcome_;
};

GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk == nullptr ? static_cast<GdkWindowState>(0) : gdk_window_get_state(gdk);
}

// Waits on the loop, never blocking it, until `done` holds for the window or the bound passes,
// then answers success either way: the manager's confirmation is what the next step needs, and
// a manager that never confirms must not fail the operation.
class ManagerWait {
 public:
  using Done = bool (*)(GtkWindow*, const ManagerWait&);

  static void start(GtkWindow* window, std::shared_ptr<Answer> answer, Done done,
                    WindowSize expected = {}) {
    auto* wait = new ManagerWait(window, std::move(answer), done, expected);
    if (done(window, *wait)) {
      wait->finish();
      return;
    }
    wait->state_handler_ =
        g_signal_connect(window, "window-state-event", G_CALLBACK(&ManagerWait::on_event), wait);
    wait->configure_handler_ =
        g_signal_connect(window, "configure-event", G_CALLBACK(&ManagerWait::on_event), wait);
    wait->destroy_handler_ =
        g_signal_connect(window, "destroy", G_CALLBACK(&ManagerWait::on_destroy), wait);
    wait->timeout_ = g_timeout_add(kManagerWaitMs, &ManagerWait::on_timeout, wait);
  }

  WindowSize expected() const { return expected_; }
  WindowSize configured() const { return configured_; }

 private:
  ManagerWait(GtkWindow* window, std::shared_ptr<Answer> answer, Done done, WindowSize expected)
      : window_(window), answer_(std::move(answer)), done_(done), expected_(expected) {}

  static gboolean on_event(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* wait = static_cast<ManagerWait*>(data);
    if (event->type == GDK_CONFIGURE) {
      wait->configured_ = {event->configure.width, event->configure.height};
    }
    // After GTK's own handler has seen the event, so the window's state is the new one.
    g_idle_add_full(G_PRIORITY_HIGH, &ManagerWait::check, wait, nullptr);
    wait->pending_checks_++;
    return FALSE;
  }
  static gboolean check(gpointer data) {
    auto* wait = static_cast<ManagerWait*>(data);
    wait->pending_checks_--;
    if (wait->finished_) {
      if (wait->pending_checks_ == 0) delete wait;
      return G_SOURCE_REMOVE;
    }
    if (wait->done_(wait->window_, *wait)) wait->finish();
    return G_SOURCE_REMOVE;
  }
  static void on_destroy(GtkWidget*, gpointer data) {
    static_cast<ManagerWait*>(data)->finish(std::unexpected(std::string(kNoWindow)));
  }
  static gboolean on_timeout(gpointer data) {
    auto* wait = static_cast<ManagerWait*>(data);
    wait->timeout_ = 0;
    wait->finish();
    return G_SOURCE_REMOVE;
  }

  void finish(WindowOutcome outcome = {}) {
    if (finished_) return;
    finished_ = true;
    if (state_handler_ != 0) {
      g_signal_handler_disconnect(window_, state_handler_);
      g_signal_handler_disconnect(window_, configure_handler_);
      g_signal_handler_disconnect(window_, destroy_handler_);
    }
    if (timeout_ != 0) g_source_remove(timeout_);
    answer_->give(std::move(outcome));
    if (pending_checks_ == 0) delete this;
  }

  GtkWindow* window_;
  std::shared_ptr<Answer> answer_;
  Done done_;
  WindowSize expected_;
  WindowSize configured_{-1, -1};
  gulong state_handler_ = 0;
  gulong configure_handler_ = 0;
  gulong destroy_handler_ = 0;
  guint timeout_ = 0;
  int pending_checks_ = 0;
  bool finished_ = false;
};

bool not_fullscreen(GtkWindow* window, const ManagerWait&) {
  return (state_of(window) & GDK_WINDOW_STATE_FULLSCREEN) == 0;
}
bool not_maximized(GtkWindow* window, const ManagerWait&) {
  return (state_of(window) & GDK_WINDOW_STATE_MAXIMIZED) == 0;
}
bool has_expected_size(GtkWindow* window, const ManagerWait& wait) {
  if (gtk_widget_get_window(GTK_WIDGET(window)) == nullptr) return true;  // nothing to wait for
  WindowSize got = wait.configured();
  // A window that already has the size gets no configure event for it.
  if (got.width < 0) gtk_window_get_size(window, &got.width, &got.height);
  return got.width == wait.expected().width && got.height == wait.expected().height;
}

guint32 server_time(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk != nullptr && GDK_IS_X11_WINDOW(gdk)) return gdk_x11_get_server_time(gdk);
#endif
  return GDK_CURRENT_TIME;
}

// The size GTK will give: the asked size, but never below the window's minimum (the web view's
// size request).
WindowSize size_with_minimum(GtkWindow* window, WindowSize asked) {
  GtkRequisition minimum{};
  gtk_widget_get_preferred_size(GTK_WIDGET(window), &minimum, nullptr);
  return {std::max(asked.width, minimum.width), std::max(asked.height, minimum.height)};
}

void center_on_work_area(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);  // placed when it is first shown
    return;
  }
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  // The frame's size, so that the whole window, title bar included, is centred.
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdk, &frame);
  gtk_window_move(window, area.x + (area.width - frame.width) / 2,
                  area.y + (area.height - frame.height) / 2);
}

// Starts `step` on the loop; answers through `answer` at once or after a wait.
void start_step(GtkWindow* window, WebKitWebView* web_view, WindowStep step, WindowSize size,
                const std::shared_ptr<Answer>& answer) {
  switch (step) {
    case WindowStep::leave_fullscreen:
      gtk_window_unfullscreen(window);
      return ManagerWait::start(window, answer, not_fullscreen);
    case WindowStep::unmaximize:
      gtk_window_unmaximize(window);
      return ManagerWait::start(window, answer, not_maximized);
    case WindowStep::resize: {
      const WindowSize expected = size_with_minimum(window, size);
      gtk_window_resize(window, size.width, size.height);
      return ManagerWait::start(window, answer, has_expected_size, expected);
    }
    case WindowStep::center:
      center_on_work_area(window);
      break;
    case WindowStep::show:
      gtk_widget_show_all(GTK_WIDGET(window));
      gtk_window_deiconify(window);
      break;
    case WindowStep::focus:
      gtk_widget_show_all(GTK_WIDGET(window));
      // The X server's time, not "now" (0): the window manager's focus-stealing rules let a
      // request with a current timestamp through.
      gtk_window_present_with_time(window, server_time(window));
      if (web_view != nullptr) gtk_widget_grab_focus(GTK_WIDGET(web_view));
      break;
    case WindowStep::decorate:
      gtk_window_set_decorated(window, TRUE);
      break;
    case WindowStep::undecorate:
      gtk_window_set_decorated(window, FALSE);
      break;
    case WindowStep::maximize:
      gtk_window_maximize(window);
      break;
    case WindowStep::fullscreen:
      gtk_window_fullscreen(window);
      break;
    case WindowStep::close:  // the caller closes it: it needs the Window itself
      break;
  }
  answer->give({});
}

class ShellWindowControl final : public WindowControl {
 public:
  ShellWindowControl(Shell& shell, std::string share_process_with)
      : shell_(shell), share_process_with_(std::move(share_process_with)) {}

  WindowOutcome apply(std::string_view label, WindowStep step, WindowSize size) override {
    auto answer = std::make_shared<Answer>();
    shell_.post([this, label = std::string(label), step, size, answer] {
      const auto window = shell_.find_window(label);
      if (!window || !window->alive()) return answer->give(std::unexpected(std::string(kNoWindow)));
      if (step == WindowStep::close) {
        window->close();
        return answer->give({});
      }
      start_step(native_window(*window), native_web_view(*window), step, size, answer);
    });
    return answer->wait();
  }

  bool is_open(std::string_view label) override {
    auto open = shell_.post_and_wait([this, label = std::string(label)] {
      const auto window = shell_.find_window(label);
      return window != nullptr && window->alive();
    });
    return open.value_or(false);
  }

  WindowOutcome build(WindowBuild build) override {
    auto built = shell_.post_and_wait([this, &build]() -> WindowOutcome {
      auto window = shell_.create_window({
          .label = std::move(build.label),
          .address = std::move(build.address),
          .title = std::move(build.title),
          .inner_width = build.inner_size.width,
          .inner_height = build.inner_size.height,
          .visible = true,
          .init_scripts = {std::move(build.init_script)},
          .share_process_with = share_process_with_,
      });
      if (!window) return std::unexpected(std::move(window.error()));
      return {};
    });
    if (!built) return std::unexpected(std::string(kLoopEnded));
    return std::move(*built);
  }

 private:
  Shell& shell_;
  std::string share_process_with_;
};

}  // namespace

std::unique_ptr<WindowControl> make_window_control(Shell& shell, std::string share_process_with) {
  return std::make_unique<ShellWindowControl>(shell, std::move(share_process_with));
}

}  // namespace quillet::shell
