// The menus that pages make, and their showing: as a window's menu bar, as the application's menu
// (the bar of every window without one of its own) and as a context menu. Implemented over GTK in
// platform/shell/page_menus.cpp. Event-loop thread only: the menu module's bodies are synchronous.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/bridge/menu_model.hpp"
#include "platform/bridge/window_queries.hpp"

namespace quillet {

// The event a page receives when the user activates one of its menu items; its payload is
// {"id": <the item's id>}, and it goes to the page that made the item only.
inline constexpr std::string_view kMenuActivateEvent = "menu://activate";

class PageMenus {
 public:
  virtual ~PageMenus() = default;
  virtual MenuModel& model() = 0;
  virtual bool has_window(std::string_view label) = 0;
  // Draws the menu bars again where the model changed since the last time.
  virtual void refresh() = 0;
  // Opens `menu` as a context menu over the window labelled `window`, at `at` (physical pixels
  // from the top left corner of its client area) or else at the pointer.
  virtual std::expected<void, std::string> popup(std::string_view window, MenuRid menu,
                                                 std::optional<PhysicalPosition> at) = 0;
};

}  // namespace quillet
