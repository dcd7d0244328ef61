// Page event listeners per web view, and the delivery of events to them. An event reaches a page
// as the arguments of a function call, so no name or payload is ever part of a script's source.
#include "platform/shell/page_events.hpp"

#include <algorithm>

#include "platform/shell/native.hpp"

namespace quillet::shell {
namespace {

// Runs in the page's top frame with `name`, `payload` (JSON text) and `ids` (JSON text of the
// listener ids) as its arguments; the global page API defines the receiver.
constexpr char kDeliverBody[] =
    "var deliver = window.__KELBO_SHELL_EVENTS__;"
    "if (typeof deliver === 'function') deliver(name, payload, ids);";

// A new document starts without listeners; the old document's are gone with it.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& pages = static_cast<Shell*>(data)->event_listeners().pages;
  if (auto page = pages.find(view); page != pages.end()) page->second.listeners.clear();
}

void on_web_view_destroyed(GtkWidget* view, gpointer data) {
  static_cast<Shell*>(data)->event_listeners().pages.erase(view);
}

struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

std::expected<std::uint64_t, std::string> add_listener(Shell& shell, std::string_view label,
                                                       std::string event,
                                                       std::optional<std::string> target) {
  const auto window = shell.find_window(label);
  WebKitWebView* view = window ? native_web_view(*window) : nullptr;
  if (view == nullptr) return std::unexpected("window not found");
  auto& listeners = shell.event_listeners();
  auto [page, added] = listeners.pages.try_emplace(view);
  if (added) {
    page->second.label = std::string(label);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &shell);
    g_signal_connect(view, "destroy", G_CALLBACK(on_web_view_destroyed), &shell);
  }
  const std::uint64_t id = listeners.next_id++;
  page->second.listeners.push_back({id, std::move(event), std::move(target)});
  return id;
}

void remove_listener(Shell& shell, std::string_view label, std::string_view event,
                     std::uint64_t id) {
  for (auto& [view, page] : shell.event_listeners().pages) {
    if (page.label != label) continue;
    std::erase_if(page.listeners, [&](const Shell::EventListeners::Listener& listener) {
      return listener.id == id && listener.event == event;
    });
  }
}

bool hears(const Shell::EventListeners::Listener& listener, std::string_view page_label,
           std::string_view event, std::optional<std::string_view> target) {
  if (listener.event != event) return false;
  if (!target) return true;
  return listener.target ? *listener.target == *target : page_label == *target;
}

class ShellPageEvents final : public PageEvents {
 public:
  explicit ShellPageEvents(Shell& shell) : shell_(shell) {}

  std::expected<std::uint64_t, std::string> listen(std::string_view page_label, std::string event,
                                                   std::optional<std::string> target) override {
    auto added = shell_.post_and_wait([&] {
      return add_listener(shell_, page_label, std::move(event), std::move(target));
    });
    if (!added) return std::unexpected("the event loop has ended");
    return std::move(*added);
  }

  void unlisten(std::string_view page_label, std::string_view event, std::uint64_t id) override {
    shell_.post_and_wait([&] { remove_listener(shell_, page_label, event, id); });
  }

  std::expected<void, std::string> emit(std::string_view event, std::string_view payload_json,
                                        std::optional<std::string_view> target) override {
    if (!shell_.post_and_wait([&] { shell_.emit_event(event, payload_json, target); })) {
      return std::unexpected("the event loop has ended");
    }
    return {};
  }

 private:
  Shell& shell_;
};

}  // namespace

void Shell::emit_event(std::string_view event, std::string_view payload_json,
                       std::optional<std::string_view> target) {
  // A GVariant string must be UTF-8; the page module's payloads always are (JSON it wrote).
  if (!g_utf8_validate(payload_json.data(), static_cast<gssize>(payload_json.size()), nullptr)) {
    return;
  }
  GVariantPtr payload;  // made once, for the first page that listens, and shared by all
  for (auto& [key, page] : event_listeners_->pages) {
    Json ids = Json::array();
    for (const auto& listener : page.listeners) {
      if (hears(listener, page.label, event, target)) ids.push_back(listener.id);
    }
    if (ids.empty()) continue;
    if (!payload) {
      payload.reset(g_variant_ref_sink(g_variant_new_take_string(
          g_strndup(payload_json.data(), static_cast<gsize>(payload_json.size())))));
    }
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    const std::string name(event);
    g_variant_builder_add(&arguments, "{sv}", "name", g_variant_new_string(name.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "payload", payload.get());
    g_variant_builder_add(&arguments, "{sv}", "ids", g_variant_new_string(ids.dump().c_str()));
    auto* view = static_cast<WebKitWebView*>(const_cast<void*>(key));
    webkit_web_view_call_async_javascript_function(view, kDeliverBody, -1,
                                                   g_variant_builder_end(&arguments), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
  }
}

std::unique_ptr<PageEvents> make_page_events(Shell& shell) {
  return std::make_unique<ShellPageEvents>(shell);
}

std::size_t listener_count(Shell& shell, std::string_view label) {
  std::size_t count = 0;
  for (const auto& [view, page] : shell.event_listeners().pages) {
    if (page.label == label) count += page.listeners.size();
  }
  return count;
}

}  // namespace quillet::shell
