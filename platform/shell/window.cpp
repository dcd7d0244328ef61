// Labelled windows, one web view each, with their page scripts.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/shell/native.hpp"

namespace quillet::shell {
namespace {

void add_top_frame_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void set_icon(GtkWindow* window, const IconPixels& icon) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
    return;
  }
  // The pixels are constant data of the program: referred to in place, never freed.
  auto pixbuf =
      adopt(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                     icon.height, icon.width * 4, nullptr, nullptr));
  gtk_window_set_icon(window, pixbuf.get());
}

// The committed address follows the document, not the load: WebKit's "uri" switches to a new
// address as soon as a load starts, while the old document still runs and can still send.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* parts = static_cast<Window::Parts*>(data);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      parts->provisional_load = true;
      break;
    case WEBKIT_LOAD_COMMITTED:
      parts->provisional_load = false;
      // A stand-in page for a failed load commits the failing address but is no caller.
      parts->calls_refused = parts->stand_in_commit_pending;
      parts->stand_in_commit_pending = false;
      parts->committed_url = webkit_web_view_get_uri(view);
      if (const auto& ended = parts->shell->settings().on_document_ended) ended(parts->label);
      break;
    case WEBKIT_LOAD_FINISHED:
      parts->provisional_load = false;
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
  }
}

// Outside any load a change of "uri" is a same-document navigation (history API, fragment): the
// live document's address changed. While a load runs it may be the address being loaded, so it
// is left for the commit; a same-document change during a load keeps the origin anyway.
void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* parts = static_cast<Window::Parts*>(data);
  if (parts->provisional_load || webkit_web_view_is_loading(view)) return;
  if (const char* uri = webkit_web_view_get_uri(view); uri != nullptr) parts->committed_url = uri;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* parts = static_cast<Window::Parts*>(data);
  // GTK destroys the web view after this handler; its signals must not reach freed parts.
  g_signal_handlers_disconnect_by_data(parts->web_view, parts);
  parts->window = nullptr;
  parts->web_view = nullptr;
  parts->committed_url.reset();
  const std::string label = parts->label;
  if (const auto& ended = parts->shell->settings().on_document_ended) ended(label);
  parts->shell->forget_window(label);  // may destroy this Window and its parts
}

}  // namespace

Window::Window(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

Window::~Window() {
  if (parts_->window != nullptr) {
    g_signal_handlers_disconnect_by_data(parts_->window, parts_.get());
    g_signal_handlers_disconnect_by_data(parts_->web_view, parts_.get());
    gtk_widget_destroy(GTK_WIDGET(parts_->window));
  }
}

const std::string& Window::label() const { return parts_->label; }
bool Window::alive() const { return parts_->window != nullptr; }
std::optional<std::string> Window::committed_url() const { return parts_->committed_url; }

void Window::show() {
  if (parts_->window == nullptr) return;
  gtk_widget_show_all(GTK_WIDGET(parts_->window));
  gtk_window_present(parts_->window);
}

void Window::close() {
  if (parts_->window == nullptr) return;
  // A window that was never shown gets no close request from GTK: it is destroyed directly.
  if (gtk_widget_get_realized(GTK_WIDGET(parts_->window))) {
    gtk_window_close(parts_->window);
  } else {
    gtk_widget_destroy(GTK_WIDGET(parts_->window));
  }
}

void Window::refuse_calls_until_next_commit() { parts_->calls_refused = true; }
bool Window::calls_refused() const { return parts_->calls_refused; }

void Window::load(std::string_view address) {
  if (parts_->web_view == nullptr) return;
  const std::string text(address);
  // WebKit changes "uri" inside this call, before it reports the load as started.
  parts_->provisional_load = true;
  parts_->stand_in_commit_pending = false;  // this load replaces a stand-in not yet committed
  webkit_web_view_load_uri(parts_->web_view, text.c_str());
}

std::expected<std::shared_ptr<Window>, std::string> Shell::create_window(WindowOptions options) {
  if (options.label.empty()) return std::unexpected("a window needs a label");
  if (windows_.contains(options.label)) {
    return std::unexpected("a window with label `" + options.label + "` already exists");
  }
  auto parts = std::make_unique<Window::Parts>();
  parts->shell = this;
  parts->label = options.label;
  parts->content = adopt(webkit_user_content_manager_new());

  // The global page scripts first, so the page API exists when the creator's scripts run.
  for (const auto& script : settings_.global_scripts) {
    add_top_frame_script(parts->content.get(), script);
  }
  for (const auto& script : options.init_scripts) {
    add_top_frame_script(parts->content.get(), script);
  }

  const auto related = options.share_process_with.empty()
                           ? nullptr
                           : find_window(options.share_process_with);
  if (related && related->alive()) {
    // Same web context and web process as the related view; only its own manager's scripts
    // and message handlers reach the new view's pages.
    parts->web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view",
                                                   native_web_view(*related),
                                                   "user-content-manager", parts->content.get(),
                                                   nullptr));
  } else {
    parts->web_view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine_->context.get(),
                                     "user-content-manager", parts->content.get(), nullptr));
  }
  gtk_widget_set_name(GTK_WIDGET(parts->web_view), options.label.c_str());
  parts->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_widget_set_name(GTK_WIDGET(parts->window), options.label.c_str());
  // The label as the window role, so the window manager and the tests can tell windows apart.
  gtk_window_set_role(parts->window, options.label.c_str());
  gtk_window_set_title(parts->window, options.title.c_str());
  gtk_window_set_default_size(parts->window, options.inner_width, options.inner_height);
  if (options.min_inner_size) {
    // The web view's size request is the window's minimum inner size.
    gtk_widget_set_size_request(GTK_WIDGET(parts->web_view), options.min_inner_size->first,
                                options.min_inner_size->second);
  }
  set_icon(parts->window, settings_.icon);
  gtk_container_add(GTK_CONTAINER(parts->window), GTK_WIDGET(parts->web_view));
  if (options.maximized) gtk_window_maximize(parts->window);

  Window::Parts* raw = parts.get();
  g_signal_connect(parts->web_view, "load-changed", G_CALLBACK(on_load_changed), raw);
  g_signal_connect(parts->web_view, "notify::uri", G_CALLBACK(on_uri_changed), raw);
  g_signal_connect(parts->window, "destroy", G_CALLBACK(on_destroy), raw);

  auto window = std::make_shared<Window>(std::move(parts));
  windows_.emplace(options.label, window);
  connect_invoke_bridge(*this, window);

  if (!options.address.empty()) window->load(options.address);
  if (options.visible) window->show();
  return window;
}

}  // namespace quillet::shell
