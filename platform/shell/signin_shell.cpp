#include "platform/shell/signin_shell.hpp"

#include <functional>
#include <string>

#include "platform/shell/native.hpp"

namespace quillet::shell {
namespace {

// One clear with the load that waits for it: whichever comes first, the clear's completion or
// the end of the wait, loads the address; the other finds the load done.
struct PendingLoad {
  Shell* shell;
  std::string label;
  std::string address;
  guint wait_source = 0;
  bool loaded = false;

  void load_once() {
    if (loaded) return;
    loaded = true;
    if (wait_source != 0) g_source_remove(wait_source);
    wait_source = 0;
    if (address.empty()) return;
    auto window = shell->find_window(label);
    if (window && window->alive()) window->load(address);
  }
};
using PendingRef = std::shared_ptr<PendingLoad>;

void on_cleared(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingRef> pending(static_cast<PendingRef*>(data));
  GError* error = nullptr;
  // A failed clear is ignored: the load goes ahead all the same.
  webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
  if (error != nullptr) g_error_free(error);
  (*pending)->load_once();
}

gboolean on_clear_wait_over(gpointer data) {
  auto& pending = *static_cast<PendingRef*>(data);
  pending->wait_source = 0;  // this source ends by returning G_SOURCE_REMOVE
  pending->load_once();
  return G_SOURCE_REMOVE;
}

void on_active_changed(GtkWindow* window, GParamSpec*, gpointer data) {
  if (gtk_window_is_active(window)) (*static_cast<std::function<void()>*>(data))();
}

class GtkSigninShell final : public SigninShell {
 public:
  explicit GtkSigninShell(Shell& shell) : shell_(shell) {}

  void clear_browsing_data_then_load(std::string label, std::string address) override {
    shell_.post([shell = &shell_, label = std::move(label), address = std::move(address)] {
      auto window = shell->find_window(label);
      if (!window || !window->alive()) return;
      auto pending = std::make_shared<PendingLoad>(PendingLoad{shell, label, address});
      pending->wait_source = g_timeout_add_full(
          G_PRIORITY_DEFAULT, static_cast<guint>(kClearWait.count()), &on_clear_wait_over,
          new PendingRef(pending), [](gpointer data) { delete static_cast<PendingRef*>(data); });
      webkit_website_data_manager_clear(shell->engine().data_manager.get(), WEBKIT_WEBSITE_DATA_ALL,
                                        0, nullptr, &on_cleared, new PendingRef(pending));
    });
  }

  bool window_answers(std::string_view label) override {
    auto answered = shell_.post_and_wait([shell = &shell_, label = std::string(label)] {
      auto window = shell->find_window(label);
      return window != nullptr && window->alive();
    });
    return answered.value_or(false);
  }

  void on_window_activated(std::string label, std::function<void()> handler) override {
    shell_.post([shell = &shell_, label = std::move(label), handler = std::move(handler)] {
      auto window = shell->find_window(label);
      if (!window || !window->alive()) return;
      g_signal_connect_data(
          native_window(*window), "notify::is-active", G_CALLBACK(on_active_changed),
          new std::function<void()>(handler),
          [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
          GConnectFlags{});
    });
  }

 private:
  Shell& shell_;
};

}  // namespace

std::unique_ptr<SigninShell> make_signin_shell(Shell& shell) {
  return std::make_unique<GtkSigninShell>(shell);
}

}  // namespace quillet::shell
