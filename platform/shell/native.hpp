// The GTK and WebKit objects behind the shell's windows, for the few callers that need them
// (the offline page hooks a web view's failed loads). Event-loop thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/shell/gobject_ptr.hpp"
#include "platform/shell/shell.hpp"

namespace quillet::shell {

struct Shell::Engine {
  GObjectPtr<WebKitWebsiteDataManager> data_manager;
  GObjectPtr<WebKitWebContext> context;
};

struct Window::Parts {
  Shell* shell = nullptr;
  std::string label;
  // Owned by GTK as a toplevel; both are nullptr once the window is destroyed.
  GtkWindow* window = nullptr;
  WebKitWebView* web_view = nullptr;
  GObjectPtr<WebKitUserContentManager> content;
  std::optional<std::string> committed_url;
  bool provisional_load = false;
  bool calls_refused = false;
  // The next commit is the stand-in page's own: its mark outlives that commit.
  bool stand_in_commit_pending = false;
  LoadFailureHandler load_failure;
  int redirects_in_load = 0;
};

inline GtkWindow* native_window(Window& window) { return window.parts().window; }
inline WebKitWebView* native_web_view(Window& window) { return window.parts().web_view; }

// The web engine's shared context: browsing data in <XDG data>/<identifier> and
// <XDG cache>/<identifier>, persistent cookies, the app scheme registered.
std::expected<std::unique_ptr<Shell::Engine>, std::string> make_engine(Shell& shell);

// Serves app://localhost/ from the application's store.
void register_app_scheme(WebKitWebContext* context, Shell& shell);

// The script world of the invoke bridge's handler and relay: no page script or frame runs there.
inline constexpr char kBridgeWorld[] = "kelbo-shell";

// The Windows engine's web error status for a failed load: `error` from WebKit's load-failed,
// or only `tls_errors` from load-failed-with-tls-errors.
int web_error_status(const GError* error, std::optional<GTlsCertificateFlags> tls_errors);

// Connects the invoke bridge to a window's content manager.
void connect_invoke_bridge(Shell& shell, const std::shared_ptr<Window>& window);

}  // namespace quillet::shell
