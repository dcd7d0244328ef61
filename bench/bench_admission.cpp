// The cost of command admission per call, with the program's own capability.
#include <benchmark/benchmark.h>

#include "manifest/admission.hpp"
#include "manifest/app_context.hpp"
#include "quillet/build_settings.hpp"

namespace {

using namespace quillet::manifest;

const AppContext& context() {
  static const AppContext built = build_app_context(embedded_assets());
  return built;
}

std::string panel_page() {
  return "https://" + std::string(quillet::settings::kPanelHost) + "/app/quillet?standalone=1";
}

// The panel page in the main window: four grants tested, two of them admit.
void BM_AdmitPanelPage(benchmark::State& state) {
  const ResolvedCapability& capability = context().permissions.capability;
  const CallerOrigin caller = classify_caller_origin(panel_page());
  for (auto _ : state) {
    auto admitted = admit_command(capability, "kelbo_app_ready", "main", "main", caller);
    benchmark::DoNotOptimize(admitted);
  }
}
BENCHMARK(BM_AdmitPanelPage);

// The same call with the page address classified each time, as the shell does per message.
void BM_ClassifyAndAdmitPanelPage(benchmark::State& state) {
  const ResolvedCapability& capability = context().permissions.capability;
  const std::string page = panel_page();
  for (auto _ : state) {
    auto admitted =
        admit_command(capability, "kelbo_app_ready", "main", "main", classify_caller_origin(page));
    benchmark::DoNotOptimize(admitted);
  }
}
BENCHMARK(BM_ClassifyAndAdmitPanelPage);

// A refusal by window label after the origin tests.
void BM_RefuseUnlistedWindow(benchmark::State& state) {
  const ResolvedCapability& capability = context().permissions.capability;
  const CallerOrigin caller = classify_caller_origin(panel_page());
  for (auto _ : state) {
    auto admitted = admit_command(capability, "tts_speak", "kelbo-game", "kelbo-game", caller);
    benchmark::DoNotOptimize(admitted);
  }
}
BENCHMARK(BM_RefuseUnlistedWindow);

// A name that is not in the table: one lookup, nothing else.
void BM_RefuseUnknownCommand(benchmark::State& state) {
  const ResolvedCapability& capability = context().permissions.capability;
  const CallerOrigin caller = classify_caller_origin(panel_page());
  for (auto _ : state) {
    auto admitted = admit_command(capability, "KELBO_APP_READY", "main", "main", caller);
    benchmark::DoNotOptimize(admitted);
  }
}
BENCHMARK(BM_RefuseUnknownCommand);

// Building the whole manifest, as start-up does once.
void BM_BuildAppContext(benchmark::State& state) {
  for (auto _ : state) {
    AppContext built = build_app_context(embedded_assets());
    benchmark::DoNotOptimize(built);
  }
}
BENCHMARK(BM_BuildAppContext)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
