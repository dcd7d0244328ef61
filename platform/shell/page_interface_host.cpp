/*
 * Answers queries about the user's folders, the open web views and where a view lies in its
 * window. Folder lookups call GLib or read the environment directly, while whatever touches
 * windows or widgets is handed to the shell through post_and_wait. A false result from that call
 * means the event loop has ended, which becomes an empty list of views or an error text for
 * position and size.
 */
#include "platform/shell/page_interface_host.hpp"

#include <cstdlib>

#include "platform/shell/native.hpp"

namespace quillet::shell {
namespace {

constexpr std::string_view kNoWebView = "webview not found";
constexpr std::string_view kLoopEnded = "the event loop has ended";

// Copies a C string that stays the property of GLib or the environment. Null and empty both count
// as "no such folder", so a variable that is set but empty gives nullopt and not an empty path.
std::optional<std::string> text_of(const char* path) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  return std::string(path);
}

// GLib returns null for a special folder the user has not configured; text_of turns that into
// nullopt.
std::optional<std::string> special_folder(GUserDirectory directory) {
  return text_of(g_get_user_special_dir(directory));
}

// The web view's allocation in physical pixels: its origin inside the window's client area and
// its size.
struct Bounds {
  PixelPoint origin;
  PixelSize size;
};

class ShellPageInterfaceHost final : public PageInterfaceHost {
 public:
  explicit ShellPageInterfaceHost(Shell& shell) : shell_(shell) {}

  std::optional<std::string> user_folder(UserFolder folder) override {
    switch (folder) {
      case UserFolder::kAudio:
        return special_folder(G_USER_DIRECTORY_MUSIC);
      case UserFolder::kDocuments:
        return special_folder(G_USER_DIRECTORY_DOCUMENTS);
      case UserFolder::kDownloads:
        return special_folder(G_USER_DIRECTORY_DOWNLOAD);
      case UserFolder::kPictures:
        return special_folder(G_USER_DIRECTORY_PICTURES);
      case UserFolder::kPublic:
        return special_folder(G_USER_DIRECTORY_PUBLIC_SHARE);
      case UserFolder::kVideos:
        return special_folder(G_USER_DIRECTORY_VIDEOS);
      case UserFolder::kDesktop:
        return special_folder(G_USER_DIRECTORY_DESKTOP);
      case UserFolder::kTemplates:
        return special_folder(G_USER_DIRECTORY_TEMPLATES);
      case UserFolder::kHome:
        return text_of(g_get_home_dir());
      case UserFolder::kCache:
        return text_of(g_get_user_cache_dir());
      case UserFolder::kConfig:
        return text_of(g_get_user_config_dir());
      case UserFolder::kData:
        return text_of(g_get_user_data_dir());
      case UserFolder::kRuntime:
        // GLib falls back to the cache folder, which is no runtime folder: private to the user,
        // removed at log-out. Without the variable there is none.
        return text_of(std::getenv("XDG_RUNTIME_DIR"));
      case UserFolder::kTemp:
        return text_of(g_get_tmp_dir());
    }
    // Reached only with a value outside the enumerators above, since each of those cases returns.
    return std::nullopt;
  }

  std::vector<WebViewEntry> web_views() override {
    // The labels are copied on the loop and used after it has moved on, so a window listed here
    // may be gone when its label is next looked up.
    auto labels = shell_.post_and_wait([this] { return shell_.window_labels(); });
    std::vector<WebViewEntry> views;
    if (!labels) return views;
    // Every window holds exactly one web view, which bears the window's label.
    for (std::string& label : *labels) views.push_back({label, label});
    return views;
  }

  std::expected<PixelPoint, std::string> web_view_position(std::string_view label) override {
    auto bounds = bounds_of(label);
    if (!bounds) return std::unexpected(std::move(bounds.error()));
    return bounds->origin;
  }

  std::expected<PixelSize, std::string> web_view_size(std::string_view label) override {
    auto bounds = bounds_of(label);
    if (!bounds) return std::unexpected(std::move(bounds.error()));
    return bounds->size;
  }

 private:
  // Origin and size are read in one visit to the loop and so belong to the same layout. There are
  // two layers of failure: the outer result tells whether the lambda ran, the inner one whether
  // the window was found.
  std::expected<Bounds, std::string> bounds_of(std::string_view label) {
    // The lambda holds `label` as a view of the caller's text, which is sound because this call
    // waits for the lambda to finish.
    auto answer = shell_.post_and_wait([this, label]() -> std::expected<Bounds, std::string> {
      const std::shared_ptr<Window> window = shell_.find_window(label);
      if (!window || !window->alive()) return std::unexpected(std::string(kNoWebView));
      GtkWidget* view = GTK_WIDGET(native_web_view(*window));
      GtkWidget* toplevel = GTK_WIDGET(native_window(*window));
      GtkAllocation allocation;
      gtk_widget_get_allocation(view, &allocation);
      int x = 0;
      int y = 0;
      // An unrealized (never shown) window has no layout yet: its web view sits at the origin.
      if (!gtk_widget_translate_coordinates(view, toplevel, 0, 0, &x, &y)) x = y = 0;
      // GTK lays out in logical pixels. At scale 2, a view below a menu bar 30 high, at (0, 30)
      // and 800 x 570 in size, is reported as origin (0, 60) and size 1600 x 1140. The 64-bit
      // factor widens the products.
      const std::int64_t scale = gtk_widget_get_scale_factor(view);
      return Bounds{.origin = {x * scale, y * scale},
                    .size = {std::int64_t{allocation.width} * scale,
                             std::int64_t{allocation.height} * scale}};
    });
    if (!answer) return std::unexpected(std::string(kLoopEnded));
    return std::move(*answer);
  }

  Shell& shell_;
};

}  // namespace

std::unique_ptr<PageInterfaceHost> make_page_interface_host(Shell& shell) {
  return std::make_unique<ShellPageInterfaceHost>(shell);
}

}  // namespace quillet::shell
