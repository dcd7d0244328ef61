// The program's own round trip of a command (kelbo_app_ready unless named) from page script and back: the shell layer,
// its page scripts and invoke bridge, admission and the dispatcher, wired as the program wires
// them, in the main window on a page of the panel host. The page is given as text under the
// panel's address, so no network is involved. The native side stamps each call's arrival; the
// interval between one arrival and the next is one whole round trip, as in the floor program.
//
//   bridge_roundtrip_shell [CALLS] [COMMAND]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "manifest/app_context.hpp"
#include "platform/bridge/app_handle.hpp"
#include "platform/shell/native.hpp"
#include "platform/shell/shell.hpp"
#include "platform/shell/window_queries.hpp"
#include "quillet/build_settings.hpp"
#include "src/dispatch/route.hpp"

namespace {

using Clock = std::chrono::steady_clock;

class BenchApp final : public quillet::AppHandle {
 public:
  quillet::runtime::Runtime& runtime() override { return runtime_; }
  quillet::WindowQueries* window_queries() override { return queries.get(); }
  std::unique_ptr<quillet::WindowQueries> queries;

 private:
  quillet::runtime::Runtime runtime_{2, 2};
};

constexpr const char* kPage = R"(<!doctype html><html><body><script>
(async () => {
  const calls = %d;
  const core = window.__KELBO_SHELL__.core;
  let answers = 0, others = 0, first = "unset";
  const command = "%s";
  for (let i = 0; i < 200; i++) await core.invoke(command);
  for (let i = 0; i < calls; i++) {
    try {
      const v = await core.invoke(command);
      if (v !== undefined) answers++; else others++;
    } catch (e) { others++; if (first === "unset") first = String(e); }
  }
  // An admitted name the dispatcher does not answer marks the end.
  core.invoke("tavi_devtools", {answers, others, first}).catch(() => {});
})();
</script></body></html>)";

struct Run {
  std::vector<Clock::time_point> arrivals;
  quillet::Json summary;
};

}  // namespace

int main(int argc, char** argv) {
  int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  // A command name of letters, digits, "_" and "." only, as it goes into the page's script.
  const std::string command = argc > 2 ? argv[2] : "kelbo_app_ready";
  if (command.empty() || command.size() > 64 ||
      command.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_.") != std::string::npos) {
    std::fprintf(stderr, "unusable command name\n");
    return 1;
  }
  auto context = std::make_shared<const quillet::manifest::AppContext>(
      quillet::manifest::build_app_context(quillet::manifest::embedded_assets()));
  auto app = std::make_shared<BenchApp>();
  Run run;
  quillet::shell::Shell* shell_ptr = nullptr;

  quillet::shell::AppSettings settings{
      .identifier = context->configuration.identifier + ".bench",
      .global_scripts = {context->global_scripts.begin(), context->global_scripts.end()},
      .on_command =
          [&](quillet::CommandCall call) {
            if (call.name == command) {
              run.arrivals.push_back(Clock::now());
            } else if (call.name == "tavi_devtools") {
              if (auto* args = std::get_if<quillet::Json>(&call.args)) run.summary = *args;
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
  std::vector<char> page(std::string(kPage).size() + command.size() + 32);
  std::snprintf(page.data(), page.size(), kPage, calls, command.c_str());
  const std::string address(quillet::settings::kPanelAddress);

  const int code =
      (*shell)->run([&](quillet::shell::Shell& running) -> std::expected<void, std::string> {
        app->queries = quillet::shell::make_window_queries(running);
        auto window = running.create_window({.label = "main", .title = "bench"});
        if (!window) return std::unexpected(window.error());
        webkit_web_view_load_html(quillet::shell::native_web_view(**window), page.data(),
                                  address.c_str());
        // Bounded: a page that never finishes ends the run after two minutes.
        g_timeout_add_seconds(
            120,
            [](gpointer s) -> gboolean {
              static_cast<quillet::shell::Shell*>(s)->request_exit(2);
              return G_SOURCE_REMOVE;
            },
            &running);
        return {};
      });

  std::vector<double> us;
  // The first 200 are the warm-up.
  for (std::size_t i = 201; i < run.arrivals.size(); ++i) {
    us.push_back(
        std::chrono::duration<double, std::micro>(run.arrivals[i] - run.arrivals[i - 1]).count());
  }
  std::sort(us.begin(), us.end());
  auto at = [&](double q) {
    return us.empty() ? 0.0 : us[std::min(us.size() - 1, std::size_t(q * us.size()))];
  };
  double sum = 0;
  for (double v : us) sum += v;
  std::printf(
      R"({"shell":{"native":{"n":%zu,"median_us":%.1f,"p99_us":%.1f,"mean_us":%.1f},"page":%s}})"
      "\n",
      us.size(), at(0.5), at(0.99), us.empty() ? 0.0 : sum / us.size(), run.summary.dump().c_str());
  std::fflush(stdout);
  // As the program does: the process ends with the loop.
  std::_Exit(code);
}
