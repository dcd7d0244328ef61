// What a command body may reach of the application besides its own call.
#pragma once

#include <expected>
#include <string>
#include <system_error>

#include "platform/runtime/runtime.hpp"

namespace quillet {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // The run time on which asynchronous commands run as tasks.
  virtual runtime::Runtime& runtime() = 0;
  // The path of the running program (/proc/self/exe). Tests start a stand-in program through
  // an override.
  virtual std::expected<std::string, std::error_code> program_path() const;

  // What program_path gives unless overridden.
  static std::expected<std::string, std::error_code> default_program_path();
};

}  // namespace quillet
