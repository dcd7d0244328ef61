// The operations of the web-view shell's standard page interface, module by module: the names
// under which a page sends them ("<module>.<operation>", for example "window.is_maximized") and
// from which their permission identifiers follow. Granted operations stand in the order of their
// module's default set; the others are in the manifests but in no set, so no page can call them.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace quillet::manifest {

struct StandardModule {
  std::string_view name;  // as the page sends it, before the "."
  std::span<const std::string_view> granted;      // the default set, in its order
  std::span<const std::string_view> not_granted;  // in the manifest only
};

namespace standard_operations {

inline constexpr std::string_view kAppGranted[] = {
    "version",        "name",           "shell_version",   "identifier", "package_kind",
    "listen_to_platform", "unlisten_platform", "supports_multiple_windows",
};
inline constexpr std::string_view kAppNotGranted[] = {
    "hide", "show", "default_window_icon", "list_data_stores", "remove_data_store", "set_theme",
    "set_dock_visibility",
};

inline constexpr std::string_view kEventGranted[] = {"listen", "unlisten", "emit", "emit_to"};

inline constexpr std::string_view kImageGranted[] = {"from_rgba", "from_bytes", "from_path",
                                                     "rgba", "size"};

inline constexpr std::string_view kMenuGranted[] = {
    "create",          "append",       "prepend",          "insert",
    "remove",          "remove_at",    "items",            "get",
    "popup",           "create_default", "set_as_app_menu", "set_as_window_menu",
    "text",            "set_text",     "is_enabled",       "set_enabled",
    "set_accelerator", "set_as_window_list_menu", "set_as_help_menu", "is_checked",
    "set_checked",     "set_icon",
};

inline constexpr std::string_view kPathGranted[] = {
    "folder", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute",
};

inline constexpr std::string_view kResourcesGranted[] = {"release"};

inline constexpr std::string_view kTrayGranted[] = {
    "create",    "find",        "remove",          "set_icon",
    "set_menu",  "set_tooltip", "set_title",       "set_visible",
    "set_icon_folder", "set_icon_as_template", "set_icon_with_template", "set_menu_on_left_click",
};

inline constexpr std::string_view kWebviewGranted[] = {"list", "position", "size",
                                                       "toggle_devtools"};
inline constexpr std::string_view kWebviewNotGranted[] = {
    "clear_browsing_data", "create", "create_window", "print",   "move_to_window",
    "set_auto_resize",     "set_background_color",    "focus",   "set_position",
    "set_size",            "set_zoom",                "close",   "hide",
    "show",
};

inline constexpr std::string_view kWindowGranted[] = {
    "list",
    "scale_factor",
    "inner_position",
    "outer_position",
    "inner_size",
    "outer_size",
    "is_fullscreen",
    "is_minimized",
    "is_maximized",
    "is_focused",
    "is_decorated",
    "is_resizable",
    "is_maximizable",
    "is_minimizable",
    "is_closable",
    "is_visible",
    "is_enabled",
    "title",
    "current_monitor",
    "primary_monitor",
    "monitor_from_point",
    "all_monitors",
    "cursor_position",
    "theme",
    "is_always_on_top",
    "activity_name",
    "scene_identifier",
    "drag_region_toggle_maximize",
};
inline constexpr std::string_view kWindowNotGranted[] = {
    "center",
    "close",
    "create",
    "destroy",
    "hide",
    "maximize",
    "minimize",
    "request_attention",
    "set_always_below",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_badge_label",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorated",
    "set_effects",
    "set_enabled",
    "focus",
    "set_focusable",
    "set_fullscreen",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_position",
    "set_progress",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size",
    "set_size_limits",
    "set_skip_taskbar",
    "set_theme",
    "set_title",
    "set_title_bar_style",
    "set_on_all_workspaces",
    "show",
    "start_moving",
    "start_resizing",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};

}  // namespace standard_operations

// In the byte order of their manifest keys ("core:app" ... "core:window").
inline constexpr StandardModule kStandardModules[] = {
    {"app", standard_operations::kAppGranted, standard_operations::kAppNotGranted},
    {"event", standard_operations::kEventGranted, {}},
    {"image", standard_operations::kImageGranted, {}},
    {"menu", standard_operations::kMenuGranted, {}},
    {"path", standard_operations::kPathGranted, {}},
    {"resources", standard_operations::kResourcesGranted, {}},
    {"tray", standard_operations::kTrayGranted, {}},
    {"webview", standard_operations::kWebviewGranted, standard_operations::kWebviewNotGranted},
    {"window", standard_operations::kWindowGranted, standard_operations::kWindowNotGranted},
};

// The umbrella set "core:default" names the module sets in this order.
inline constexpr std::string_view kCoreDefaultOrder[] = {
    "path", "event", "window", "webview", "app", "image", "resources", "menu", "tray",
};

}  // namespace quillet::manifest
