// What a command body may reach of the application besides its own call.
#pragma once

#include <expected>
#include <string>
#include <system_error>

#include "platform/runtime/runtime.hpp"

namespace quillet {

class SigninShell;

// A command body reaches the windows, web views and other services of the running shell only
// through accessors of this handle that give an interface of plain C++ types (declared beside
// this one, implemented over GTK in platform/shell/ and wired up by the program), so that the
// bodies build and are tested without a display. An accessor gives nullptr where no shell runs.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // The run time on which asynchronous commands run as tasks.
  virtual runtime::Runtime& runtime() = 0;
  // The path of the running program (/proc/self/exe). Tests start a stand-in program through
  // an override.
  virtual std::expected<std::string, std::error_code> program_path() const;

  // The shell's side of the shared sign-in (platform/bridge/signin_shell.hpp).
  virtual SigninShell* signin_shell() { return nullptr; }

  // What program_path gives unless overridden.
  static std::expected<std::string, std::error_code> default_program_path();
};

}  // namespace quillet
