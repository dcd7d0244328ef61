#include "src/shell_app.hpp"

#include "platform/shell/signin_shell.hpp"

namespace quillet {
namespace {

// Command tasks are short; the blocking pool takes the lock-file, vault and HTTPS jobs.
constexpr std::size_t kWorkerThreads = 2;
constexpr std::size_t kBlockingThreads = 4;

}  // namespace

ShellApp::ShellApp() : runtime_(kWorkerThreads, kBlockingThreads) {}

ShellApp::~ShellApp() { stop_signout_watch(); }

void ShellApp::attach_shell(shell::Shell& shell) {
  shell_ = &shell;
  signin_shell_ = shell::make_signin_shell(shell);
}

void ShellApp::stop_signout_watch() {
  if (signout_watch) signout_watch->stop();
}

}  // namespace quillet
