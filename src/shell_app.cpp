#include "src/shell_app.hpp"

#include "platform/shell/window_control.hpp"

namespace quillet {
namespace {

// Command tasks are short; the blocking pool takes the lock-file, vault and HTTPS jobs.
constexpr std::size_t kWorkerThreads = 2;
constexpr std::size_t kBlockingThreads = 4;

}  // namespace

ShellApp::ShellApp() : runtime_(kWorkerThreads, kBlockingThreads) {}
ShellApp::~ShellApp() = default;

void ShellApp::attach_shell(shell::Shell& shell) {
  shell_ = &shell;
  window_control_ = shell::make_window_control(shell);
}

}  // namespace quillet
