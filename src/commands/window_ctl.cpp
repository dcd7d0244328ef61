#include "src/commands/window_ctl.hpp"

#include <array>
#include <optional>
#include <string_view>

#include "platform/bridge/window_control.hpp"
#include "src/commands/window_size.hpp"
#include "src/dispatch/arguments.hpp"

namespace quillet {
namespace {

// A step whose failure is not answered is a preparation or a follow-up of the operation's main
// step: its failure is dropped and the row goes on.
struct Step {
  WindowStep step;
  bool answered;
};

struct Operation {
  std::string_view op;
  std::array<Step, 4> steps;
  std::size_t count;
};

// Compared byte for byte; rows run in the order written. Only "size" leaves full screen and
// unmaximizes, so that the window manager does not restore the old geometry over the new size.
constexpr Operation kOperations[] = {
    {"size",
     {{{WindowStep::leave_fullscreen, false},
       {WindowStep::unmaximize, false},
       {WindowStep::resize, true},
       {WindowStep::center, false}}},
     4},
    {"close", {{{WindowStep::close, true}}}, 1},
    {"front", {{{WindowStep::show, false}, {WindowStep::focus, true}}}, 2},
    {"framed", {{{WindowStep::decorate, true}}}, 1},
    {"frameless", {{{WindowStep::undecorate, true}}}, 1},
    {"maximize", {{{WindowStep::maximize, true}}}, 1},
    {"fullscreen", {{{WindowStep::fullscreen, true}}}, 1},
};

const Operation* find_operation(std::string_view op) {
  for (const Operation& row : kOperations) {
    if (row.op == op) return &row;
  }
  return nullptr;
}

constexpr std::string_view kNoShell = "kelbo_window_ctl: no window shell";
constexpr std::string_view kNoRunTime = "the asynchronous run time is not available";

}  // namespace

runtime::Task<Reply> window_ctl(CommandCall& call) {
  auto window = calling_window(call);
  if (!window) co_return std::unexpected(std::move(window.error()));
  auto op = read_argument<std::string>(call, "op");
  if (!op) co_return std::unexpected(std::move(op.error()));
  auto width = read_argument<std::optional<double>>(call, "width");
  if (!width) co_return std::unexpected(std::move(width.error()));
  auto height = read_argument<std::optional<double>>(call, "height");
  if (!height) co_return std::unexpected(std::move(height.error()));

  const Operation* row = find_operation(*op);
  if (row == nullptr) co_return std::unexpected("kelbo_window_ctl: unknown op");
  WindowControl* control = call.app->window_control();
  if (control == nullptr) co_return std::unexpected(std::string(kNoShell));

  // Each step waits for the event loop's answer, so the row runs as a blocking job and leaves
  // the workers free meanwhile.
  auto job = [control, row, label = (*window)->label(),
              size = clamp_size(*width, *height, kResizeLimits)]() -> Reply {
    for (std::size_t i = 0; i < row->count; ++i) {
      const Step& step = row->steps[i];
      auto done = control->apply(label, step.step, size);
      if (!done && step.answered) return std::unexpected(std::move(done.error()));
    }
    return nullptr;
  };
  auto ran = co_await call.app->runtime().blocking(job);
  if (!ran) co_return std::unexpected(std::string(kNoRunTime));
  co_return std::move(*ran);
}

}  // namespace quillet
