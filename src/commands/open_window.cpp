#include "src/commands/open_window.hpp"

#include "platform/bridge/window_control.hpp"
#include "scripts/scripts.hpp"
#include "src/commands/window_size.hpp"
#include "src/dispatch/arguments.hpp"
#include "src/dispatch/panel_address.hpp"
#include "src/init_script.hpp"
#include "url/url.hpp"

namespace quillet {
namespace {

constexpr std::size_t kMaxLabelLength = 48;
constexpr std::string_view kNoShell = "kelbo_open_window: no window shell";
constexpr std::string_view kNoRunTime = "the asynchronous run time is not available";

constexpr bool is_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

std::string sanitize_window_label(const std::optional<std::string>& requested) {
  std::string label;
  // Byte by byte is character by character here: every byte of a character outside ASCII is
  // 0x80 or above, so none of them is kept.
  for (const char c : requested.value_or(std::string(kDefaultWindowLabel))) {
    if (label.size() == kMaxLabelLength) break;
    if (is_label_char(c)) label.push_back(c);
  }
  if (label.empty()) return std::string(kDefaultWindowLabel);
  return label;
}

std::string default_window_title(const std::optional<std::string>& requested) {
  return requested.value_or(std::string(kDefaultWindowTitle));
}

runtime::Task<Reply> open_window(CommandCall& call) {
  auto address = read_argument<std::string>(call, "url");
  if (!address) co_return std::unexpected(std::move(address.error()));
  auto width = read_argument<std::optional<double>>(call, "width");
  if (!width) co_return std::unexpected(std::move(width.error()));
  auto height = read_argument<std::optional<double>>(call, "height");
  if (!height) co_return std::unexpected(std::move(height.error()));
  auto requested_label = read_argument<std::optional<std::string>>(call, "label");
  if (!requested_label) co_return std::unexpected(std::move(requested_label.error()));
  auto requested_title = read_argument<std::optional<std::string>>(call, "title");
  if (!requested_title) co_return std::unexpected(std::move(requested_title.error()));

  const url::Url* panel = panel_address();
  if (panel == nullptr) co_return std::unexpected("kelbo_open_window: no panel address");
  auto parsed = url::parse(*address);
  if (!parsed) co_return std::unexpected("kelbo_open_window: bad address");
  // Scheme and host only: the port, credentials, path, query and fragment are the page's.
  if (parsed->scheme != "https" || !parsed->host || parsed->host_text() != panel_host()) {
    co_return std::unexpected("kelbo_open_window: foreign host refused");
  }

  WindowControl* control = call.app->window_control();
  if (control == nullptr) co_return std::unexpected(std::string(kNoShell));

  WindowBuild build{
      .label = sanitize_window_label(*requested_label),
      .address = url::serialize(*parsed),
      .title = default_window_title(*requested_title),
      .inner_size = clamp_size(*width, *height, kNewWindowLimits),
      // A secondary window is told the built-in panel address, never its own address or the
      // main window's start address, and gets no boot language.
      .init_script = compose_init_script(init_script_prelude(url::serialize(*panel), std::nullopt),
                                         desktop_bridge_script()),
  };
  auto job = [control, build = std::move(build)]() mutable -> Reply {
    if (control->is_open(build.label)) {
      // The open window keeps its page: nothing of this call is applied to it.
      (void)control->apply(build.label, WindowStep::show);
      (void)control->apply(build.label, WindowStep::focus);
      return nullptr;
    }
    const std::string label = build.label;
    if (auto built = control->build(std::move(build)); !built) {
      return std::unexpected(std::move(built.error()));
    }
    (void)control->apply(label, WindowStep::focus);
    return nullptr;
  };
  auto ran = co_await call.app->runtime().blocking(job);
  if (!ran) co_return std::unexpected(std::string(kNoRunTime));
  co_return std::move(*ran);
}

}  // namespace quillet
