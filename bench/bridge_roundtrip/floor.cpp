// The floor of the page-to-native round trip: a minimal WebKitGTK program whose page posts
// sequential bare script messages that the native side answers at once with null. It prints
// one JSON line: the per-call times as the page measured them and as the native side saw them
// (the interval between one message's arrival and the next is one whole round trip).
//
//   bridge_roundtrip_floor [CALLS]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  std::vector<Clock::time_point> arrivals;
  std::string page_result;
  int calls = 10000;
};

constexpr const char* kPage = R"(<!doctype html><html><body><script>
(async () => {
  const calls = %d;
  const floor = window.webkit.messageHandlers.floor;
  const times = new Float64Array(calls);
  for (let i = 0; i < 200; i++) await floor.postMessage("warm");
  for (let i = 0; i < calls; i++) {
    const t0 = performance.now();
    await floor.postMessage("x");
    times[i] = performance.now() - t0;
  }
  window.webkit.messageHandlers.done.postMessage(JSON.stringify(Array.from(times)));
})();
</script></body></html>)";

gboolean on_floor(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                  gpointer data) {
  auto* run = static_cast<Run*>(data);
  char* text = jsc_value_to_string(value);
  if (std::string(text) == "x") run->arrivals.push_back(Clock::now());
  g_free(text);
  JSCValue* answer = jsc_value_new_null(jsc_value_get_context(value));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

void on_done(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* run = static_cast<Run*>(data);
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  run->page_result = text;
  g_free(text);
  gtk_main_quit();
}

std::string quantiles_us(std::vector<double> us) {
  if (us.empty()) return "null";
  std::sort(us.begin(), us.end());
  auto at = [&](double q) { return us[std::min(us.size() - 1, std::size_t(q * us.size()))]; };
  char out[160];
  std::snprintf(out, sizeof out, R"({"n":%zu,"median_us":%.1f,"p99_us":%.1f,"mean_us":%.1f})",
                us.size(), at(0.5), at(0.99), [&] {
                  double s = 0;
                  for (double v : us) s += v;
                  return s / us.size();
                }());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Run run;
  if (argc > 1) run.calls = std::max(1, std::atoi(argv[1]));
  gtk_init(nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "done");
  g_signal_connect(content, "script-message-with-reply-received::floor", G_CALLBACK(on_floor),
                   &run);
  g_signal_connect(content, "script-message-received::done", G_CALLBACK(on_done), &run);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  // The size of the program's bench window, so both pages paint alike.
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_widget_show_all(window);

  std::vector<char> page(std::string(kPage).size() + 32);
  std::snprintf(page.data(), page.size(), kPage, run.calls);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.data(), "https://floor.invalid/");
  // Bounded: a page that never reports ends the run after two minutes.
  g_timeout_add_seconds(
      120,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();

  std::vector<double> native_us;
  for (std::size_t i = 1; i < run.arrivals.size(); ++i) {
    native_us.push_back(
        std::chrono::duration<double, std::micro>(run.arrivals[i] - run.arrivals[i - 1]).count());
  }
  std::vector<double> page_us;
  if (!run.page_result.empty()) {
    // A JSON array of milliseconds; small enough to split by hand.
    const char* p = run.page_result.c_str() + 1;
    while (*p && *p != ']') {
      char* end = nullptr;
      double ms = std::strtod(p, &end);
      if (end == p) break;
      page_us.push_back(ms * 1000.0);
      p = *end == ',' ? end + 1 : end;
    }
  }
  std::printf(R"({"floor":{"native":%s,"page":%s}})"
              "\n",
              quantiles_us(native_us).c_str(), quantiles_us(page_us).c_str());
  return run.page_result.empty() ? 1 : 0;
}
