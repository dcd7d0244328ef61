/*
 * Draws the menu model as GTK menu bars and context menus, and carries the user's choices back. A
 * refresh compares the model's generation with the last one drawn and rebuilds the bars when they
 * differ, while a context menu is built for one use and then destroyed. Both are filled by the
 * same recursion over the model's nodes. Widgets keep a node's id and not its address, so a choice
 * looks the node up again, then either acts on the window or sends an event to the page that owns
 * the item.
 */
#include "platform/shell/page_menus.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "platform/shell/native.hpp"

namespace quillet::shell {
namespace {

class GtkPageMenus;

// What an item's "activate" handler needs: the menus, the item, and the window it is shown over
// (the target of editing and window actions).
struct Activation {
  GtkPageMenus* menus;
  // An id, because the node can be released while its widget is still on screen; the lookup in
  // activate() then finds nothing and the click is ignored.
  MenuRid rid;
  std::string window;
};

// Data of a window's "destroy" handler, allocated per connection and deleted by GLib together with
// the closure.
struct WindowLink {
  GtkPageMenus* menus;
  std::string label;
};

// A window's menu bar, above its web view in a box made when the first bar is shown.
struct Bar {
  // Stays in place when the bar is taken away, with the web view still inside, and is used again
  // for the next bar.
  GtkWidget* box = nullptr;
  // Null while the window shows no bar.
  GtkWidget* menu_bar = nullptr;
  GtkAccelGroup* accelerators = nullptr;  // owned by the window once added to it
};

// Destroys `widget` from an idle callback. The extra reference keeps the pointer valid until then,
// even if something else destroys the widget first, and is dropped by the callback.
void destroy_later(GtkWidget* widget) {
  // The menu is deactivated before its chosen item is activated: destroying it at once would
  // take the item with it.
  g_idle_add(
      [](gpointer data) -> gboolean {
        gtk_widget_destroy(GTK_WIDGET(data));
        g_object_unref(data);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(widget));
}

class GtkPageMenus final : public PageMenus {
 public:
  GtkPageMenus(Shell& shell, MenuEventSink sink) : shell_(shell), sink_(std::move(sink)) {
    // Menus released from outside a menu operation (the resources module, the end of their
    // page) leave the bars at the loop's next turn.
    model_->on_release([this] {
      // Folds many releases into one redraw: ten menus released in the same turn post a single
      // refresh.
      if (refresh_posted_) return;
      refresh_posted_ = true;
      shell_.post([this] {
        // Cleared before the refresh, so that a release happening during it can post another.
        refresh_posted_ = false;
        refresh();
      });
    });
    if (!sink_) {
      // The target is the label of the item's owner. Delivery therefore reaches that page's
      // listeners that named no target, and also listeners on other pages that named this label as
      // theirs.
      sink_ = [this](std::string_view event, std::string_view payload, std::string_view target) {
        shell_.emit_event(event, payload, target);
      };
    }
  }

  MenuModel& model() override { return *model_; }

  bool has_window(std::string_view label) override {
    const auto window = shell_.find_window(label);
    return window && window->alive();
  }

  void refresh() override {
    // Comes before the generation check, so that a window opened since the last refresh is watched
    // even if no menu has changed.
    watch_windows();
    if (model_->generation() == drawn_generation_) return;
    drawn_generation_ = model_->generation();
    for (const std::string& label : shell_.window_labels()) {
      const auto shown = model_->menu_bar_of(label);
      // A label in bars_ is visited even when it has nothing to show, because its old bar must be
      // removed. A window that never had a bar is left untouched, and its web view stays a direct
      // child.
      if (shown || bars_.contains(label)) draw_bar(label, shown);
    }
  }

  std::expected<void, std::string> popup(std::string_view label, MenuRid rid,
                                         std::optional<PhysicalPosition> at) override {
    const auto window = shell_.find_window(label);
    if (!window || !window->alive()) return std::unexpected(std::string("window not found"));
    GtkWidget* toplevel = GTK_WIDGET(native_window(*window));
    GdkWindow* gdk = gtk_widget_get_window(toplevel);
    // A menu is placed relative to a GDK window, which does not exist until the toplevel is
    // realized; a hidden or unmapped window is refused as well.
    if (gdk == nullptr || !gtk_widget_get_mapped(toplevel)) {
      return std::unexpected(std::string("the window is not shown"));
    }
    GtkWidget* menu = gtk_menu_new();
    // Without an accelerator group the items display their shortcuts but do not react to the keys.
    fill(GTK_MENU_SHELL(menu), rid, window->label(), nullptr);
    gtk_menu_attach_to_widget(GTK_MENU(menu), toplevel, nullptr);
    // The menu serves one showing: closing it, with or without a choice, schedules its
    // destruction.
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                       destroy_later(GTK_WIDGET(shell));
                     }),
                     nullptr);
    gtk_widget_show_all(menu);
    if (at) {
      const int scale = gtk_widget_get_scale_factor(toplevel);
      // The position arrives in physical pixels and GTK expects logical ones. At scale 2, (301,
      // 80) becomes (150, 40), the odd pixel being dropped. With both gravities at north-west, the
      // menu's top left corner lands on that point.
      const GdkRectangle point{at->x / scale, at->y / scale, 1, 1};
      gtk_menu_popup_at_rect(GTK_MENU(menu), gdk, &point, GDK_GRAVITY_NORTH_WEST,
                             GDK_GRAVITY_NORTH_WEST, nullptr);
    } else {
      // With a null trigger GTK uses the event being handled now to find the pointer.
      gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
    }
    // Success means that the menu was asked for, not that something was chosen; a choice arrives
    // later through activate().
    return {};
  }

  // Called from an item's "activate" signal, whether by mouse, keyboard or accelerator. Predefined
  // items act on the window and send no event; the others report their id to the owner's page.
  void activate(const Activation& activation, GtkMenuItem* widget) {
    const MenuNode* node = model_->find(activation.rid);
    if (node == nullptr) return;
    if (node->kind == MenuKind::kPredefined) {
      run_predefined(node->predefined, activation.window);
      return;
    }
    if (node->kind == MenuKind::kCheck) {
      // GTK has already toggled what it shows; the model follows without a redraw.
      if (auto owned = model_->node(node->owner, activation.rid)) {
        (*owned)->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget));
      }
    }
    // By default dump() throws on text that is not UTF-8, and here the exception would pass
    // through GTK's C frames. Bad bytes are replaced instead. An item with id "open" gives
    // {"id":"open"}.
    const std::string payload = nlohmann::json{{"id", node->id}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    // A copy, since the sink may run code that releases the menu, and the node with it, while the
    // target is still in use.
    const std::string owner = node->owner;
    sink_(kMenuActivateEvent, payload, owner);
  }

  // Runs while the window is being destroyed. The widgets in its Bar go down with the window, so
  // the entry is just dropped. Clearing both records lets a later window with the same label be
  // watched afresh and get a box of its own.
  void window_destroyed(const std::string& label) {
    bars_.erase(label);
    watched_.erase(label);
    // Drawn at the next refresh: the closing window is not to be drawn in any more.
    model_->forget_window(label);
  }

 private:
  // A window's closing ends its own menu bar.
  void watch_windows() {
    for (const std::string& label : shell_.window_labels()) {
      // Keeps it to one handler per window, however often refresh() runs.
      if (watched_.contains(label)) continue;
      const auto window = shell_.find_window(label);
      if (!window || !window->alive()) continue;
      watched_.insert(label);
      // The label handed to window_destroyed() lives in the link, so it stays valid while the
      // copies in bars_ and watched_ are erased.
      g_signal_connect_data(
          native_window(*window), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            auto* link = static_cast<WindowLink*>(data);
            link->menus->window_destroyed(link->label);
          }),
          new WindowLink{this, label},
          [](gpointer data, GClosure*) { delete static_cast<WindowLink*>(data); },
          static_cast<GConnectFlags>(0));
    }
  }

  // Replaces the whole bar instead of patching it; an empty `shown` just removes the old one.
  void draw_bar(const std::string& label, std::optional<MenuRid> shown) {
    const auto window = shell_.find_window(label);
    if (!window || !window->alive()) return;
    GtkWindow* toplevel = native_window(*window);
    // Creates the entry at the first bar, and from then on refresh() visits this window even when
    // it has no bar to show.
    Bar& bar = bars_[label];
    if (bar.menu_bar != nullptr) {
      gtk_widget_destroy(bar.menu_bar);
      bar.menu_bar = nullptr;
    }
    if (!shown) return;
    if (bar.box == nullptr) {
      // The web view moves into a box below the bar; the window keeps its one web view.
      GtkWidget* view = GTK_WIDGET(native_web_view(*window));
      // Removing the view from the window drops the container's reference, which could be the last
      // one and would end the page. This reference bridges the gap until the box holds its own.
      g_object_ref(view);
      gtk_container_remove(GTK_CONTAINER(toplevel), view);
      bar.box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      // The view is packed from the end and takes the spare room, while a bar is packed from the
      // start, so a bar added at any later time still lands above it.
      gtk_box_pack_end(GTK_BOX(bar.box), view, TRUE, TRUE, 0);
      g_object_unref(view);
      gtk_container_add(GTK_CONTAINER(toplevel), bar.box);
      gtk_widget_show(bar.box);
      // One group serves all the bars this window gets, as it is made together with the box.
      bar.accelerators = gtk_accel_group_new();
      gtk_window_add_accel_group(toplevel, bar.accelerators);
      g_object_unref(bar.accelerators);
    }
    bar.menu_bar = gtk_menu_bar_new();
    fill(GTK_MENU_SHELL(bar.menu_bar), *shown, label, bar.accelerators);
    gtk_box_pack_start(GTK_BOX(bar.box), bar.menu_bar, FALSE, FALSE, 0);
    gtk_widget_show_all(bar.menu_bar);
  }

  // Nesting is bounded by MenuModel::kMaxDepth, so the recursion is too.
  void fill(GtkMenuShell* shell, MenuRid rid, const std::string& window,
            GtkAccelGroup* accelerators) {
    const MenuNode* container = model_->find(rid);
    // An id that is no longer in the model leaves the menu empty.
    if (container == nullptr) return;
    for (MenuRid child : container->children) {
      // A null item is skipped: the child has been released, or is a top-level menu, which has no
      // form as an item.
      if (GtkWidget* item = make_item(child, window, accelerators)) {
        gtk_menu_shell_append(shell, item);
      }
    }
  }

  // Builds the widget for one node and, for a submenu, everything below it by calling fill()
  // again. The caller must append the result to a menu, which takes over the new widget.
  GtkWidget* make_item(MenuRid rid, const std::string& window, GtkAccelGroup* accelerators) {
    const MenuNode* node = model_->find(rid);
    if (node == nullptr) return nullptr;
    // Labels made this way show their text as it is: no markup, no mnemonic underscores.
    const char* text = node->text.c_str();
    GtkWidget* item = nullptr;
    switch (node->kind) {
      case MenuKind::kMenu:
        return nullptr;
      case MenuKind::kSubmenu: {
        item = gtk_menu_item_new_with_label(text);
        GtkWidget* submenu = gtk_menu_new();
        if (accelerators != nullptr) gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
        fill(GTK_MENU_SHELL(submenu), rid, window, accelerators);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
        break;
      }
      case MenuKind::kItem:
        item = gtk_menu_item_new_with_label(text);
        break;
      case MenuKind::kCheck:
        item = gtk_check_menu_item_new_with_label(text);
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
        break;
      // A menu item holds a single child, so image and text share a box. The text is an
      // accelerator label tied to the item, because a plain label would not show the shortcut.
      case MenuKind::kIcon: {
        item = gtk_menu_item_new();
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        GtkWidget* image =
            gtk_image_new_from_icon_name(node->icon ? node->icon->c_str() : "", GTK_ICON_SIZE_MENU);
        GtkWidget* label = gtk_accel_label_new(text);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
        gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(item), box);
        break;
      }
      case MenuKind::kPredefined:
        // Returns early, so a separator gets no shortcut, no enabled state and no handler.
        if (node->predefined == PredefinedItem::kSeparator) return gtk_separator_menu_item_new();
        item = gtk_menu_item_new_with_label(text);
        break;
    }
    gtk_widget_set_sensitive(item, node->enabled);
    if (node->accelerator) add_accelerator(item, *node->accelerator, accelerators);
    // Connected after the check state is set, which would otherwise count as an activation.
    g_signal_connect_data(
        item, "activate", G_CALLBACK(+[](GtkMenuItem* widget, gpointer data) {
          auto* activation = static_cast<Activation*>(data);
          activation->menus->activate(*activation, widget);
        }),
        new Activation{this, rid, window},
        [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
        static_cast<GConnectFlags>(0));
    return item;
  }

  static void add_accelerator(GtkWidget* item, const std::string& accelerator,
                              GtkAccelGroup* accelerators) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(accelerator.c_str(), &key, &modifiers);
    // Text that GTK cannot parse yields key 0; the item then stays usable, without a shortcut.
    if (key == 0) return;
    if (accelerators != nullptr) {
      // A menu bar's keys work while its window has the focus, and show beside the item.
      gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
    } else if (GtkWidget* label = find_accel_label(item)) {
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
    }
  }

  // Knows the two shapes make_item() builds: the label as the item's direct child, or inside the
  // box of an icon item. A new item layout must fit one of them, or its shortcut will not appear
  // in context menus.
  static GtkWidget* find_accel_label(GtkWidget* item) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    if (child != nullptr && GTK_IS_ACCEL_LABEL(child)) return child;
    if (child != nullptr && GTK_IS_BOX(child)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(child));
      GtkWidget* found = nullptr;
      for (GList* at = children; at != nullptr; at = at->next) {
        if (GTK_IS_ACCEL_LABEL(at->data)) found = GTK_WIDGET(at->data);
      }
      // Frees the list alone; the widgets in it belong to the box.
      g_list_free(children);
      return found;
    }
    return nullptr;
  }

  // Acts on the window the menu was shown over, which need not be the page that owns the menu.
  // That window may have closed since, in which case nothing happens.
  void run_predefined(PredefinedItem item, const std::string& label) {
    const auto window = shell_.find_window(label);
    if (!window || !window->alive()) return;
    WebKitWebView* view = native_web_view(*window);
    GtkWindow* toplevel = native_window(*window);
    const auto edit = [view](const char* command) {
      webkit_web_view_execute_editing_command(view, command);
    };
    switch (item) {
      case PredefinedItem::kSeparator:
        break;
      case PredefinedItem::kUndo:
        edit(WEBKIT_EDITING_COMMAND_UNDO);
        break;
      case PredefinedItem::kRedo:
        edit(WEBKIT_EDITING_COMMAND_REDO);
        break;
      case PredefinedItem::kCut:
        edit(WEBKIT_EDITING_COMMAND_CUT);
        break;
      case PredefinedItem::kCopy:
        edit(WEBKIT_EDITING_COMMAND_COPY);
        break;
      case PredefinedItem::kPaste:
        edit(WEBKIT_EDITING_COMMAND_PASTE);
        break;
      case PredefinedItem::kSelectAll:
        edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
        break;
      case PredefinedItem::kMinimize:
        gtk_window_iconify(toplevel);
        break;
      case PredefinedItem::kMaximize:
        // The current state is read at each activation, so the item also toggles correctly after
        // the user has maximized the window by other means.
        if (gtk_window_is_maximized(toplevel)) {
          gtk_window_unmaximize(toplevel);
        } else {
          gtk_window_maximize(toplevel);
        }
        break;
      case PredefinedItem::kFullscreen: {
        // GTK 3 offers no fullscreen query on the window itself, so the state comes from its GDK
        // window. A window not yet realized has none and is taken as not fullscreen.
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(toplevel));
        if (gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
          gtk_window_unfullscreen(toplevel);
        } else {
          gtk_window_fullscreen(toplevel);
        }
        break;
      }
      case PredefinedItem::kCloseWindow:
        window->close();
        break;
      case PredefinedItem::kQuit:
        // The exit is posted, so the loop quits on a later turn, after this signal handler has
        // returned.
        shell_.request_exit(0);
        break;
    }
  }

  Shell& shell_;
  MenuEventSink sink_;
  std::shared_ptr<MenuModel> model_ = std::make_shared<MenuModel>();
  bool refresh_posted_ = false;
  std::uint64_t drawn_generation_ = 0;
  std::map<std::string, Bar, std::less<>> bars_;
  // Labels of the windows whose "destroy" signal is already connected.
  std::set<std::string, std::less<>> watched_;
};

}  // namespace

std::unique_ptr<PageMenus> make_page_menus(Shell& shell, MenuEventSink sink) {
  return std::make_unique<GtkPageMenus>(shell, std::move(sink));
}

}  // namespace quillet::shell
