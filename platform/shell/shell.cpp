#include "platform/shell/shell.hpp"

#include <cstdlib>

#include "platform/os/random.hpp"
#include "platform/shell/fatal_stop.hpp"
#include "platform/shell/native.hpp"
#include "platform/shell/page_events.hpp"

namespace quillet::shell {

std::expected<std::unique_ptr<Shell>, std::string> Shell::create(AppSettings settings) {
  // Under Wayland a window can neither place nor focus itself, so X11 (XWayland there) comes
  // first, unless the user chose a back-end. Set for GDK only, not in the environment that
  // started programs inherit.
  if (std::getenv("GDK_BACKEND") == nullptr) gdk_set_allowed_backends("x11,*");
  // The program reads its command line itself; GTK gets none of it.
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
  const auto key = os::random_key128();
  if (!key) return std::unexpected("no invocation key: " + key.error().message());
  // The key goes only into the invoke bridge's own script world, never into a page script.
  std::unique_ptr<Shell> shell(new Shell(std::move(settings), os::to_hex(*key)));
  auto engine = make_engine(*shell);
  if (!engine) return std::unexpected(engine.error());
  shell->engine_ = std::move(*engine);
  return shell;
}

Shell::Shell(AppSettings settings, std::string invocation_key)
    : settings_(std::move(settings)),
      invocation_key_(std::move(invocation_key)),
      loop_thread_(std::this_thread::get_id()),
      event_listeners_(std::make_unique<EventListeners>()),
      loop_(g_main_loop_new(nullptr, FALSE)) {}

Shell::~Shell() {
  {
    std::lock_guard lock(posted_mutex_);
    loop_ended_ = true;
  }
  windows_.clear();
  g_main_loop_unref(static_cast<GMainLoop*>(loop_));
}

int Shell::run(std::function<std::expected<void, std::string>(Shell&)> setup) {
  auto* loop = static_cast<GMainLoop*>(loop_);
  struct Setup {
    Shell* shell;
    std::function<std::expected<void, std::string>(Shell&)> hook;
  };
  // The hook runs from the loop, before anything else the loop dispatches.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* setup = static_cast<Setup*>(data);
        if (auto done = setup->hook(*setup->shell); !done) {
          fatal_stop("Failed to setup app: " + done.error());
        }
        return G_SOURCE_REMOVE;
      },
      new Setup{this, std::move(setup)}, [](gpointer data) { delete static_cast<Setup*>(data); });
  g_main_loop_run(loop);

  std::deque<std::move_only_function<void()>> dropped;
  {
    std::lock_guard lock(posted_mutex_);
    loop_ended_ = true;
    dropped.swap(posted_);
  }
  return exit_code_;
}

void Shell::post(std::move_only_function<void()> task) {
  {
    std::lock_guard lock(posted_mutex_);
    if (loop_ended_) return;  // `task` is destroyed unrun, outside the lock
    posted_.push_back(std::move(task));
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, &Shell::run_posted, this, nullptr);
}

int Shell::run_posted(void* data) {
  auto* shell = static_cast<Shell*>(data);
  std::move_only_function<void()> task;
  {
    std::lock_guard lock(shell->posted_mutex_);
    if (shell->posted_.empty()) return G_SOURCE_REMOVE;
    task = std::move(shell->posted_.front());
    shell->posted_.pop_front();
  }
  task();
  return G_SOURCE_REMOVE;
}

void Shell::request_exit(int code) {
  post([this, code] {
    exit_code_ = code;
    g_main_loop_quit(static_cast<GMainLoop*>(loop_));
  });
}

std::shared_ptr<Window> Shell::find_window(std::string_view label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::vector<std::string> Shell::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

void Shell::forget_window(const std::string& label) {
  windows_.erase(label);
  if (windows_.empty()) g_main_loop_quit(static_cast<GMainLoop*>(loop_));
}

}  // namespace quillet::shell
