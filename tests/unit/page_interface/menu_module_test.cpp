// The menu module's bodies against the real menu model and resource table, with a fake in place
// of GTK's drawing: the tree operations, what each page may reach, nesting limits, and the
// answers of the getters and setters.
#include <gtest/gtest.h>

#include "platform/bridge/page_menus.hpp"
#include "src/dispatch/dispatcher.hpp"
#include "src/page_interface/modules.hpp"
#include "tests/unit/dispatch/fakes.hpp"

namespace quillet::testing {
namespace {

// Hands the module a real MenuModel but only counts redraws and records popups, so a test can read
// what would have reached the screen.
class FakeMenus final : public PageMenus {
 public:
  MenuModel& model() override { return *model_; }
  // These two labels are the only windows there are. Any other label has to end in "window not
  // found".
  bool has_window(std::string_view label) override { return label == "main" || label == "other"; }
  void refresh() override { ++refreshes; }
  // Always succeeds, so an error answer to menu.popup comes from the module's own checks and not
  // from here. A refused call leaves no record.
  std::expected<void, std::string> popup(std::string_view window, MenuRid menu,
                                         std::optional<PhysicalPosition> at) override {
    popups.push_back({std::string(window), menu, at});
    return {};
  }

  // `at` is empty when the page gave no position, which is not the same as the point 0, 0.
  struct Popup {
    std::string window;
    MenuRid menu;
    std::optional<PhysicalPosition> at;
  };
  std::shared_ptr<MenuModel> model_ = std::make_shared<MenuModel>();
  std::vector<Popup> popups;
  int refreshes = 0;
};

// Joins the fake menus and the resource table into the app that commands see. It owns neither, so
// both have to outlive it.
class FakeApp final : public AppHandle {
 public:
  FakeApp(PageMenus* menus, ResourceTable* table) : menus_(menus), table_(table), runtime_(1, 1) {}
  runtime::Runtime& runtime() override { return runtime_; }
  PageMenus* page_menus() override { return menus_; }
  ResourceTable* resources() override { return table_; }

 private:
  PageMenus* menus_;
  ResourceTable* table_;
  runtime::Runtime runtime_;
};

// Lets a test act as a page: it names an operation, passes JSON arguments and says which web view
// is calling. Menu state lives in `menus`, ownership in `table`, and both start empty for each
// test.
class MenuModule : public ::testing::Test {
 protected:
  // Runs one operation the way a page's call would run: finds its row, hands it over with a
  // recorder for the reply, and waits for that reply. A name without a row comes back as an error
  // and does not crash the test.
  Reply call(std::string name, Json args = Json::object(), std::string caller = "main") {
    // The lookup has to come first, since `name` is moved into the call further down and is empty
    // or unspecified after that.
    const NativeCommand* command = page_interface::find_standard_operation(name);
    if (command == nullptr) return std::unexpected("no row " + name);
    auto record = std::make_shared<ReplyRecord>();
    run_native_command(
        *command,
        make_call({.name = std::move(name),
                   .args = std::move(args),
                   .caller = std::make_shared<FakeWebView>(caller),
                   .app = app},
                  record));
    // Anything but exactly one reply becomes the error "no reply", so an operation that never
    // answers fails its test with a readable text.
    const auto replies = record->wait_for(1);
    return replies.size() == 1 ? replies[0] : std::unexpected(std::string("no reply"));
  }
  // Folds success and failure into one string, such as `ok null` or `error window not found`, so
  // that a single comparison checks both the outcome and its content.
  std::string text(std::string name, Json args = Json::object(), std::string caller = "main") {
    return text_of(call(std::move(name), std::move(args), std::move(caller)));
  }
  // Creates an item from `options` and gives its resource id.
  MenuRid make(Json options, std::string caller = "main") {
    // A failed create is recorded as a test failure but does not stop the test. The caller then
    // goes on with id 0.
    const Reply made = call("menu.create", {{"options", std::move(options)}}, std::move(caller));
    EXPECT_TRUE(made) << made.error();
    return made ? (*made)["rid"].get<MenuRid>() : 0;
  }
  // The ids of the items of `menu`, in order.
  std::vector<std::string> ids(MenuRid menu) {
    // A listing that fails gives one entry starting with "error", so the comparison in the test
    // fails and shows the reason.
    std::vector<std::string> found;
    const Reply items = call("menu.items", {{"rid", menu}});
    if (!items) return {"error " + items.error()};
    for (const Json& item : *items) found.push_back(item["id"].get<std::string>());
    return found;
  }

  FakeMenus menus;
  ResourceTable table;
  // Declared last because it holds bare pointers to the two members above. Members are destroyed
  // in reverse order, so the fixture lets go of the app before they end.
  std::shared_ptr<AppHandle> app = std::make_shared<FakeApp>(&menus, &table);
};

TEST_F(MenuModule, CreatesEveryKindWithItsOptions) {
  // Without a `kind` the result is a plain item, enabled unless the page says otherwise. An id the
  // page gives is kept as it is.
  const Reply item = call("menu.create", {{"options", {{"id", "save"}, {"text", "Save"}}}});
  ASSERT_TRUE(item) << item.error();
  EXPECT_EQ((*item)["id"], "save");
  EXPECT_EQ((*item)["kind"], "item");
  const MenuRid rid = (*item)["rid"].get<MenuRid>();
  EXPECT_EQ(text("menu.text", {{"rid", rid}}), R"(ok "Save")");
  EXPECT_EQ(text("menu.is_enabled", {{"rid", rid}}), "ok true");

  // One option is true and the other false, so a mix-up between the two would show in the answers
  // below.
  const MenuRid check =
      make({{"kind", "check"}, {"text", "Bold"}, {"checked", true}, {"enabled", false}});
  EXPECT_EQ(text("menu.is_checked", {{"rid", check}}), "ok true");
  EXPECT_EQ(text("menu.is_enabled", {{"rid", check}}), "ok false");
  // A page that gives no id gets one made up, distinct for each item.
  const Reply unnamed = call("menu.create", {{"options", {{"text", "a"}}}});
  const Reply unnamed2 = call("menu.create", {{"options", {{"text", "b"}}}});
  EXPECT_NE((*unnamed)["id"], (*unnamed2)["id"]);

  // No text is given here. A predefined item brings its own label.
  const MenuRid copy = make({{"kind", "predefined"}, {"item", "copy"}});
  EXPECT_EQ(text("menu.text", {{"rid", copy}}), R"(ok "Copy")");
  const MenuRid icon = make({{"kind", "icon"}, {"text", "Open"}, {"icon", "document-open"}});
  EXPECT_EQ(text("menu.set_icon", {{"rid", icon}, {"icon", nullptr}}), "ok null");

  // Each row breaks one rule. A braced list of pairs that start with a string becomes a JSON
  // object and a list of plain numbers an array, so `{"items", {999}}` is {"items": [999]}. The
  // options of the last row are a bare string and no object at all.
  const struct {
    Json options;
    std::string error;
  } refused[] = {
      {{{"kind", "radio"}}, "unknown menu item kind `radio`"},
      {{{"kind", "predefined"}, {"item", "format_disk"}}, "unknown predefined menu item"},
      {{{"kind", 3}}, "`kind` must be a string"},
      {{{"text", "x"}, {"accelerator", "Ctrl+Hyper+X"}}, "invalid accelerator `Ctrl+Hyper+X`"},
      {{{"kind", "submenu"}, {"accelerator", "Ctrl+X"}}, "a submenu has no accelerator"},
      {{{"enabled", "yes"}}, "`enabled` must be a boolean"},
      {{{"items", {999}}, {"kind", "menu"}}, "menu resource 999 not found"},
      {"text", "expected a menu item object"},
  };
  const std::size_t before = menus.model().size();
  for (const auto& r : refused) {
    SCOPED_TRACE(r.options.dump());
    const std::string answer = text("menu.create", {{"options", r.options}});
    EXPECT_NE(answer.find(r.error), std::string::npos) << answer;
  }
  // A refused create leaves no node and no resource behind.
  EXPECT_EQ(menus.model().size(), before);
}

// The result does not depend on how the page orders or capitalises the modifiers: "shift+ctrl+Z"
// gives `<Control><Shift>z`, with the letter in lower case. In "Ctrl++" the first plus separates
// and the second is the key, while "Ctrl+" has no key and is refused.
TEST_F(MenuModule, AcceleratorsBecomeGtkAcceleratorTexts) {
  const struct {
    std::string_view page;
    std::string_view gtk;  // "" when refused
  } cases[] = {
      {"CmdOrCtrl+S", "<Control>s"},
      {"shift+ctrl+Z", "<Control><Shift>z"},
      {"Alt+F4", "<Alt>F4"},
      {"Ctrl++", "<Control>plus"},
      {"Super+Space", "<Super>space"},
      {"Ctrl+PageDown", "<Control>Page_Down"},
      {"Q", "q"},
      {"Ctrl+F25", ""},
      {"Ctrl+", ""},
      {"Ctrl+Hyper", ""},
      {"", ""},
      {"Ctrl+<b>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const auto parsed = parse_accelerator(c.page);
    // The text after `<<` is evaluated only when the check fails. That is why reading *parsed in
    // the first branch and parsed.error() in the second is valid: each is reached only when it
    // exists.
    if (c.gtk.empty()) {
      EXPECT_FALSE(parsed) << *parsed;
    } else {
      ASSERT_TRUE(parsed) << parsed.error();
      EXPECT_EQ(*parsed, c.gtk);
    }
  }
}

TEST_F(MenuModule, AppendPrependInsertRemoveAndFind) {
  const MenuRid menu = make({{"kind", "menu"}});
  const MenuRid a = make({{"id", "a"}}), b = make({{"id", "b"}}), c = make({{"id", "c"}}),
                d = make({{"id", "d"}});
  const MenuRid sub = make({{"kind", "submenu"}, {"id", "sub"}, {"text", "More"}});
  const MenuRid deep = make({{"id", "deep"}});

  EXPECT_EQ(text("menu.append", {{"rid", menu}, {"items", {b, c}}}), "ok null");
  EXPECT_EQ(text("menu.prepend", {{"rid", menu}, {"items", {a}}}), "ok null");
  // Positions count from 0 and the new item goes in front of the one already there: in a, b, c
  // position 2 is c, so the result is a, b, d, c.
  EXPECT_EQ(text("menu.insert", {{"rid", menu}, {"items", {d}}, {"position", 2}}), "ok null");
  EXPECT_EQ(ids(menu), (std::vector<std::string>{"a", "b", "d", "c"}));
  // A position past the end appends; an item already in a menu moves.
  EXPECT_EQ(text("menu.insert", {{"rid", menu}, {"items", {sub}}, {"position", 99}}), "ok null");
  EXPECT_EQ(text("menu.append", {{"rid", menu}, {"items", {a}}}), "ok null");
  // Placing sub at 99 gave a, b, d, c, sub. Appending a then takes it from the front, so it is
  // listed once and not twice.
  EXPECT_EQ(ids(menu), (std::vector<std::string>{"b", "d", "c", "sub", "a"}));
  EXPECT_EQ(text("menu.append", {{"rid", sub}, {"items", {deep}}}), "ok null");

  // The search goes below the first level: deep sits in sub, which sits in menu. An id that is not
  // found answers null and is not an error.
  const Reply found = call("menu.get", {{"rid", menu}, {"id", "deep"}});
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)["rid"], deep);
  EXPECT_EQ(text("menu.get", {{"rid", menu}, {"id", "nope"}}), "ok null");

  // A removal is a change the drawn bars must follow.
  std::uint64_t drawn = menus.model().generation();
  EXPECT_EQ(text("menu.remove", {{"rid", menu}, {"item", d}}), "ok null");
  EXPECT_GT(menus.model().generation(), drawn);
  // The item left its menu but is still a live resource, so the second removal complains about its
  // place and not about an unknown id.
  EXPECT_NE(text("menu.remove", {{"rid", menu}, {"item", d}}).find("is not in menu"),
            std::string::npos);
  drawn = menus.model().generation();
  // Removing by position answers with the item taken out, here b from b, d, c, sub, a without d.
  const Reply removed = call("menu.remove_at", {{"rid", menu}, {"position", 0}});
  ASSERT_TRUE(removed);
  EXPECT_EQ((*removed)["id"], "b");
  EXPECT_GT(menus.model().generation(), drawn);
  drawn = menus.model().generation();

  // Nothing is at position 9, so the answer is null. The generation has to stay the same, as
  // nothing drawn has changed.
  EXPECT_EQ(text("menu.remove_at", {{"rid", menu}, {"position", 9}}), "ok null");
  EXPECT_EQ(menus.model().generation(), drawn);
  EXPECT_EQ(ids(menu), (std::vector<std::string>{"c", "sub", "a"}));

  // Refused as a whole: nothing of a refused append lands.
  const struct {
    Json args;
    std::string error;
  } refused[] = {
      {{{"rid", menu}, {"items", {b, 12345}}}, "menu resource 12345 not found"},
      {{{"rid", menu}, {"items", {b, b}}}, "is given twice"},
      {{{"rid", sub}, {"items", {sub}}}, "cannot be put inside itself"},
      {{{"rid", a}, {"items", {b}}}, "is a item, not a menu"},
      {{{"rid", sub}, {"items", {menu}}}, "is a menu and cannot be an item"},
      {{{"rid", menu}, {"items", "b"}}, "expected a list of resource ids"},
      {{{"rid", menu}, {"items", {-1}}}, "expected u64"},
      {{{"rid", "1"}, {"items", {b}}}, "invalid type: string \"1\", expected u64"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.args.dump());
    const std::string answer = text("menu.append", r.args);
    EXPECT_NE(answer.find(r.error), std::string::npos) << answer;
  }
  EXPECT_EQ(ids(menu), (std::vector<std::string>{"c", "sub", "a"}));
  // Putting a container inside its own descendant would make a loop.
  const MenuRid inner = make({{"kind", "submenu"}, {"id", "inner"}});
  ASSERT_EQ(text("menu.append", {{"rid", sub}, {"items", {inner}}}), "ok null");
  EXPECT_NE(text("menu.append", {{"rid", inner}, {"items", {sub}}}).find("inside itself"),
            std::string::npos);
}

TEST_F(MenuModule, NestingIsBoundedWhetherBuiltStepByStepOrInOneSpec) {
  // One submenu inside the next, appended one call at a time: refused at the limit.
  MenuRid outer = make({{"kind", "menu"}});
  // Counts the outer menu as level 1 and grows by one with each append that succeeds. With a limit
  // of 32, 31 appends go through and the next one breaks the loop while levels is 32. The bound of
  // 40 ends the loop even if no limit were applied, and the comparison then fails.
  std::size_t levels = 1;
  for (; levels < 40; ++levels) {
    const MenuRid next = make({{"kind", "submenu"}});
    if (!call("menu.append", {{"rid", outer}, {"items", {next}}})) break;
    outer = next;
  }
  EXPECT_EQ(levels, MenuModel::kMaxDepth);

  // A spec nested 100,000 levels deep, as a page could send it: an error, and nothing made.
  Json spec = {{"kind", "item"}};
  // Builds the tree from the inside out: each pass makes the spec so far the only child of a new
  // submenu. Moving it keeps every pass equally cheap, whatever the depth already reached.
  for (int i = 0; i < 100000; ++i) {
    Json wrapper = {{"kind", "submenu"}, {"items", Json::array()}};
    wrapper["items"].push_back(std::move(spec));
    spec = std::move(wrapper);
  }
  const std::size_t before = menus.model().size();
  // Moved, not copied: a JSON value's copy recurses.
  Json args = Json::object();
  args["options"] = std::move(spec);
  // The error has to come without recursing through the whole spec, since that many nested calls
  // could exhaust the stack.
  const std::string answer = text("menu.create", std::move(args));
  EXPECT_NE(answer.find("menus nest at most 32 levels deep"), std::string::npos) << answer;
  EXPECT_EQ(menus.model().size(), before);
  EXPECT_EQ(table.find_any("main", before + 100), nullptr);

  // Within the limit, one spec makes the whole tree, every node its own resource.
  const Reply tree =
      call("menu.create",
           {{"options",
             {{"kind", "menu"},
              {"items",
               Json::array({{{"kind", "submenu"},
                             {"text", "File"},
                             {"items", Json::array({{{"id", "open"}, {"text", "Open"}}})}}})}}}});
  ASSERT_TRUE(tree) << tree.error();
  // The create answers only for the outermost menu. The item inside is found through its id, and
  // its own resource id is then looked up in the table under the page that made the tree.
  const Reply open = call("menu.get", {{"rid", (*tree)["rid"]}, {"id", "open"}});
  // A search that finds nothing succeeds with null, so success alone would not prove that the item
  // is there.
  ASSERT_TRUE(open && open->is_object());
  EXPECT_NE(table.find_any("main", (*open)["rid"].get<MenuRid>()), nullptr);
}

TEST_F(MenuModule, EachPageReachesOnlyItsOwnMenusAndReleasesDropThem) {
  const MenuRid menu = make({{"kind", "menu"}});
  const MenuRid item = make({{"id", "x"}, {"text", "X"}});
  ASSERT_EQ(text("menu.append", {{"rid", menu}, {"items", {item}}}), "ok null");

  // Another web view sees the ids as unknown, for reading and for changing alike.
  const std::string unknown = "error menu resource " + std::to_string(item) + " not found";
  EXPECT_EQ(text("menu.text", {{"rid", item}}, "other"), unknown);
  EXPECT_EQ(text("menu.set_text", {{"rid", item}, {"text", "mine"}}, "other"), unknown);
  // The menu belongs to the calling page but the item does not. Owning the target is not enough;
  // each item in the list has to be the caller's as well.
  const MenuRid foreign = make({{"kind", "menu"}}, "other");
  EXPECT_NE(text("menu.append", {{"rid", foreign}, {"items", {item}}}, "other").find("not found"),
            std::string::npos);
  // Asked again by the owner, to show that the refused set_text changed nothing.
  EXPECT_EQ(text("menu.text", {{"rid", item}}), R"(ok "X")");

  ASSERT_EQ(text("menu.set_as_app_menu", {{"rid", menu}}), "ok null");
  // Releasing the item through the resource table takes it out of its menu; releasing the
  // menu ends it as the application's menu.
  ASSERT_TRUE(table.release("main", item));
  EXPECT_EQ(ids(menu), std::vector<std::string>{});
  EXPECT_EQ(text("menu.text", {{"rid", item}}), unknown);
  // Releasing the item leaves the menu that held it alone, so it still serves as the bar.
  EXPECT_EQ(menus.model().menu_bar_of("main"), menu);
  // Drops everything "main" owns at once. The menu made by "other" has to survive, which the last
  // line checks by listing it.
  table.drop_owner("main");
  EXPECT_EQ(menus.model().menu_bar_of("main"), std::nullopt);
  EXPECT_EQ(text("menu.items", {{"rid", foreign}}, "other"), "ok []");
}

TEST_F(MenuModule, GettersSettersAndTheKindsTheyApplyTo) {
  const MenuRid menu = make({{"kind", "menu"}});
  const MenuRid item = make({{"text", "Plain"}});
  const MenuRid check = make({{"kind", "check"}, {"text", "Check"}});
  const MenuRid sub = make({{"kind", "submenu"}, {"text", "Window"}});
  const MenuRid icon = make({{"kind", "icon"}, {"text", "Icon"}});

  // Taken after the items are made, so the comparison below can only be met by a redraw that a
  // setter asked for.
  const int refreshes = menus.refreshes;
  // Text is kept as given: markup and underscores are the page's literal text.
  EXPECT_EQ(text("menu.set_text", {{"rid", item}, {"text", "<b>Save_As</b> &amp;"}}), "ok null");
  EXPECT_EQ(text("menu.text", {{"rid", item}}), R"(ok "<b>Save_As</b> &amp;")");
  EXPECT_EQ(text("menu.set_enabled", {{"rid", item}, {"enabled", false}}), "ok null");
  EXPECT_EQ(text("menu.is_enabled", {{"rid", item}}), "ok false");
  EXPECT_EQ(text("menu.set_checked", {{"rid", check}, {"checked", true}}), "ok null");
  EXPECT_EQ(text("menu.is_checked", {{"rid", check}}), "ok true");
  EXPECT_EQ(text("menu.set_accelerator", {{"rid", item}, {"accelerator", "Ctrl+P"}}), "ok null");
  // Read from the model, which holds the text in GTK's form and not as the page wrote it. Null
  // further down removes the accelerator, leaving the field empty.
  EXPECT_EQ(menus.model().find(item)->accelerator, "<Control>p");
  EXPECT_EQ(text("menu.set_accelerator", {{"rid", item}, {"accelerator", nullptr}}), "ok null");
  EXPECT_EQ(menus.model().find(item)->accelerator, std::nullopt);
  EXPECT_EQ(text("menu.set_icon", {{"rid", icon}, {"icon", "edit-copy"}}), "ok null");
  // The two macOS roles change nothing here.
  const std::uint64_t generation = menus.model().generation();
  EXPECT_EQ(text("menu.set_as_window_list_menu", {{"rid", sub}}), "ok null");
  EXPECT_EQ(text("menu.set_as_help_menu", {{"rid", sub}}), "ok null");
  EXPECT_EQ(menus.model().generation(), generation);
  EXPECT_GT(menus.refreshes, refreshes);

  // The rows cover an operation on the wrong kind of item, a value of the wrong type and a missing
  // key. The number 1 is not taken for true. The id 4000000000 does not fit a signed 32-bit number
  // and must come back whole in the message. Empty braces make the last arguments a JSON null,
  // which is reported as a missing key too.
  const struct {
    std::string name;
    Json args;
    std::string error;
  } refused[] = {
      {"menu.is_checked", {{"rid", item}}, "is a item, not a check item"},
      {"menu.set_checked", {{"rid", check}, {"checked", 1}}, "expected a boolean"},
      {"menu.set_checked", {{"rid", check}}, "missing required key checked"},
      {"menu.text", {{"rid", menu}}, "is a menu, not an item with text"},
      {"menu.set_icon", {{"rid", item}, {"icon", "x"}}, "not an icon item"},
      {"menu.set_accelerator",
       {{"rid", sub}, {"accelerator", "Ctrl+A"}},
       "not an item with an accelerator"},
      {"menu.set_accelerator",
       {{"rid", item}, {"accelerator", "Ctrl+Nope"}},
       "invalid accelerator"},
      {"menu.set_as_help_menu", {{"rid", item}}, "not a submenu"},
      {"menu.text", {{"rid", 4000000000}}, "menu resource 4000000000 not found"},
      {"menu.text", {}, "missing required key rid"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name + " " + r.args.dump());
    const std::string answer = text(r.name, r.args);
    EXPECT_NE(answer.find(r.error), std::string::npos) << answer;
  }
  // If the call without `checked` had been taken as false, the mark set earlier would be gone now.
  EXPECT_EQ(text("menu.is_checked", {{"rid", check}}), "ok true");
}

TEST_F(MenuModule, MenuBarsContextMenusAndTheDefaultMenu) {
  const Reply made = call("menu.create_default");
  ASSERT_TRUE(made) << made.error();
  const MenuRid standard = (*made)["rid"].get<MenuRid>();
  const Reply bars = call("menu.items", {{"rid", standard}});
  ASSERT_TRUE(bars);
  // Stops the test if the count is off. A later check reads the first entry by its index.
  ASSERT_EQ(bars->size(), 4u);
  std::vector<std::string> titles;
  for (const Json& bar : *bars) {
    EXPECT_EQ(bar["kind"], "submenu");
    titles.push_back(call("menu.text", {{"rid", bar["rid"]}})->get<std::string>());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Window"}));

  const MenuRid own = make({{"kind", "menu"}, {"id", "own"}});
  // Each answers the menu it replaced.
  EXPECT_EQ(text("menu.set_as_app_menu", {{"rid", standard}}), "ok null");
  EXPECT_EQ(text("menu.set_as_window_menu", {{"rid", own}}), "ok null");
  // A window's own menu goes before the application's. "main" now shows own, while "other" has
  // none set and falls back to standard.
  EXPECT_EQ(menus.model().menu_bar_of("main"), own);
  EXPECT_EQ(menus.model().menu_bar_of("other"), standard);
  // The application's menu was still standard, as setting a window's menu did not touch it. The
  // caller made that menu, so it may be told its id.
  const Reply replaced = call("menu.set_as_app_menu", {{"rid", own}});
  ASSERT_TRUE(replaced);
  EXPECT_EQ((*replaced)["rid"], standard);
  // `label` picks the window. Without it, as in the calls above, the caller's own window is meant.
  EXPECT_EQ(text("menu.set_as_window_menu", {{"rid", own}, {"label", "kelbo-game"}}),
            "error window not found");
  // A submenu holds items like a menu does, but it cannot serve as a bar.
  EXPECT_NE(text("menu.set_as_window_menu", {{"rid", bars->at(0)["rid"]}}).find("is not a menu"),
            std::string::npos);
  // A page cannot tell which menu of another page it replaced.
  const MenuRid foreign = make({{"kind", "menu"}}, "other");
  EXPECT_EQ(text("menu.set_as_app_menu", {{"rid", foreign}}, "other"), "ok null");

  EXPECT_EQ(text("menu.popup", {{"rid", own}}), "ok null");
  // Shows the menu in another window than the caller's. Fractions are dropped, so 10.7 becomes 10
  // and not 11.
  EXPECT_EQ(text("menu.popup", {{"rid", own}, {"label", "other"}, {"x", 10.7}, {"y", 20}}),
            "ok null");
  ASSERT_EQ(menus.popups.size(), 2u);
  EXPECT_EQ(menus.popups[0].window, "main");
  EXPECT_EQ(menus.popups[0].at, std::nullopt);
  EXPECT_EQ(menus.popups[1].window, "other");
  EXPECT_EQ(menus.popups[1].at, (PhysicalPosition{10, 20}));
  // A point far off any screen is held to a range that converts to pixels.
  EXPECT_EQ(text("menu.popup", {{"rid", own}, {"x", 1e300}, {"y", -1e300}}), "ok null");
  ASSERT_EQ(menus.popups.size(), 3u);
  // Both coordinates are held to 1 << 24, which is 16777216, in either direction. Converting 1e300
  // to an int directly would be undefined behaviour.
  EXPECT_EQ(menus.popups[2].at, (PhysicalPosition{1 << 24, -(1 << 24)}));
  // One coordinate alone is an error. The other is not filled in with 0.
  EXPECT_NE(text("menu.popup", {{"rid", own}, {"x", 1}}).find("needs both"), std::string::npos);
  EXPECT_EQ(text("menu.popup", {{"rid", own}, {"label", "nope"}}), "error window not found");
  // Still the two popups from before and the one held to the range: neither refused call got as
  // far as drawing.
  EXPECT_EQ(menus.popups.size(), 3u);
}

}  // namespace
}  // namespace quillet::testing
