// The application as the command bodies reach it: its run time and its managed state.
#pragma once

#include <memory>
#include <optional>

#include "platform/runtime/runtime.hpp"
#include "platform/bridge/app_handle.hpp"
#include "platform/bridge/window_control.hpp"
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
  WindowControl* window_control() override { return window_control_.get(); }
  // Set by the setup hook, before any page exists.
  void attach_shell(shell::Shell& shell);

  // Managed state, registered by the setup hook.
  std::optional<UpdateSlot> update_slot;

 private:
  runtime::Runtime runtime_;
  shell::Shell* shell_ = nullptr;
  std::unique_ptr<WindowControl> window_control_;
};

}  // namespace quillet
