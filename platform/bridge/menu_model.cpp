#include "platform/bridge/menu_model.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

namespace quillet {
namespace {

struct PredefinedRow {
  PredefinedItem item;
  std::string_view name;
  std::string_view text;
};

constexpr PredefinedRow kPredefinedItems[] = {
    {PredefinedItem::kSeparator, "separator", ""},
    {PredefinedItem::kUndo, "undo", "Undo"},
    {PredefinedItem::kRedo, "redo", "Redo"},
    {PredefinedItem::kCut, "cut", "Cut"},
    {PredefinedItem::kCopy, "copy", "Copy"},
    {PredefinedItem::kPaste, "paste", "Paste"},
    {PredefinedItem::kSelectAll, "select_all", "Select All"},
    {PredefinedItem::kMinimize, "minimize", "Minimize"},
    {PredefinedItem::kMaximize, "maximize", "Maximize"},
    {PredefinedItem::kFullscreen, "fullscreen", "Full Screen"},
    {PredefinedItem::kCloseWindow, "close_window", "Close Window"},
    {PredefinedItem::kQuit, "quit", "Quit"},
};

constexpr std::string_view kKindNames[] = {"menu",  "submenu", "item",
                                           "check", "icon",    "predefined"};

struct ModifierRow {
  std::string_view name;  // compared without regard to letter case
  std::string_view gtk;
};

constexpr ModifierRow kModifiers[] = {
    {"ctrl", "<Control>"},    {"control", "<Control>"},   {"cmd", "<Control>"},
    {"command", "<Control>"}, {"cmdorctrl", "<Control>"}, {"commandorcontrol", "<Control>"},
    {"alt", "<Alt>"},         {"option", "<Alt>"},        {"shift", "<Shift>"},
    {"super", "<Super>"},     {"meta", "<Meta>"},
};

struct KeyRow {
  std::string_view name;  // compared without regard to letter case
  std::string_view gtk;
};

constexpr KeyRow kNamedKeys[] = {
    {"enter", "Return"},
    {"return", "Return"},
    {"tab", "Tab"},
    {"space", "space"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
    {"insert", "Insert"},
    {"plus", "plus"},
    {"minus", "minus"},
    {"=", "equal"},
    {"-", "minus"},
    {",", "comma"},
    {".", "period"},
    {"/", "slash"},
    {";", "semicolon"},
    {"'", "apostrophe"},
    {"[", "bracketleft"},
    {"]", "bracketright"},
    {"\\", "backslash"},
    {"`", "grave"},
};

bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::string> gtk_key(std::string_view key) {
  for (const KeyRow& row : kNamedKeys) {
    if (same_letters(key, row.name)) return std::string(row.gtk);
  }
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key[0]))));
  }
  // F1 to F24.
  if (key.size() >= 2 && key.size() <= 3 && (key[0] == 'F' || key[0] == 'f')) {
    int number = 0;
    for (char c : key.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (number >= 1 && number <= 24 && key[1] != '0') return "F" + std::to_string(number);
  }
  return std::nullopt;
}

std::string not_found(MenuRid rid) { return "menu resource " + std::to_string(rid) + " not found"; }

bool is_container(MenuKind kind) { return kind == MenuKind::kMenu || kind == MenuKind::kSubmenu; }

}  // namespace

std::string_view kind_name(MenuKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

std::optional<PredefinedItem> predefined_item_named(std::string_view name) {
  for (const PredefinedRow& row : kPredefinedItems) {
    if (row.name == name) return row.item;
  }
  return std::nullopt;
}

std::string_view predefined_item_name(PredefinedItem item) {
  return kPredefinedItems[static_cast<std::size_t>(item)].name;
}

std::string_view predefined_item_text(PredefinedItem item) {
  return kPredefinedItems[static_cast<std::size_t>(item)].text;
}

std::expected<std::string, std::string> parse_accelerator(std::string_view text) {
  const auto invalid = [&] {
    return std::unexpected("invalid accelerator `" + std::string(text) + "`");
  };
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    // A "+" right after a separator is the key itself ("Ctrl++").
    std::size_t plus = text.find('+', start);
    if (plus == start && plus + 1 == text.size()) plus = std::string_view::npos;
    if (plus == std::string_view::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, plus - start));
    start = plus + 1;
  }
  std::set<std::string_view> modifiers;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto row = std::ranges::find_if(
        kModifiers, [&](const ModifierRow& m) { return same_letters(parts[i], m.name); });
    if (row == std::end(kModifiers)) return invalid();
    modifiers.insert(row->gtk);
  }
  const std::string_view key_text = parts.back() == "+" ? "plus" : parts.back();
  const auto key = gtk_key(key_text);
  if (!key) return invalid();
  std::string gtk;
  // A fixed order, so equal accelerators have equal texts.
  for (std::string_view m : {"<Control>", "<Alt>", "<Shift>", "<Super>", "<Meta>"}) {
    if (modifiers.contains(m)) gtk += m;
  }
  return gtk + *key;
}

std::expected<void, std::string> MenuModel::create(std::string_view owner, MenuRid rid,
                                                   MenuItemSpec spec) {
  if (nodes_.contains(rid)) return std::unexpected(not_found(rid));
  MenuNode node;
  node.kind = spec.kind;
  node.owner = std::string(owner);
  node.enabled = spec.enabled;
  node.checked = spec.kind == MenuKind::kCheck && spec.checked;
  node.predefined = spec.predefined;
  if (spec.accelerator) {
    if (spec.kind == MenuKind::kMenu || spec.kind == MenuKind::kSubmenu) {
      return std::unexpected("a " + std::string(kind_name(spec.kind)) + " has no accelerator");
    }
    auto accelerator = parse_accelerator(*spec.accelerator);
    if (!accelerator) return std::unexpected(accelerator.error());
    node.accelerator = std::move(*accelerator);
  }
  if (spec.kind == MenuKind::kIcon) node.icon = std::move(spec.icon);
  if (spec.text) {
    node.text = std::move(*spec.text);
  } else if (spec.kind == MenuKind::kPredefined) {
    node.text = std::string(predefined_item_text(spec.predefined));
  }
  node.id = spec.id ? std::move(*spec.id) : "item-" + std::to_string(next_item_number_++);
  nodes_.emplace(rid, std::move(node));
  ++generation_;
  return {};
}

std::expected<const MenuNode*, std::string> MenuModel::node(std::string_view owner,
                                                            MenuRid rid) const {
  const auto found = nodes_.find(rid);
  if (found == nodes_.end() || found->second.owner != owner) return std::unexpected(not_found(rid));
  return &found->second;
}

std::expected<MenuNode*, std::string> MenuModel::node(std::string_view owner, MenuRid rid) {
  const auto found = nodes_.find(rid);
  if (found == nodes_.end() || found->second.owner != owner) return std::unexpected(not_found(rid));
  return &found->second;
}

const MenuNode* MenuModel::find(MenuRid rid) const {
  const auto found = nodes_.find(rid);
  return found == nodes_.end() ? nullptr : &found->second;
}

std::size_t MenuModel::depth_of(MenuRid rid) const {
  std::size_t depth = 1;
  for (auto at = nodes_.at(rid).parent; at; at = nodes_.at(*at).parent) ++depth;
  return depth;
}

std::size_t MenuModel::height_of(MenuRid rid) const {
  // Bounded by kMaxDepth, which every insertion keeps.
  std::size_t below = 0;
  for (MenuRid child : nodes_.at(rid).children) below = std::max(below, height_of(child));
  return below + 1;
}

void MenuModel::detach(MenuRid rid) {
  MenuNode& node = nodes_.at(rid);
  if (!node.parent) return;
  auto& siblings = nodes_.at(*node.parent).children;
  siblings.erase(std::ranges::find(siblings, rid));
  node.parent.reset();
  // A shown menu bar must lose the item too.
  ++generation_;
}

std::expected<void, std::string> MenuModel::insert(std::string_view owner, MenuRid menu,
                                                   std::size_t position,
                                                   std::span<const MenuRid> items) {
  auto container = node(owner, menu);
  if (!container) return std::unexpected(container.error());
  if (!is_container((*container)->kind)) {
    return std::unexpected("menu resource " + std::to_string(menu) + " is a " +
                           std::string(kind_name((*container)->kind)) + ", not a menu");
  }
  const std::size_t depth = depth_of(menu);
  std::set<MenuRid> seen;
  for (MenuRid item : items) {
    auto child = node(owner, item);
    if (!child) return std::unexpected(child.error());
    if ((*child)->kind == MenuKind::kMenu) {
      return std::unexpected("menu resource " + std::to_string(item) +
                             " is a menu and cannot be an item");
    }
    if (!seen.insert(item).second) {
      return std::unexpected("menu resource " + std::to_string(item) + " is given twice");
    }
    for (std::optional<MenuRid> at = menu; at; at = nodes_.at(*at).parent) {
      if (*at == item) {
        return std::unexpected("menu resource " + std::to_string(item) +
                               " cannot be put inside itself");
      }
    }
    if (depth + height_of(item) > kMaxDepth) {
      return std::unexpected("menus nest at most " + std::to_string(kMaxDepth) + " levels deep");
    }
  }
  for (MenuRid item : items) detach(item);
  auto& children = nodes_.at(menu).children;
  std::size_t at = std::min(position, children.size());
  for (MenuRid item : items) {
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(at++), item);
    nodes_.at(item).parent = menu;
  }
  ++generation_;
  return {};
}

std::expected<void, std::string> MenuModel::remove(std::string_view owner, MenuRid menu,
                                                   MenuRid item) {
  auto container = node(owner, menu);
  if (!container) return std::unexpected(container.error());
  auto child = node(owner, item);
  if (!child) return std::unexpected(child.error());
  if ((*child)->parent != menu) {
    return std::unexpected("menu resource " + std::to_string(item) + " is not in menu " +
                           std::to_string(menu));
  }
  detach(item);
  return {};
}

std::expected<std::optional<MenuRid>, std::string> MenuModel::remove_at(std::string_view owner,
                                                                        MenuRid menu,
                                                                        std::size_t position) {
  auto container = node(owner, menu);
  if (!container) return std::unexpected(container.error());
  const auto& children = (*container)->children;
  if (position >= children.size()) return std::nullopt;
  const MenuRid item = children[position];
  detach(item);
  return item;
}

std::expected<std::optional<MenuRid>, std::string> MenuModel::find_by_id(
    std::string_view owner, MenuRid menu, std::string_view id) const {
  auto container = node(owner, menu);
  if (!container) return std::unexpected(container.error());
  // Breadth first, without recursion.
  std::vector<MenuRid> queue((*container)->children);
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const MenuNode& n = nodes_.at(queue[i]);
    if (n.id == id) return queue[i];
    queue.insert(queue.end(), n.children.begin(), n.children.end());
  }
  return std::nullopt;
}

bool MenuModel::release(std::string_view owner, MenuRid rid) {
  const auto found = nodes_.find(rid);
  if (found == nodes_.end() || found->second.owner != owner) return false;
  detach(rid);
  for (MenuRid child : found->second.children) nodes_.at(child).parent.reset();
  if (app_menu_ == rid) app_menu_.reset();
  std::erase_if(window_menus_, [&](const auto& entry) { return entry.second == rid; });
  nodes_.erase(found);
  ++generation_;
  if (release_hook_) release_hook_();
  return true;
}

void MenuModel::drop_owner(std::string_view owner) {
  std::vector<MenuRid> owned;
  for (const auto& [rid, node] : nodes_) {
    if (node.owner == owner) owned.push_back(rid);
  }
  for (MenuRid rid : owned) release(owner, rid);
}

void MenuModel::forget_window(std::string_view window) {
  drop_owner(window);
  if (const auto own = window_menus_.find(window); own != window_menus_.end()) {
    window_menus_.erase(own);
    ++generation_;
  }
}

std::expected<std::optional<MenuRid>, std::string> MenuModel::set_app_menu(std::string_view owner,
                                                                           MenuRid menu) {
  auto found = node(owner, menu);
  if (!found) return std::unexpected(found.error());
  if ((*found)->kind != MenuKind::kMenu) {
    return std::unexpected("menu resource " + std::to_string(menu) + " is not a menu");
  }
  std::optional<MenuRid> replaced = app_menu_;
  app_menu_ = menu;
  ++generation_;
  // Another page's menu is not this page's to hold.
  if (replaced && nodes_.at(*replaced).owner != owner) replaced.reset();
  return replaced == menu ? std::nullopt : replaced;
}

std::expected<std::optional<MenuRid>, std::string> MenuModel::set_window_menu(
    std::string_view owner, std::string_view window, MenuRid menu) {
  auto found = node(owner, menu);
  if (!found) return std::unexpected(found.error());
  if ((*found)->kind != MenuKind::kMenu) {
    return std::unexpected("menu resource " + std::to_string(menu) + " is not a menu");
  }
  std::optional<MenuRid> replaced;
  if (const auto current = window_menus_.find(window); current != window_menus_.end()) {
    replaced = current->second;
    current->second = menu;
  } else {
    window_menus_.emplace(std::string(window), menu);
  }
  ++generation_;
  if (replaced && nodes_.at(*replaced).owner != owner) replaced.reset();
  return replaced == menu ? std::nullopt : replaced;
}

std::optional<MenuRid> MenuModel::menu_bar_of(std::string_view window) const {
  if (const auto own = window_menus_.find(window); own != window_menus_.end()) return own->second;
  return app_menu_;
}

MenuResource::~MenuResource() {
  if (!rid_) return;
  if (const auto model = model_.lock()) model->release(owner_, *rid_);
}

std::expected<MenuRid, std::string> make_menu_node(MenuModel& model, ResourceTable& table,
                                                   std::string_view owner, MenuItemSpec spec) {
  auto resource = std::make_shared<MenuResource>(model.weak_from_this(), std::string(owner));
  const MenuRid rid = table.add(owner, resource);
  if (auto made = model.create(owner, rid, std::move(spec)); !made) {
    table.release(owner, rid);
    return std::unexpected(std::move(made.error()));
  }
  resource->bind(rid);
  return rid;
}

}  // namespace quillet
