// The cost of one own command on the native side, per call: classification and admission,
// then the dispatcher's lookup and the command's body (kelbo_app_ready, whose body asks for
// the page's address and compares it), with the program's own capability. The web view and
// the reply channel are the cheapest stand-ins, so what is measured is the shell's own work.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>

#include "manifest/app_context.hpp"
#include "quillet/build_settings.hpp"
#include "src/dispatch/command_table.hpp"
#include "src/dispatch/dispatcher.hpp"
#include "src/dispatch/route.hpp"

namespace {

using namespace quillet;

const manifest::AppContext& context() {
  static const manifest::AppContext built =
      manifest::build_app_context(manifest::embedded_assets());
  return built;
}

std::string panel_page() {
  return "https://" + std::string(settings::kPanelHost) + "/app/quillet?standalone=1";
}

class PanelView final : public CallingWebView {
 public:
  const std::string& label() const override { return label_; }
  std::expected<void, std::string> show_window() override { return {}; }

 private:
  std::string label_ = "main";
};

class DiscardReply final : public ReplyChannel {
 public:
  void ok(Json value) override { benchmark::DoNotOptimize(value); }
  void error(std::string text) override { benchmark::DoNotOptimize(text); }
};

CommandCall make_call(const std::shared_ptr<CallingWebView>& view, const std::string& page,
                      const char* name) {
  CommandCall call;
  call.name = name;
  call.args = Json::object();
  call.caller = view;
  call.caller_document_url = page;
  call.reply = std::make_unique<DiscardReply>();
  return call;
}

// The whole native path of kelbo_app_ready, call set-up included, for a page that calls again
// from the address it already called from.
void BM_AdmitAndDispatchAppReady(benchmark::State& state) {
  const auto view = std::make_shared<PanelView>();
  const std::string page = panel_page();
  for (auto _ : state) route_page_command(context(), make_call(view, page, "kelbo_app_ready"));
}
BENCHMARK(BM_AdmitAndDispatchAppReady);

// The same, with the sending document's address changing on every call, so that each call
// classifies its caller afresh: the cost of the first call from a newly committed page.
void BM_AdmitAndDispatchAppReadyNewAddress(benchmark::State& state) {
  const auto view = std::make_shared<PanelView>();
  const std::string pages[] = {panel_page(), panel_page() + "&again=1"};
  std::size_t next = 0;
  for (auto _ : state) {
    route_page_command(context(), make_call(view, pages[next], "kelbo_app_ready"));
    next ^= 1;
  }
}
BENCHMARK(BM_AdmitAndDispatchAppReadyNewAddress);

// An admitted name that the dispatcher does not answer.
void BM_AdmitAndNotFound(benchmark::State& state) {
  const auto view = std::make_shared<PanelView>();
  const std::string page = panel_page();
  for (auto _ : state) route_page_command(context(), make_call(view, page, "tavi_devtools"));
}
BENCHMARK(BM_AdmitAndNotFound);

// The dispatcher alone, after admission.
void BM_DispatchAppReady(benchmark::State& state) {
  const auto view = std::make_shared<PanelView>();
  const std::string page = panel_page();
  for (auto _ : state) dispatch_native_command(make_call(view, page, "kelbo_app_ready"));
}
BENCHMARK(BM_DispatchAppReady);

// The lookup by length and bytes.
void BM_FindCommand(benchmark::State& state) {
  std::string names[] = {"kelbo_app_ready", "kelbo_open_app_window", "kelbo_gate_opem", "tts_stop"};
  for (auto _ : state) {
    for (std::string& name : names) {
      benchmark::DoNotOptimize(name);
      benchmark::DoNotOptimize(find_native_command(name));
    }
  }
}
BENCHMARK(BM_FindCommand);

}  // namespace

BENCHMARK_MAIN();
