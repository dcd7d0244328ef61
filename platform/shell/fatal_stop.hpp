// Stops the process at once: the start-up failures the shell cannot continue from.
#pragma once

#include <string_view>

namespace quillet::shell {

// Writes `message` and a line feed to standard error and aborts, without unwinding and without
// running exit handlers.
[[noreturn]] void fatal_stop(std::string_view message);

// `message`, ": " and `detail` on one line, then the same stop.
[[noreturn]] void fatal_stop(std::string_view message, std::string_view detail);

}  // namespace quillet::shell
