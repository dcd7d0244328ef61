// The web-view shell: GTK's event loop, labelled windows with one web view each, the page
// scripts, the embedded pages at app://localhost/ and the invoke bridge. The logic above it sees
// plain C++ only; platform/shell/native.hpp gives the GTK and WebKit objects to the few callers
// that need them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/bridge/command_call.hpp"

namespace quillet::shell {

// A page of the application's own store, served at app://localhost/<path>.
using AssetLookup = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view path)>;

// Receives every page command that carries this run's invocation key, on the event-loop thread.
using CommandHandler = std::function<void(CommandCall)>;

// Rows top to bottom, 4 bytes a pixel; referred to in place, so the pixels must outlive the shell.
struct IconPixels {
  std::span<const std::uint8_t> rgba{};
  int width = 0;
  int height = 0;
};

// What the shell is told of the application before its loop runs.
struct AppSettings {
  std::string identifier{};                   // names the browsing-data folder
  std::vector<std::string> global_scripts{};  // in order, into every top frame
  AssetLookup assets{};
  IconPixels icon{};
  CommandHandler on_command{};
  // Called with a web view's label when the document live in it ends: a new document committed,
  // or the web view was destroyed. Event-loop thread.
  std::function<void(const std::string& label)> on_document_ended{};
};

// A window's settings; what is not given keeps the shell's defaults. Drops on a web view always
// reach the page (HTML drag and drop): the shell has no native drop handler of its own.
struct WindowOptions {
  std::string label{};
  std::string address{};  // loaded at once; "" loads nothing
  std::string title{};
  int inner_width = 800;
  int inner_height = 600;
  std::optional<std::pair<int, int>> min_inner_size{};
  bool maximized = false;
  bool visible = true;
  // The creator's initialization scripts, for the top frame at document start, after the
  // global page scripts (the shell's page API).
  std::vector<std::string> init_scripts{};
  // The label of a window whose web process the new web view shares (a related view) while
  // that window is open; the new view keeps its own content manager, scripts and label.
  std::string share_process_with{};
};

class Shell;

// A main-frame navigation of a window that failed, with the status number the Windows web
// engine gives the same failure (its COREWEBVIEW2_WEB_ERROR_STATUS), so that a page built from
// it reads the same on both systems. 14 is a cancellation; a main document answered with an
// HTTP status of 400 or more is a failure with status 0.
struct LoadFailure {
  std::string failing_uri;
  int web_error_status = 0;
};
// Gives the HTML of a stand-in page to show in place of the engine's own error page, or nullopt
// to leave the failure to the engine.
using LoadFailureHandler = std::function<std::optional<std::string>(const LoadFailure&)>;

// What post_and_wait gives for a task of result R: R itself, or std::monostate for void.
template <class F>
using PostedResult = std::conditional_t<std::is_void_v<std::invoke_result_t<F&>>, std::monostate,
                                        std::invoke_result_t<F&>>;

// One window and its web view, both bearing the label. Owned by the event loop: every method
// runs on the event-loop thread.
class Window {
 public:
  struct Parts;
  explicit Window(std::unique_ptr<Parts> parts);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const;
  // False once the window is destroyed; the other methods then do nothing.
  bool alive() const;
  // The address of the document that is live in the top frame: set when a load commits (and on
  // same-document navigations), never while a load is only provisional.
  std::optional<std::string> committed_url() const;
  void show();
  void close();
  void load(std::string_view address);
  // The live document is the shell's own stand-in for a page that failed to load (the offline
  // page) and calls nothing: its messages are judged as from no address until the next commit.
  void refuse_calls_until_next_commit();
  bool calls_refused() const;
  // From now on every failed navigation of the top frame goes to `handler`. A stand-in page it
  // gives commits the failing address, so it is marked as no caller until the next commit.
  void on_load_failure(LoadFailureHandler handler);

  Parts& parts() { return *parts_; }

 private:
  std::unique_ptr<Parts> parts_;
};

class Shell {
 public:
  // Initializes GTK (it reads no command line) and the web engine's shared context. Call once,
  // on the thread that will run the loop. Fails when there is no display.
  static std::expected<std::unique_ptr<Shell>, std::string> create(AppSettings settings);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Runs `setup` once on the loop before any window exists, then the loop until an exit request
  // or the closing of the last window; gives the requested exit code (0 by default). A failed
  // setup is a fatal stop "Failed to setup app: " with its error.
  int run(std::function<std::expected<void, std::string>(Shell&)> setup);

  // Runs `task` on the event loop, later, from any thread. Dropped once the loop has ended.
  void post(std::move_only_function<void()> task);

  // Runs `task` on the event loop and waits for its result; runs it at once when called on the
  // loop's thread. Nothing when the loop ended before the task could run.
  template <class F>
  std::optional<PostedResult<F>> post_and_wait(F task);

  // Ends the loop with `code`, from any thread.
  void request_exit(int code);

  bool on_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

  // Sends the event `event` with `payload_json` (a JSON text) to the event listeners of the
  // pages of every window, or only of the window labelled `target`. Event-loop thread only.
  void emit_event(std::string_view event, std::string_view payload_json,
                  std::optional<std::string_view> target = std::nullopt);

  // Event-loop thread only.
  std::expected<std::shared_ptr<Window>, std::string> create_window(WindowOptions options);
  std::shared_ptr<Window> find_window(std::string_view label) const;
  // The labels of every window, in byte order.
  std::vector<std::string> window_labels() const;

  struct Engine;  // the web engine's shared objects (platform/shell/native.hpp)
  Engine& engine() { return *engine_; }
  struct EventListeners;  // the pages' event listeners (platform/shell/page_events.hpp)
  EventListeners& event_listeners() { return *event_listeners_; }
  // This run's invocation key, as the invoke bridge's relay carries it.
  const std::string& invocation_key() const { return invocation_key_; }
  const AppSettings& settings() const { return settings_; }

  // Called by a window when GTK destroys it.
  void forget_window(const std::string& label);

 private:
  Shell(AppSettings settings, std::string invocation_key);
  static int run_posted(void* shell);

  AppSettings settings_;
  std::unique_ptr<Engine> engine_;
  std::string invocation_key_;
  std::thread::id loop_thread_;
  std::map<std::string, std::shared_ptr<Window>, std::less<>> windows_;
  std::unique_ptr<EventListeners> event_listeners_;

  std::mutex posted_mutex_;
  std::deque<std::move_only_function<void()>> posted_;
  bool loop_ended_ = false;
  int exit_code_ = 0;
  void* loop_ = nullptr;  // GMainLoop*
};

template <class F>
std::optional<PostedResult<F>> Shell::post_and_wait(F task) {
  using R = std::invoke_result_t<F&>;
  using Stored = PostedResult<F>;
  if (on_loop_thread()) {
    if constexpr (std::is_void_v<R>) {
      task();
      return std::monostate{};
    } else {
      return task();
    }
  }
  struct State {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<Stored> result;
  };
  // The task's closure marks the state finished also when it is destroyed unrun (the loop ended),
  // so the wait below always ends.
  struct Closure {
    std::shared_ptr<State> state;
    F work;
    bool ran = false;
    void operator()() {
      std::optional<Stored> value;
      if constexpr (std::is_void_v<R>) {
        work();
        value.emplace();
      } else {
        value.emplace(work());
      }
      finish(std::move(value));
      ran = true;
    }
    void finish(std::optional<Stored> value) {
      std::lock_guard lock(state->mutex);
      state->result = std::move(value);
      state->finished = true;
      state->done.notify_all();
    }
    Closure(std::shared_ptr<State> s, F w) : state(std::move(s)), work(std::move(w)) {}
    Closure(Closure&& other) noexcept
        : state(std::move(other.state)), work(std::move(other.work)), ran(other.ran) {
      other.ran = true;
    }
    ~Closure() {
      if (!ran && state) finish(std::nullopt);
    }
  };
  auto state = std::make_shared<State>();
  post(Closure(state, std::move(task)));
  std::unique_lock lock(state->mutex);
  state->done.wait(lock, [&] { return state->finished; });
  return std::move(state->result);
}

}  // namespace quillet::shell
