// The application as the command bodies reach it: its run time and its managed state.
#pragma once

#include <memory>
#include <optional>

#include "platform/runtime/runtime.hpp"
#include "platform/bridge/app_handle.hpp"
#include "platform/bridge/signin_shell.hpp"
#include "src/signin/signout_watch.hpp"
#include "src/update_slot.hpp"

namespace quillet::shell {
class Shell;
}

namespace quillet {

class ShellApp final : public AppHandle {
 public:
  ShellApp();
  ~ShellApp() override;
  runtime::Runtime& runtime() override { return runtime_; }
  SigninShell* signin_shell() override { return signin_shell_.get(); }
  // Set by the setup hook, before any page exists.
  void attach_shell(shell::Shell& shell);

  // Managed state, registered by the setup hook.
  std::optional<UpdateSlot> update_slot;
  // Started by the setup hook when the shared sign-in is on.
  std::unique_ptr<signin::SignoutWatch> signout_watch;

  // Once the event loop has ended: the watch thread must not outlive the shell it checks.
  void stop_signout_watch();

 private:
  runtime::Runtime runtime_;
  shell::Shell* shell_ = nullptr;
  std::unique_ptr<SigninShell> signin_shell_;
};

}  // namespace quillet
