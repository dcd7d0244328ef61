#include "src/shell_app.hpp"

#include "platform/shell/page_events.hpp"
#include "platform/shell/page_interface_host.hpp"
#include "platform/shell/page_menus.hpp"
#include "platform/shell/shell.hpp"
#include "platform/shell/window_control.hpp"
#include "platform/shell/window_queries.hpp"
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
  page_interface_host_ = shell::make_page_interface_host(shell);
  window_queries_ = shell::make_window_queries(shell);
  page_menus_ = shell::make_page_menus(shell);
  page_events_ = shell::make_page_events(shell);
  window_control_ = shell::make_window_control(shell);
  signin_shell_ = shell::make_signin_shell(shell);
}

bool ShellApp::request_exit(int code) {
  if (shell_ == nullptr) return false;
  // Through the loop itself: a request the loop never runs (it has ended) is not delivered.
  shell::Shell* shell = shell_;
  return shell->post_and_wait([shell, code] { shell->request_exit(code); }).has_value();
}

void ShellApp::stop_signout_watch() {
  if (signout_watch) signout_watch->stop();
}

}  // namespace quillet
