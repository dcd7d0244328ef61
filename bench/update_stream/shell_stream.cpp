// The program streaming an installer from its panel page: the shell layer, its page scripts and
// invoke bridge, admission, the dispatcher and the updater's begin and chunk commands with their
// progress events, wired as the program wires them (ShellApp), in the main window on a page of
// the panel host given as text. It prints one JSON line with the page's time.
//
//   update_stream_shell [CHUNKS] [CHUNK_BYTES]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/update_stream/stream_page.hpp"
#include "manifest/app_context.hpp"
#include "platform/shell/native.hpp"
#include "platform/shell/shell.hpp"
#include "quillet/build_settings.hpp"
#include "src/dispatch/route.hpp"
#include "src/shell_app.hpp"

int main(int argc, char** argv) {
  const int chunks = argc > 1 ? std::atoi(argv[1]) : 64;
  const int chunk_bytes = argc > 2 ? std::atoi(argv[2]) : 1 << 20;
  auto context = std::make_shared<const quillet::manifest::AppContext>(
      quillet::manifest::build_app_context(quillet::manifest::embedded_assets()));
  auto app = std::make_shared<quillet::ShellApp>();
  std::string summary = "null";
  quillet::shell::Shell* shell_ptr = nullptr;

  quillet::shell::AppSettings settings{
      .identifier = context->configuration.identifier + ".bench",
      .global_scripts = {context->global_scripts.begin(), context->global_scripts.end()},
      .on_command =
          [&](quillet::CommandCall call) {
            if (call.name == "tavi_devtools") {
              if (auto* args = std::get_if<quillet::Json>(&call.args)) {
                summary = (*args)["summary"].get<std::string>();
              }
              shell_ptr->request_exit(0);
            }
            call.app = app;
            quillet::route_page_command(*context, std::move(call));
          },
  };
  auto shell = quillet::shell::Shell::create(std::move(settings));
  if (!shell) {
    std::fprintf(stderr, "%s\n", shell.error().c_str());
    return 1;
  }
  shell_ptr = shell->get();
  const std::string page = quillet::bench::stream_page(chunks, chunk_bytes, /*shell=*/true);
  const std::string address(quillet::settings::kPanelAddress);
  const int code =
      (*shell)->run([&](quillet::shell::Shell& running) -> std::expected<void, std::string> {
        app->attach_shell(running);
        app->register_update_slot();
        auto window = running.create_window({.label = "main", .title = "bench"});
        if (!window) return std::unexpected(window.error());
        webkit_web_view_load_html(quillet::shell::native_web_view(**window), page.c_str(),
                                  address.c_str());
        g_timeout_add_seconds(
            240,
            [](gpointer s) -> gboolean {
              static_cast<quillet::shell::Shell*>(s)->request_exit(2);
              return G_SOURCE_REMOVE;
            },
            &running);
        return {};
      });
  std::printf("{\"shell\":%s}\n", summary.c_str());
  std::fflush(stdout);
  std::_Exit(code);
}
