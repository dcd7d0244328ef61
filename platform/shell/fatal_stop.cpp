#include "platform/shell/fatal_stop.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quillet::shell {
namespace {

// write(2) rather than stdio: the buffers of stdio may be in any state when this runs, and the
// line must be out before abort().
void write_all(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void fatal_stop(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  write_all(line);
  std::abort();
}

void fatal_stop(std::string_view message, std::string_view detail) {
  std::string line(message);
  line += ": ";
  line += detail;
  fatal_stop(line);
}

}  // namespace quillet::shell
