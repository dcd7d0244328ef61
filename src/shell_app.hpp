// The application as the command bodies reach it: its run time and its managed state.
#pragma once

#include <memory>
#include <optional>

#include "platform/bridge/app_handle.hpp"
#include "platform/bridge/page_interface_host.hpp"
#include "platform/bridge/resource_table.hpp"
#include "platform/bridge/page_menus.hpp"
#include "platform/bridge/window_control.hpp"
#include "platform/bridge/window_queries.hpp"
#include "platform/bridge/page_events.hpp"
#include "platform/runtime/runtime.hpp"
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
  WindowQueries* window_queries() override { return window_queries_.get(); }
  WindowControl* window_control() override { return window_control_.get(); }
  PageMenus* page_menus() override { return page_menus_.get(); }
  // Set by the setup hook, before any page exists.
  void attach_shell(shell::Shell& shell);
  ResourceTable* resources() override { return &resources_; }
  PageInterfaceHost* page_interface_host() override { return page_interface_host_.get(); }

  PageEvents* page_events() override { return page_events_.get(); }
  // Registered by the setup hook.
  void register_update_slot() { update_slot_.emplace(); }
  UpdateSlot* update_slot() override { return update_slot_ ? &*update_slot_ : nullptr; }
  bool request_exit(int code) override;
  SigninShell* signin_shell() override { return signin_shell_.get(); }

  // Started by the setup hook when the shared sign-in is on.
  std::unique_ptr<signin::SignoutWatch> signout_watch;
  // Once the event loop has ended: the watch thread must not outlive the shell it checks.
  void stop_signout_watch();

 private:
  runtime::Runtime runtime_;
  ResourceTable resources_;
  shell::Shell* shell_ = nullptr;
  std::unique_ptr<PageInterfaceHost> page_interface_host_;
  std::unique_ptr<WindowQueries> window_queries_;
  std::unique_ptr<PageMenus> page_menus_;
  std::unique_ptr<PageEvents> page_events_;
  std::optional<UpdateSlot> update_slot_;
  std::unique_ptr<WindowControl> window_control_;
  std::unique_ptr<SigninShell> signin_shell_;
};

}  // namespace quillet
