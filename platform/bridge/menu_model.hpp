// The menus and menu items that pages make through the page interface, as plain data: a forest of
// nodes held by resource id, each owned by the web view (label) whose page made it, plus which
// menu is the application's menu and which is each window's menu bar. The GTK side draws from
// this (platform/shell/page_menus.cpp); the menu module's bodies change it. Event-loop thread
// only, like every window and menu of the shell.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge/resource_table.hpp"

namespace quillet {

// A menu's or menu item's id is its id in the resource table.
using MenuRid = ResourceId;

enum class MenuKind { kMenu, kSubmenu, kItem, kCheck, kIcon, kPredefined };

// Items whose action the shell carries out itself; the page is not told of their activation.
enum class PredefinedItem {
  kSeparator,
  kUndo,
  kRedo,
  kCut,
  kCopy,
  kPaste,
  kSelectAll,
  kMinimize,
  kMaximize,
  kFullscreen,
  kCloseWindow,
  kQuit,
};

std::string_view kind_name(MenuKind kind);
std::optional<PredefinedItem> predefined_item_named(std::string_view name);
std::string_view predefined_item_name(PredefinedItem item);
// The text the item shows when its creator gives none.
std::string_view predefined_item_text(PredefinedItem item);

// "CmdOrCtrl+Shift+S" (modifiers Ctrl, Control, Cmd, Command, CmdOrCtrl, CommandOrControl, Alt,
// Option, Shift, Super, Meta; then one key) as GTK's accelerator text, "<Control><Shift>s".
std::expected<std::string, std::string> parse_accelerator(std::string_view text);

struct MenuNode {
  MenuKind kind = MenuKind::kItem;
  std::string owner;  // the label of the web view whose page made it
  std::string id;     // the page's name for it, reported with its activations
  std::string text;
  bool enabled = true;
  bool checked = false;                    // check items
  std::optional<std::string> accelerator;  // GTK accelerator text
  std::optional<std::string> icon;         // icon items: a name of the icon theme
  PredefinedItem predefined = PredefinedItem::kSeparator;
  std::vector<MenuRid> children;  // menus and submenus, in order
  std::optional<MenuRid> parent;
};

struct MenuItemSpec {
  MenuKind kind = MenuKind::kItem;
  std::optional<std::string> id{};  // made up when absent
  std::optional<std::string> text{};
  bool enabled = true;
  bool checked = false;
  std::optional<std::string> accelerator{};  // as the page writes it
  std::optional<std::string> icon{};
  PredefinedItem predefined = PredefinedItem::kSeparator;
};

class MenuModel : public std::enable_shared_from_this<MenuModel> {
 public:
  // How deep menus may nest: a menu bar holds level 1, its submenus level 2, and so on. Deeper
  // trees are refused: no one can use them, and drawing them costs the event loop.
  static constexpr std::size_t kMaxDepth = 32;
  static constexpr std::size_t kEnd = static_cast<std::size_t>(-1);

  // Adds the node `rid`, which the resource table gave out for `owner`.
  std::expected<void, std::string> create(std::string_view owner, MenuRid rid, MenuItemSpec spec);

  // The node `rid` of `owner`'s page; the error names the id. Another page's nodes are as absent.
  std::expected<const MenuNode*, std::string> node(std::string_view owner, MenuRid rid) const;
  std::expected<MenuNode*, std::string> node(std::string_view owner, MenuRid rid);
  // Any owner's node, or nullptr (for drawing and activations).
  const MenuNode* find(MenuRid rid) const;

  // Puts `items` at `position` of the menu or submenu `menu` (kEnd appends), in their order. An
  // item already in a menu moves. Refused as a whole, changing nothing, when an item is unknown,
  // is a menu, would hold its own container, or would nest deeper than kMaxDepth.
  std::expected<void, std::string> insert(std::string_view owner, MenuRid menu,
                                          std::size_t position, std::span<const MenuRid> items);
  std::expected<void, std::string> remove(std::string_view owner, MenuRid menu, MenuRid item);
  // The item that stood at `position`, or nullopt when there was none.
  std::expected<std::optional<MenuRid>, std::string> remove_at(std::string_view owner, MenuRid menu,
                                                               std::size_t position);
  // The first item with the page's id `id` under `menu`, at any depth.
  std::expected<std::optional<MenuRid>, std::string> find_by_id(std::string_view owner,
                                                                MenuRid menu,
                                                                std::string_view id) const;

  // Releases one node: it leaves its container, its items stay as loose resources, and it is no
  // longer any menu bar. False when `owner` holds no such node.
  bool release(std::string_view owner, MenuRid rid);
  // Releases every node of `owner` (its page went away).
  void drop_owner(std::string_view owner);

  // The window labelled `window` closed: its page's menus go, and so does its own menu bar.
  void forget_window(std::string_view window);

  // The application's menu, shown as the menu bar of every window without a menu of its own.
  // Each gives the menu replaced.
  std::expected<std::optional<MenuRid>, std::string> set_app_menu(std::string_view owner,
                                                                  MenuRid menu);
  std::expected<std::optional<MenuRid>, std::string> set_window_menu(std::string_view owner,
                                                                     std::string_view window,
                                                                     MenuRid menu);
  // The menu the window labelled `window` shows as its bar, if any.
  std::optional<MenuRid> menu_bar_of(std::string_view window) const;

  // Called after each release, so the drawing side can catch up with a release that came from
  // outside the menu operations (the resources module, a page's end).
  void on_release(std::function<void()> hook) { release_hook_ = std::move(hook); }
  // Called after changing a node obtained from node().
  void changed() { ++generation_; }
  // Counts every change, so the drawing side redraws only when something changed.
  std::uint64_t generation() const { return generation_; }
  std::size_t size() const { return nodes_.size(); }

 private:
  std::size_t depth_of(MenuRid rid) const;   // 1 for a node in no container
  std::size_t height_of(MenuRid rid) const;  // 1 for a leaf
  void detach(MenuRid rid);

  std::map<MenuRid, MenuNode> nodes_;
  std::function<void()> release_hook_;
  std::uint64_t next_item_number_ = 1;
  std::optional<MenuRid> app_menu_;
  std::map<std::string, MenuRid, std::less<>> window_menus_;
  std::uint64_t generation_ = 0;
};

// A menu node's entry in the resource table: dropping the entry (its release, or the end of its
// page) releases the node. Dropped on the event-loop thread, as the table's GTK-bound entries are.
class MenuResource final : public Resource {
 public:
  MenuResource(std::weak_ptr<MenuModel> model, std::string owner)
      : model_(std::move(model)), owner_(std::move(owner)) {}
  ~MenuResource() override;
  MenuResource(const MenuResource&) = delete;
  MenuResource& operator=(const MenuResource&) = delete;
  void bind(MenuRid rid) { rid_ = rid; }

 private:
  std::weak_ptr<MenuModel> model_;
  std::string owner_;
  std::optional<MenuRid> rid_;
};

// Makes a node of `owner` in `model` with an id from `table`; nothing stays behind on failure.
std::expected<MenuRid, std::string> make_menu_node(MenuModel& model, ResourceTable& table,
                                                   std::string_view owner, MenuItemSpec spec);

}  // namespace quillet
