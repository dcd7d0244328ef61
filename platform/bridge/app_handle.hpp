// What a command body may reach of the application besides its own call.
#pragma once

#include <expected>
#include <string>
#include <system_error>

#include "platform/runtime/runtime.hpp"

namespace quillet {

namespace shell {
class Shell;
}

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // The run time on which asynchronous commands run as tasks.
  virtual runtime::Runtime& runtime() = 0;
  // The web-view shell whose loop runs the windows; null where no shell runs (unit tests).
  virtual shell::Shell* shell() { return nullptr; }
  // The path of the running program (/proc/self/exe). Tests start a stand-in program through
  // an override.
  virtual std::expected<std::string, std::error_code> program_path() const;

  // What program_path gives unless overridden.
  static std::expected<std::string, std::error_code> default_program_path();
};

}  // namespace quillet
