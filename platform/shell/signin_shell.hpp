// The shared sign-in's reach into the shell (platform/bridge/signin_shell.hpp) over GTK and
// WebKit.
#pragma once

#include <memory>

#include "platform/bridge/signin_shell.hpp"
#include "platform/shell/shell.hpp"

namespace quillet::shell {

// Lives no longer than `shell`; callable from any thread.
std::unique_ptr<SigninShell> make_signin_shell(Shell& shell);

}  // namespace quillet::shell
