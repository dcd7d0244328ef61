#include "src/dispatch/open_app_window.hpp"

#include <array>

#include "platform/os/process.hpp"
#include "src/dispatch/arguments.hpp"
#include "src/dispatch/panel_address.hpp"
#include "url/url.hpp"

namespace quillet {

Reply open_app_window(CommandCall& call) {
  auto address = read_argument<std::string>(call, "url");
  if (!address) return std::unexpected(std::move(address.error()));
  if (panel_address() == nullptr) return std::unexpected("kelbo_open_app_window: no panel address");
  auto parsed = url::parse(*address);
  if (!parsed) return std::unexpected("bad address");
  if (parsed->scheme != "https" || parsed->host_text() != panel_host()) {
    return std::unexpected("foreign host refused");
  }
  auto program = call.app ? call.app->program_path() : AppHandle::default_program_path();
  if (!program) return std::unexpected(os::io_error_text(program.error()));
  // The serialization, not the page's text: the new copy sees a canonical address (lower-case
  // host, no default port, "/" for an empty path) as its one argument.
  const std::array<std::string, 1> args{url::serialize(*parsed)};
  if (auto started = os::spawn_detached(*program, args); !started) {
    return std::unexpected(os::io_error_text(started.error()));
  }
  return nullptr;
}

}  // namespace quillet
