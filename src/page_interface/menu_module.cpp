// The menu module: menus and menu items that a page makes and holds by resource id, shown as
// menu bars and context menus. Menus belong to the web view whose page made them; another page
// sees none of them.
#include <algorithm>
#include <vector>

#include "platform/bridge/page_menus.hpp"
#include "src/dispatch/arguments.hpp"
#include "src/page_interface/modules.hpp"

namespace quillet::page_interface {
namespace {

struct KindRow {
  std::string_view name;
  MenuKind kind;
};
// Maps the kind named in a create spec to its MenuKind. SpecReader::create searches it by name and
// treats a name it does not hold as an error.
constexpr KindRow kKinds[] = {
    {"menu", MenuKind::kMenu}, {"submenu", MenuKind::kSubmenu},
    {"item", MenuKind::kItem}, {"check", MenuKind::kCheck},
    {"icon", MenuKind::kIcon}, {"predefined", MenuKind::kPredefined},
};

// What a menu operation works with: the menus, and the page (web view) that holds them.
struct MenuContext {
  // Both pointers are borrowed and, in a context that context_of returned, never null.
  PageMenus* menus;
  ResourceTable* table;
  // The calling window's label, passed to the model as the holder of the menus. window_label also
  // falls back on it as the window to act on.
  std::string owner;
  // A const context still gives out a model that can be changed.
  MenuModel& model() const { return menus->model(); }
};

// What the operation bodies rely on is checked here first: an app, its menus, its resource table
// and a calling window. The bodies then use the context without null checks of their own.
std::expected<MenuContext, std::string> context_of(const CommandCall& call) {
  PageMenus* menus = call.app ? call.app->page_menus() : nullptr;
  ResourceTable* table = call.app ? call.app->resources() : nullptr;
  if (menus == nullptr || table == nullptr) {
    return std::unexpected(std::string("the shell has no menus"));
  }
  auto caller = calling_window(call);
  if (!caller) return std::unexpected(std::move(caller.error()));
  return MenuContext{menus, table, (*caller)->label()};
}

// Puts the command's name and the key into the message, so that errors found in this module read
// like those of the argument readers.
std::string invalid(const CommandCall& call, std::string_view key, std::string_view text) {
  return detail::mismatch_text(call.name, key, text);
}

// A JSON value of a key the argument readers have no type for (booleans, lists, specs).
std::expected<const Json*, std::string> raw_argument(const CommandCall& call, std::string_view key,
                                                     bool required) {
  // The result points at the JSON that look_up found and owns nothing, so it must not be kept past
  // the call.
  auto value = detail::look_up(call, key);
  if (!value) return std::unexpected(std::move(value.error()));
  // Absent and null count as the same thing. With `required` set that is an error, so such callers
  // may dereference the result at once; without it they get a null pointer and must test it first,
  // as create does.
  if (*value == nullptr || (*value)->is_null()) {
    if (required) return std::unexpected(detail::missing_key_text(call.name, key));
    return nullptr;
  }
  return *value;
}

// Asks for a real JSON boolean: 0, 1 and the text "true" are refused rather than converted.
std::expected<bool, std::string> read_flag(const CommandCall& call, std::string_view key) {
  auto value = raw_argument(call, key, true);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_boolean()) return std::unexpected(invalid(call, key, "expected a boolean"));
  return (*value)->get<bool>();
}

// Only reads the number. Whether it names something of the calling page is settled later, by the
// model calls that also take context.owner.
std::expected<MenuRid, std::string> read_rid(const CommandCall& call,
                                             std::string_view key = "rid") {
  return read_argument<std::uint64_t>(call, key);
}

std::expected<std::vector<MenuRid>, std::string> read_rids(const CommandCall& call) {
  auto value = raw_argument(call, "items", true);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!(*value)->is_array()) {
    return std::unexpected(invalid(call, "items", "expected a list of resource ids"));
  }
  std::vector<MenuRid> rids;
  for (const Json& item : **value) {
    // One bad entry refuses the whole list, so a list that is only partly usable inserts nothing.
    // The message names "items" as the key and does not say which entry was at fault.
    auto rid = ArgumentType<std::uint64_t>::from(item);
    if (!rid) return std::unexpected(invalid(call, "items", rid.error()));
    rids.push_back(*rid);
  }
  return rids;
}

std::expected<std::size_t, std::string> read_position(const CommandCall& call) {
  auto position = read_argument<std::uint64_t>(call, "position");
  if (!position) return std::unexpected(std::move(position.error()));
  // kEnd is what this module passes to insert to append, so a page's number is held below it: the
  // largest 64-bit number becomes kEnd - 1. The limit is applied before the cast, while the value
  // still has all its 64 bits.
  return static_cast<std::size_t>(std::min<std::uint64_t>(*position, MenuModel::kEnd - 1));
}

Json item_json(const MenuModel& model, MenuRid rid) {
  // find takes no owner, unlike node. The ids that reach this function come from the model or from
  // a create that just succeeded, not straight from the page.
  const MenuNode* node = model.find(rid);
  // An id without a node gives JSON null in place of an object, so the reply can still be built.
  if (node == nullptr) return nullptr;
  return Json{{"rid", rid}, {"id", node->id}, {"kind", kind_name(node->kind)}};
}

// Turns "there was none" into null, for model calls that may succeed without an item to report,
// such as those of get and set_as_app_menu.
Json maybe_item_json(const MenuModel& model, std::optional<MenuRid> rid) {
  return rid ? item_json(model, *rid) : Json(nullptr);
}

// One item spec of `create`, as an object: kind, id, text, enabled, checked, accelerator, icon,
// item (the predefined item's name) and items (resource ids or further specs).
class SpecReader {
 public:
  // Keeps references only, so the call and the context must outlive the reader. One reader serves
  // one create call, as created_ gathers the ids for a single undo.
  SpecReader(const CommandCall& call, MenuContext& context) : call_(call), context_(context) {}

  // Makes the node for `spec` first, then its children by recursion, and puts them under it last.
  // The top spec has depth 1 and each level adds one. An error returns at once with the nodes made
  // so far still in place; the caller clears them with undo.
  std::expected<MenuRid, std::string> create(const Json& spec, std::size_t depth) {
    // Tested before anything else, so nesting in the page's JSON cannot drive the recursion
    // further than one call past kMaxDepth.
    if (depth > MenuModel::kMaxDepth) {
      return fail("menus nest at most " + std::to_string(MenuModel::kMaxDepth) + " levels deep");
    }
    if (!spec.is_object()) return fail("expected a menu item object");
    MenuItemSpec item;
    auto kind = text_field(spec, "kind");
    if (!kind) return std::unexpected(kind.error());
    // No kind means "item". As that name is in kKinds, the search can fail only when a kind was
    // given, which is why **kind in the error has a value.
    const auto row = std::ranges::find(kKinds, kind->value_or("item"), &KindRow::name);
    if (row == std::end(kKinds)) return fail("unknown menu item kind `" + **kind + "`");
    item.kind = row->kind;
    auto id = text_field(spec, "id");
    if (!id) return std::unexpected(id.error());
    item.id = std::move(*id);
    auto text = text_field(spec, "text");
    if (!text) return std::unexpected(text.error());
    item.text = std::move(*text);
    // Read for every kind, even one that has_accelerator leaves out. Only the JSON type is checked
    // at this point.
    auto accelerator = text_field(spec, "accelerator");
    if (!accelerator) return std::unexpected(accelerator.error());
    item.accelerator = std::move(*accelerator);
    auto icon = text_field(spec, "icon");
    if (!icon) return std::unexpected(icon.error());
    item.icon = std::move(*icon);
    // An item starts enabled and unchecked unless the spec says otherwise.
    auto enabled = flag_field(spec, "enabled", true);
    if (!enabled) return std::unexpected(enabled.error());
    item.enabled = *enabled;
    auto checked = flag_field(spec, "checked", false);
    if (!checked) return std::unexpected(checked.error());
    item.checked = *checked;
    // The "item" key counts for this kind only; for the others it is not even read, so a wrong
    // value there goes unnoticed.
    if (item.kind == MenuKind::kPredefined) {
      auto name = text_field(spec, "item");
      if (!name) return std::unexpected(name.error());
      const auto predefined = predefined_item_named(name->value_or(""));
      if (!predefined) return fail("unknown predefined menu item `" + name->value_or("") + "`");
      item.predefined = *predefined;
    }

    // The spec is moved away here, so `item` must not be used below.
    auto made = make_menu_node(context_.model(), *context_.table, context_.owner, std::move(item));
    if (!made) return fail(made.error());
    // Recorded before the children are looked at, so that a failure in one of them still lets undo
    // release this node.
    created_.push_back(*made);

    const auto items = spec.find("items");
    if (items == spec.end() || items->is_null()) return *made;
    if (!items->is_array()) return fail("`items` must be a list");
    std::vector<MenuRid> children;
    for (const Json& child : *items) {
      // A number refers to an item that exists already. It is not added to created_, so undo does
      // not release an item that this call did not make.
      if (child.is_number()) {
        auto rid = ArgumentType<std::uint64_t>::from(child);
        if (!rid) return fail(rid.error());
        children.push_back(*rid);
        continue;
      }
      auto made_child = create(child, depth + 1);
      // Passed on as it is: the nested create has already given the text its final form through
      // fail.
      if (!made_child) return made_child;
      children.push_back(*made_child);
    }
    // The children go in together, in the order of the list, after each one has been made or read.
    // An empty list comes this way too.
    if (auto put = context_.model().insert(context_.owner, *made, MenuModel::kEnd, children);
        !put) {
      return fail(put.error());
    }
    return *made;
  }

  // A failed create leaves nothing behind.
  void undo() {
    // Goes through the ids in the order they were made, each parent ahead of its own children.
    // After a success it would take away the menu just made, so it is for failures alone.
    for (MenuRid rid : created_) context_.table->release(context_.owner, rid);
  }

 private:
  // Returning std::unexpected rather than a full std::expected lets functions with different value
  // types use it. The message is tied to "options", however deep the spec at fault lies.
  std::unexpected<std::string> fail(std::string text) const {
    return std::unexpected(invalid(call_, "options", text));
  }
  // Three outcomes: an error for a value that is not a string, an empty optional for an absent or
  // null key, and otherwise the text.
  std::expected<std::optional<std::string>, std::string> text_field(const Json& spec,
                                                                    std::string_view key) const {
    const auto found = spec.find(key);
    if (found == spec.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) return fail("`" + std::string(key) + "` must be a string");
    return found->get<std::string>();
  }
  // Like text_field, but an absent or null key gives `otherwise`, so the caller gets a plain bool.
  std::expected<bool, std::string> flag_field(const Json& spec, std::string_view key,
                                              bool otherwise) const {
    const auto found = spec.find(key);
    if (found == spec.end() || found->is_null()) return otherwise;
    if (!found->is_boolean()) return fail("`" + std::string(key) + "` must be a boolean");
    return found->get<bool>();
  }

  const CommandCall& call_;
  MenuContext& context_;
  // Ids made by this reader at all levels of nesting, oldest first.
  std::vector<MenuRid> created_;
};

// The body of an operation on one menu context, its result drawn at once.
template <Reply (*Body)(CommandCall&, MenuContext&)>
Reply with_menus(CommandCall& call) {
  // A call without a usable context ends here, before the body and without a refresh.
  auto context = context_of(call);
  if (!context) return std::unexpected(std::move(context.error()));
  Reply reply = Body(call, *context);
  // Runs after a failed body too, since a body may have touched the model before it failed:
  // create, for one, makes nodes and then releases them.
  context->menus->refresh();
  return reply;
}

Reply create(CommandCall& call, MenuContext& context) {
  auto options = raw_argument(call, "options", false);
  if (!options) return std::unexpected(std::move(options.error()));
  SpecReader reader(call, context);
  // Referred to, never copied: copying a JSON value recurses as deep as it nests.
  const Json no_options = Json::object();
  // With no options the spec is an empty object, which the reader takes as a plain item, enabled
  // and unchecked, with no id or text given.
  const Json& spec = *options ? **options : no_options;
  auto made = reader.create(spec, 1);
  if (!made) {
    reader.undo();
    return std::unexpected(std::move(made.error()));
  }
  return item_json(context.model(), *made);
}

// Where is fixed for each table entry at compile time, so three operations share one body and
// differ in the position alone.
template <int Where>  // 0 append, 1 prepend, 2 at "position"
Reply put_items(CommandCall& call, MenuContext& context) {
  auto menu = read_rid(call);
  if (!menu) return std::unexpected(std::move(menu.error()));
  auto items = read_rids(call);
  if (!items) return std::unexpected(std::move(items.error()));
  std::size_t position = Where == 0 ? MenuModel::kEnd : 0;
  // Only the insert form reads "position"; append and prepend ignore the key even if a page sends
  // it.
  if constexpr (Where == 2) {
    auto at = read_position(call);
    if (!at) return std::unexpected(std::move(at.error()));
    position = *at;
  }
  if (auto put = context.model().insert(context.owner, *menu, position, *items); !put) {
    return std::unexpected(std::move(put.error()));
  }
  return Json(nullptr);
}

// Both ids come from the page: "rid" is the menu and "item" the entry to take out of it. The reply
// is null, whereas remove_at describes what it removed, as there the page gave only a position.
Reply remove(CommandCall& call, MenuContext& context) {
  auto menu = read_rid(call);
  if (!menu) return std::unexpected(std::move(menu.error()));
  auto item = read_rid(call, "item");
  if (!item) return std::unexpected(std::move(item.error()));
  if (auto done = context.model().remove(context.owner, *menu, *item); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return Json(nullptr);
}

Reply remove_at(CommandCall& call, MenuContext& context) {
  auto menu = read_rid(call);
  if (!menu) return std::unexpected(std::move(menu.error()));
  auto at = read_position(call);
  if (!at) return std::unexpected(std::move(at.error()));
  // Success may carry no id; the page then gets null rather than an error.
  auto removed = context.model().remove_at(context.owner, *menu, *at);
  if (!removed) return std::unexpected(std::move(removed.error()));
  return maybe_item_json(context.model(), *removed);
}

// Lists the direct children only. To see inside a submenu, a page calls again with that submenu's
// rid.
Reply items(CommandCall& call, MenuContext& context) {
  auto menu = read_rid(call);
  if (!menu) return std::unexpected(std::move(menu.error()));
  const MenuModel& model = context.model();
  auto node = model.node(context.owner, *menu);
  if (!node) return std::unexpected(std::move(node.error()));
  // Started as an array so that a menu without children answers with [] and not null.
  Json list = Json::array();
  for (MenuRid child : (*node)->children) list.push_back(item_json(model, child));
  return list;
}

// Searches by an item's text id and replies with its resource id, which the other operations need.
// If the search succeeds without a match, the reply is null.
Reply get(CommandCall& call, MenuContext& context) {
  auto menu = read_rid(call);
  if (!menu) return std::unexpected(std::move(menu.error()));
  auto id = read_argument<std::string>(call, "id");
  if (!id) return std::unexpected(std::move(id.error()));
  const MenuModel& model = context.model();
  auto found = model.find_by_id(context.owner, *menu, *id);
  if (!found) return std::unexpected(std::move(found.error()));
  return maybe_item_json(model, *found);
}

// The window a call names with "label", or the caller's own.
std::expected<std::string, std::string> window_label(const CommandCall& call,
                                                     const MenuContext& context) {
  auto named = read_argument<std::optional<std::string>>(call, "label");
  if (!named) return std::unexpected(std::move(named.error()));
  // The fallback works because the owner is itself a window label. Either way the label goes
  // through has_window, so a caller gets only one that names a present window.
  std::string label = *named ? std::move(**named) : context.owner;
  if (!context.menus->has_window(label)) return std::unexpected(std::string("window not found"));
  return label;
}

// Shows a menu at a point or, with no point given, leaves the place to PageMenus. The arguments
// and the menu's kind are checked before anything is shown.
Reply popup(CommandCall& call, MenuContext& context) {
  auto menu = read_rid(call);
  if (!menu) return std::unexpected(std::move(menu.error()));
  auto label = window_label(call, context);
  if (!label) return std::unexpected(std::move(label.error()));
  auto x = read_argument<std::optional<double>>(call, "x");
  if (!x) return std::unexpected(std::move(x.error()));
  auto y = read_argument<std::optional<double>>(call, "y");
  if (!y) return std::unexpected(std::move(y.error()));
  // A lone coordinate is refused. Past this test x and y are both set or both empty, which is why
  // the code below tests x alone before it reads y.
  if (x->has_value() != y->has_value()) {
    return std::unexpected(invalid(call, "x", "a position needs both `x` and `y`"));
  }
  // Any JSON number may come; GTK keeps the menu on the monitor wherever the point lies, and
  // the clamp keeps the conversion to int defined.
  constexpr double kFar = 1 << 24;
  // The cast drops the fraction, so 10.9 becomes 10, while 1e12 is first held to 16777216.
  const auto pixel = [&](double v) { return static_cast<int>(std::clamp(v, -kFar, kFar)); };
  std::optional<PhysicalPosition> at;
  if (*x) at = PhysicalPosition{pixel(**x), pixel(**y)};
  // Looked up under the caller's label, even when "label" names another window to show the menu
  // on.
  auto node = context.model().node(context.owner, *menu);
  if (!node) return std::unexpected(std::move(node.error()));
  if ((*node)->kind != MenuKind::kMenu && (*node)->kind != MenuKind::kSubmenu) {
    return std::unexpected("menu resource " + std::to_string(*menu) + " is not a menu");
  }
  if (auto shown = context.menus->popup(*label, *menu, at); !shown) {
    return std::unexpected(std::move(shown.error()));
  }
  return Json(nullptr);
}

// The menu bar a GTK application commonly has: File, Edit, View and Window.
Reply create_default(CommandCall&, MenuContext& context) {
  MenuModel& model = context.model();
  // Binds the arguments that these nodes share, the calling page as owner among them, so each use
  // below gives only what differs.
  const auto make = [&](MenuItemSpec spec) {
    return make_menu_node(model, *context.table, context.owner, std::move(spec));
  };
  using enum PredefinedItem;
  // Makes the submenu, then one node for each predefined item, then joins them with a single
  // insert. A separator is an item like the others: Edit gets eight children, two of them
  // separators.
  const auto submenu =
      [&](std::string text,
          std::initializer_list<PredefinedItem> items) -> std::expected<MenuRid, std::string> {
    auto rid = make({.kind = MenuKind::kSubmenu, .text = std::move(text)});
    if (!rid) return rid;
    std::vector<MenuRid> children;
    for (PredefinedItem item : items) {
      auto child = make({.kind = MenuKind::kPredefined, .predefined = item});
      if (!child) return child;
      children.push_back(*child);
    }
    if (auto put = model.insert(context.owner, *rid, MenuModel::kEnd, children); !put) {
      return std::unexpected(std::move(put.error()));
    }
    return rid;
  };
  // Nodes are joined from the inside out: a submenu already has its items when it goes under this
  // menu.
  auto menu = make({.kind = MenuKind::kMenu});
  if (!menu) return std::unexpected(std::move(menu.error()));
  std::vector<MenuRid> bars;
  for (auto made : {
           submenu("File", {kCloseWindow, kSeparator, kQuit}),
           submenu("Edit", {kUndo, kRedo, kSeparator, kCut, kCopy, kPaste, kSeparator, kSelectAll}),
           submenu("View", {kFullscreen}),
           submenu("Window", {kMinimize, kMaximize}),
       }) {
    if (!made) return std::unexpected(std::move(made.error()));
    bars.push_back(*made);
  }
  if (auto put = model.insert(context.owner, *menu, MenuModel::kEnd, bars); !put) {
    return std::unexpected(std::move(put.error()));
  }
  // The menu is only made, not put up. The page gets its id and can pass it to set_as_app_menu or
  // set_as_window_menu.
  return item_json(model, *menu);
}

// The reply describes the menu that was replaced, not the new one, or is null if there was none. A
// page that wants to restore the old menu later has to keep that rid.
Reply set_as_app_menu(CommandCall& call, MenuContext& context) {
  auto menu = read_rid(call);
  if (!menu) return std::unexpected(std::move(menu.error()));
  auto replaced = context.model().set_app_menu(context.owner, *menu);
  if (!replaced) return std::unexpected(std::move(replaced.error()));
  return maybe_item_json(context.model(), *replaced);
}

Reply set_as_window_menu(CommandCall& call, MenuContext& context) {
  auto menu = read_rid(call);
  if (!menu) return std::unexpected(std::move(menu.error()));
  auto label = window_label(call, context);
  if (!label) return std::unexpected(std::move(label.error()));
  // Two labels go in: the owner, who holds the menu, and the window that gets it. They are equal
  // unless the call names another window. The result is again the menu replaced.
  auto replaced = context.model().set_window_menu(context.owner, *label, *menu);
  if (!replaced) return std::unexpected(std::move(replaced.error()));
  return maybe_item_json(context.model(), *replaced);
}

// Which kinds carry which property.
bool has_text(MenuKind kind) { return kind != MenuKind::kMenu; }
// Narrower than has_text: submenus and predefined items have a text but take no accelerator
// through these operations.
bool has_accelerator(MenuKind kind) {
  return kind == MenuKind::kItem || kind == MenuKind::kCheck || kind == MenuKind::kIcon;
}

// The item `rid` of the call, if it is of a kind that `fits`.
template <bool (*Fits)(MenuKind)>
std::expected<MenuNode*, std::string> item_of(const CommandCall& call, MenuContext& context,
                                              std::string_view wanted) {
  auto rid = read_rid(call);
  if (!rid) return std::unexpected(std::move(rid.error()));
  // The lookup comes before the kind test, so an id that fails it gives the model's own error and
  // Fits sees only real nodes.
  auto node = context.model().node(context.owner, *rid);
  if (!node) return std::unexpected(std::move(node.error()));
  if (!Fits((*node)->kind)) {
    return std::unexpected("menu resource " + std::to_string(*rid) + " is a " +
                           std::string(kind_name((*node)->kind)) + ", not " + std::string(wanted));
  }
  // Points at the model's own node, so a setter writes straight through it. Use it within the
  // operation and do not keep it.
  return *node;
}

// These tests are passed to item_of as template arguments, which is how an operation states the
// kind it accepts.
bool is_check(MenuKind kind) { return kind == MenuKind::kCheck; }
bool is_icon(MenuKind kind) { return kind == MenuKind::kIcon; }
bool is_submenu(MenuKind kind) { return kind == MenuKind::kSubmenu; }

Reply text(CommandCall& call, MenuContext& context) {
  auto item = item_of<has_text>(call, context, "an item with text");
  if (!item) return std::unexpected(std::move(item.error()));
  return (*item)->text;
}

Reply set_text(CommandCall& call, MenuContext& context) {
  auto item = item_of<has_text>(call, context, "an item with text");
  if (!item) return std::unexpected(std::move(item.error()));
  // The item is settled first, so a wrong rid is what the page hears of even if the new text is
  // missing too.
  auto text = read_argument<std::string>(call, "text");
  if (!text) return std::unexpected(std::move(text.error()));
  (*item)->text = std::move(*text);
  // The text was written through the node pointer, past the model's own methods, so changed() has
  // to tell the model before with_menus calls refresh. The setters below that write to a node do
  // the same.
  context.model().changed();
  return Json(nullptr);
}

// has_text serves here as the test for every kind but kMenu, so submenus and predefined items can
// be asked and switched as well.
Reply is_enabled(CommandCall& call, MenuContext& context) {
  auto item = item_of<has_text>(call, context, "an item");
  if (!item) return std::unexpected(std::move(item.error()));
  return (*item)->enabled;
}

Reply set_enabled(CommandCall& call, MenuContext& context) {
  auto item = item_of<has_text>(call, context, "an item");
  if (!item) return std::unexpected(std::move(item.error()));
  // Read before the write, so a bad flag leaves the item as it was and reports no change.
  auto enabled = read_flag(call, "enabled");
  if (!enabled) return std::unexpected(std::move(enabled.error()));
  (*item)->enabled = *enabled;
  context.model().changed();
  return Json(nullptr);
}

Reply set_accelerator(CommandCall& call, MenuContext& context) {
  auto item = item_of<has_accelerator>(call, context, "an item with an accelerator");
  if (!item) return std::unexpected(std::move(item.error()));
  auto text = read_argument<std::optional<std::string>>(call, "accelerator");
  if (!text) return std::unexpected(std::move(text.error()));
  // No value removes the accelerator and skips the parser.
  if (!*text) {
    (*item)->accelerator.reset();
    context.model().changed();
    return Json(nullptr);
  }
  // Parsed into a separate value first, so text that does not parse leaves the old accelerator in
  // place.
  auto accelerator = parse_accelerator(**text);
  if (!accelerator) return std::unexpected(invalid(call, "accelerator", accelerator.error()));
  (*item)->accelerator = std::move(*accelerator);
  context.model().changed();
  return Json(nullptr);
}

// GTK has no window-list or Help menu roles: the submenu stays as it is.
Reply set_role(CommandCall& call, MenuContext& context) {
  // The rid and the kind are still checked, so a call on something other than a submenu fails
  // rather than seeming to work.
  auto item = item_of<is_submenu>(call, context, "a submenu");
  if (!item) return std::unexpected(std::move(item.error()));
  return Json(nullptr);
}

// For check items only. A create spec may carry "checked" for another kind, yet this operation
// refuses to read it back there.
Reply is_checked(CommandCall& call, MenuContext& context) {
  auto item = item_of<is_check>(call, context, "a check item");
  if (!item) return std::unexpected(std::move(item.error()));
  return (*item)->checked;
}

// Sets the state it is given rather than toggling, so repeating a call changes nothing more.
Reply set_checked(CommandCall& call, MenuContext& context) {
  auto item = item_of<is_check>(call, context, "a check item");
  if (!item) return std::unexpected(std::move(item.error()));
  auto checked = read_flag(call, "checked");
  if (!checked) return std::unexpected(std::move(checked.error()));
  (*item)->checked = *checked;
  context.model().changed();
  return Json(nullptr);
}

Reply set_icon(CommandCall& call, MenuContext& context) {
  auto item = item_of<is_icon>(call, context, "an icon item");
  if (!item) return std::unexpected(std::move(item.error()));
  // No value clears the icon in the same assignment. The text is stored as it comes, unlike an
  // accelerator, which has to parse first.
  auto icon = read_argument<std::optional<std::string>>(call, "icon");
  if (!icon) return std::unexpected(std::move(icon.error()));
  (*item)->icon = std::move(*icon);
  context.model().changed();
  return Json(nullptr);
}

// Menus are GTK widgets, so every operation runs on the event loop: all are synchronous.
constexpr NativeCommand kMenuOperations[] = {
    {"menu.create", with_menus<create>},
    {"menu.append", with_menus<put_items<0>>},
    {"menu.prepend", with_menus<put_items<1>>},
    {"menu.insert", with_menus<put_items<2>>},
    {"menu.remove", with_menus<remove>},
    {"menu.remove_at", with_menus<remove_at>},
    {"menu.items", with_menus<items>},
    {"menu.get", with_menus<get>},
    {"menu.popup", with_menus<popup>},
    {"menu.create_default", with_menus<create_default>},
    {"menu.set_as_app_menu", with_menus<set_as_app_menu>},
    {"menu.set_as_window_menu", with_menus<set_as_window_menu>},
    {"menu.text", with_menus<text>},
    {"menu.set_text", with_menus<set_text>},
    {"menu.is_enabled", with_menus<is_enabled>},
    {"menu.set_enabled", with_menus<set_enabled>},
    {"menu.set_accelerator", with_menus<set_accelerator>},
    {"menu.set_as_window_list_menu", with_menus<set_role>},
    {"menu.set_as_help_menu", with_menus<set_role>},
    {"menu.is_checked", with_menus<is_checked>},
    {"menu.set_checked", with_menus<set_checked>},
    {"menu.set_icon", with_menus<set_icon>},
};

}  // namespace

// The span refers to a constant array that lasts for the whole program. A new operation needs a
// body that takes the call and the context, and a row in that table wrapped in with_menus, or its
// changes are not drawn at once.
std::span<const NativeCommand> menu_module_operations() { return kMenuOperations; }

}  // namespace quillet::page_interface
