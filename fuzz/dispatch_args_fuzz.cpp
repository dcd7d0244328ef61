// Fuzz target: whatever a page sends as a command's arguments (any JSON text, or raw bytes) is
// read into an answer, a value or an error text, and every native command answers it exactly
// once. The input's first byte picks the command and whether the rest is a bytes payload.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "src/dispatch/arguments.hpp"
#include "src/dispatch/command_table.hpp"
#include "src/dispatch/dispatcher.hpp"

namespace {

using quillet::CommandCall;
using quillet::Json;

class PanelPage final : public quillet::CallingWebView {
 public:
  const std::string& label() const override { return label_; }
  std::expected<void, std::string> show_window() override { return {}; }

 private:
  std::string label_ = "main";
};

class CountingReply final : public quillet::ReplyChannel {
 public:
  explicit CountingReply(int& count) : count_(count) {}
  void ok(Json) override { ++count_; }
  void error(std::string text) override {
    if (text.empty()) {
      std::fprintf(stderr, "an empty error text\n");
      std::abort();
    }
    ++count_;
  }

 private:
  int& count_;
};

// kelbo_open_app_window must not start real programs here: its program cannot be found.
class NoProgramApp final : public quillet::AppHandle {
 public:
  quillet::runtime::Runtime& runtime() override { std::abort(); }
  std::expected<std::string, std::error_code> program_path() const override {
    return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  }
};

template <class T>
void read_every_way(const CommandCall& call, std::string_view key) {
  auto required = quillet::read_argument<T>(call, key);
  if (!required && required.error().empty()) std::abort();
  auto optional = quillet::read_argument<std::optional<T>>(call, key);
  if (!optional && optional.error().empty()) std::abort();
}

}  // namespace

// No program can be found: the speech commands then answer without starting one, so a run
// neither speaks nor leaves processes behind.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("PATH", "/nonexistent", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  CommandCall call;
  const auto commands = quillet::native_commands();
  call.name = std::string(commands[(selector >> 1) % commands.size()].name);
  if (selector & 1) {
    call.args = quillet::BytesPayload{{data + 1, data + size}};
  } else {
    Json parsed = Json::parse(rest, nullptr, /*allow_exceptions=*/false);
    // What the bridge does with a message whose arguments do not parse: the call carries none.
    call.args = parsed.is_discarded() ? Json() : std::move(parsed);
  }

  for (std::string_view key : {"url", "text", "rate", "total", "lang", ""}) {
    read_every_way<std::string>(call, key);
    read_every_way<float>(call, key);
    read_every_way<double>(call, key);
    read_every_way<std::uint64_t>(call, key);
  }

  int replies = 0;
  call.caller = std::make_shared<PanelPage>();
  call.caller_document_url = "https://quillet.kelbo.example/app/quillet";
  call.app = std::make_shared<NoProgramApp>();
  call.reply = std::make_unique<CountingReply>(replies);
  const quillet::NativeCommand* command = quillet::find_native_command(call.name);
  if (command == nullptr || command->sync == nullptr) return 0;
  if (!quillet::dispatch_native_command(std::move(call)) || replies != 1) {
    std::fprintf(stderr, "%d replies\n", replies);
    std::abort();
  }
  return 0;
}
