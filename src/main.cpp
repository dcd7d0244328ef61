// The program's entry: command line, web-engine defaults, start address and title, the
// application context built on its own thread, then the shell's event loop for good.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "manifest/app_context.hpp"
#include "platform/http/http_client.hpp"
#include "platform/os/process.hpp"
#include "platform/shell/fatal_stop.hpp"
#include "platform/shell/shell.hpp"
#include "quillet/build_settings.hpp"
#include "src/command_line.hpp"
#include "src/dispatch/route.hpp"
#include "src/setup_shell.hpp"
#include "src/shell_app.hpp"
#include "src/signin/signin_switch.hpp"
#include "src/signin/signin_switches.hpp"
#include "src/start_address.hpp"
#include "src/web_engine_env.hpp"
#include "src/window_title.hpp"

namespace {

using quillet::shell::fatal_stop;

// The context is built on a thread of its own with a fixed stack, so its construction does not
// depend on the main thread's stack limit, which the user's shell sets.
constexpr std::size_t kStartupStackSize = 8 * 1024 * 1024;

std::unique_ptr<quillet::manifest::AppContext> build_context_on_startup_thread() {
  struct Work {
    quillet::manifest::EmbeddedAssets assets;
    std::unique_ptr<quillet::manifest::AppContext> context;
  };
  Work work{quillet::manifest::embedded_assets(), nullptr};

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int error = pthread_attr_setstacksize(&attributes, kStartupStackSize);
  pthread_t thread{};
  if (error == 0) {
    error = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
          auto* work = static_cast<Work*>(data);
          work->context = std::make_unique<quillet::manifest::AppContext>(
              quillet::manifest::build_app_context(std::move(work->assets)));
          return nullptr;
        },
        &work);
  }
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    fatal_stop("unable to create thread with 8MiB stack",
               quillet::os::io_error_text(std::error_code(error, std::system_category())));
  }
  pthread_join(thread, nullptr);
  return std::move(work.context);
}

}  // namespace

int main(int argc, char** argv) {
  const quillet::CommandLine args = quillet::read_command_line(argc, argv);
  // Both sign out and the start-up sign-in talk to the web service; the trust store is read
  // meanwhile, while the vault is asked and the web engine starts.
  if (quillet::has_switch(args, quillet::signin::kSignoutSwitch) ||
      quillet::signin::shared_signin_enabled()) {
    quillet::http::preload_trust_store();
  }
  // The sign-in switches come first: they need no display, web engine or window.
  if (const auto code = quillet::signin::answer_signin_switch(args)) {
    std::fflush(nullptr);
    std::_Exit(*code);
  }

  if (auto defaults = quillet::set_web_engine_defaults(); !defaults) fatal_stop(defaults.error());

  quillet::SetupArgs setup_args{
      .title = quillet::window_title_for_ui_language(),
      .start_address = quillet::choose_start_address(quillet::settings::kPanelAddress, args),
  };

  std::shared_ptr<const quillet::manifest::AppContext> context = build_context_on_startup_thread();
  auto app = std::make_shared<quillet::ShellApp>();
  // Without its threads no command could ever be answered: the shell cannot run.
  if (auto started = app->runtime().started(); !started) {
    fatal_stop("error while running kelbo desktop shell",
               quillet::os::io_error_text(started.error()));
  }

  quillet::shell::AppSettings settings{
      .identifier = context->configuration.identifier,
      .global_scripts = {context->global_scripts.begin(), context->global_scripts.end()},
      .assets =
          [context](std::string_view path) {
            return quillet::manifest::find_local_asset(
                path, [&](std::string_view key) { return context->assets->get(key); });
          },
      .icon = {context->default_window_icon.rgba,
               static_cast<int>(context->default_window_icon.width),
               static_cast<int>(context->default_window_icon.height)},
      .on_command =
          [context, app](quillet::CommandCall call) {
            call.app = app;
            quillet::route_page_command(*context, std::move(call));
          },
      .on_document_ended = [app](const std::string& label) { app->resources()->drop_owner(label); },
  };

  auto shell = quillet::shell::Shell::create(std::move(settings));
  if (!shell) fatal_stop("error while running kelbo desktop shell", shell.error());

  const int code = (*shell)->run([&](quillet::shell::Shell& running) {
    return quillet::setup_shell(running, *context, *app, std::move(setup_args));
  });
  app->stop_signout_watch();
  // The process ends with the loop. Nothing is torn down one by one: the run time's threads may
  // still be in a command, and the static objects they use must not be destroyed under them.
  std::fflush(nullptr);
  std::_Exit(code);
}
