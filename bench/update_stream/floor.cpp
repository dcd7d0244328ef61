// The floor of streaming an installer from a page: a minimal WebKitGTK program whose page sends
// the same chunk messages as the program's page API, to a bare script message handler that
// finds the base64 text, decodes it with OpenSSL, appends it to a file (opened and closed for
// each chunk) and answers the byte count. It prints one JSON line with the page's time.
//
//   update_stream_floor [CHUNKS] [CHUNK_BYTES]
#include <fcntl.h>
#include <gtk/gtk.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bench/update_stream/stream_page.hpp"

namespace {

struct Run {
  std::string path;
  std::vector<unsigned char> buffer;
  unsigned long long received = 0;
  std::string result;
};

gboolean on_chunk(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                  gpointer data) {
  auto* run = static_cast<Run*>(data);
  char* text = jsc_value_to_string(value);
  std::string_view message(text);
  constexpr std::string_view kData = "\"data\":\"";
  const auto at = message.find(kData);
  if (at != std::string_view::npos) {
    const auto start = at + kData.size();
    const auto stop = message.find('"', start);
    std::string_view base64 = message.substr(start, stop - start);
    run->buffer.resize(base64.size() / 4 * 3 + 3);
    int length = EVP_DecodeBlock(run->buffer.data(),
                                 reinterpret_cast<const unsigned char*>(base64.data()),
                                 static_cast<int>(base64.size()));
    for (std::size_t i = base64.size(); i > 0 && base64[i - 1] == '='; --i) --length;
    const int fd = ::open(run->path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (length > 0 && fd >= 0 && ::write(fd, run->buffer.data(), length) == length) {
      run->received += static_cast<unsigned long long>(length);
    }
    if (fd >= 0) ::close(fd);
  }
  g_free(text);
  JSCValue* answer =
      jsc_value_new_number(jsc_value_get_context(value), static_cast<double>(run->received));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

void on_done(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  static_cast<Run*>(data)->result = text;
  g_free(text);
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  const int chunks = argc > 1 ? std::atoi(argv[1]) : 64;
  const int chunk_bytes = argc > 2 ? std::atoi(argv[2]) : 1 << 20;
  Run run;
  const char* tmp = std::getenv("TMPDIR");
  run.path = std::string(tmp != nullptr ? tmp : "/tmp") + "/update-stream-floor.bin";
  ::unlink(run.path.c_str());

  gtk_init(nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "done");
  g_signal_connect(content, "script-message-with-reply-received::floor", G_CALLBACK(on_chunk),
                   &run);
  g_signal_connect(content, "script-message-received::done", G_CALLBACK(on_done), &run);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_widget_show_all(window);

  const std::string page = quillet::bench::stream_page(chunks, chunk_bytes, /*shell=*/false);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "https://floor.invalid/");
  g_timeout_add_seconds(
      240,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  ::unlink(run.path.c_str());
  std::printf("{\"floor\":%s,\"written\":%llu}\n", run.result.empty() ? "null" : run.result.c_str(),
              run.received);
  return run.result.empty() ? 1 : 0;
}
