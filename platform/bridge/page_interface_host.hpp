// What the standard page interface's application, path and web-view modules ask of the running
// shell, in plain C++ types. Implemented over GTK and GLib in platform/shell/; every method may
// be called from any thread (the shell carries GTK work to its event loop).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// The folders of the user's session that the shell looks up; everything else the path module
// derives from these.
enum class UserFolder {
  kAudio,
  kDocuments,
  kDownloads,
  kPictures,
  kPublic,
  kVideos,
  kDesktop,
  kTemplates,
  kHome,
  kCache,    // XDG_CACHE_HOME
  kConfig,   // XDG_CONFIG_HOME
  kData,     // XDG_DATA_HOME
  kRuntime,  // XDG_RUNTIME_DIR, with no fallback
  kTemp,
};

struct WebViewEntry {
  std::string label;
  std::string window_label;
};

// Physical pixels.
struct PixelPoint {
  std::int64_t x = 0;
  std::int64_t y = 0;
};
struct PixelSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

class PageInterfaceHost {
 public:
  virtual ~PageInterfaceHost() = default;
  // The folder's absolute path, or nullopt when the session does not set it.
  virtual std::optional<std::string> user_folder(UserFolder folder) = 0;
  virtual std::vector<WebViewEntry> web_views() = 0;
  // The web view's place inside its window and its size. The error is the shell's text.
  virtual std::expected<PixelPoint, std::string> web_view_position(std::string_view label) = 0;
  virtual std::expected<PixelSize, std::string> web_view_size(std::string_view label) = 0;
};

}  // namespace quillet
