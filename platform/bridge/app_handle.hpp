// What a command body may reach of the application besides its own call.
#pragma once

#include <expected>
#include <string>
#include <system_error>

#include "platform/runtime/runtime.hpp"

namespace quillet {

class PageInterfaceHost;
class ResourceTable;
class PageMenus;
class WindowQueries;
class PageEvents;
// The updater's state (src/update_slot.hpp): the handle only passes it through.
class UpdateSlot;
class WindowControl;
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
  // The shell as the standard page interface's application, path and web-view modules see it.
  virtual PageInterfaceHost* page_interface_host() { return nullptr; }
  // The resources that pages made through the page interface, by owning web view.
  virtual ResourceTable* resources() { return nullptr; }
  // What the window module reads of windows, monitors and the pointer.
  virtual WindowQueries* window_queries() { return nullptr; }
  // The pages' menus and their showing.
  virtual PageMenus* page_menus() { return nullptr; }
  // The pages' event listeners and the events sent to them.
  virtual PageEvents* page_events() { return nullptr; }
  // The application's one update slot, once the setup hook has registered it.
  virtual UpdateSlot* update_slot() { return nullptr; }
  // Asks the event loop to end the application with `code`, from any thread. False when the
  // request cannot be delivered because no event loop runs (any more).
  virtual bool request_exit(int /*code*/) { return false; }
  // The shell's windows, for the window commands.
  virtual WindowControl* window_control() { return nullptr; }

  // The shell's side of the shared sign-in (platform/bridge/signin_shell.hpp).
  virtual SigninShell* signin_shell() { return nullptr; }

  // What program_path gives unless overridden.
  static std::expected<std::string, std::error_code> default_program_path();
};

}  // namespace quillet
