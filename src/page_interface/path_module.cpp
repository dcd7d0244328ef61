// Path computations and the standard folders. Nothing here opens, creates or checks a file: the
// folders come from the session's settings, the rest is text.
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "quillet/build_settings.hpp"
#include "src/dispatch/arguments.hpp"
#include "src/page_interface/modules.hpp"
#include "src/page_interface/posix_path.hpp"
#include "src/page_interface/shell_access.hpp"

namespace quillet::page_interface {
namespace {

enum class Base { kUser, kExecutableFolder };

struct FolderKind {
  std::string_view name;  // as the page names it
  Base base;
  UserFolder user;          // for Base::kUser
  bool app = false;         // inside the application's own sub-folder, named APP_IDENTIFIER
  std::string_view suffix;  // then this
};

// The folders by the XDG base directory and user-dirs conventions. Local data and data are one
// folder on this system; fonts live under the data folder; the program's resources lie beside it.
constexpr FolderKind kFolderKinds[] = {
    {"audio", Base::kUser, UserFolder::kAudio, false, ""},
    {"document", Base::kUser, UserFolder::kDocuments, false, ""},
    {"download", Base::kUser, UserFolder::kDownloads, false, ""},
    {"picture", Base::kUser, UserFolder::kPictures, false, ""},
    {"public", Base::kUser, UserFolder::kPublic, false, ""},
    {"video", Base::kUser, UserFolder::kVideos, false, ""},
    {"desktop", Base::kUser, UserFolder::kDesktop, false, ""},
    {"home", Base::kUser, UserFolder::kHome, false, ""},
    {"font", Base::kUser, UserFolder::kData, false, "fonts"},
    {"template", Base::kUser, UserFolder::kTemplates, false, ""},
    {"cache", Base::kUser, UserFolder::kCache, false, ""},
    {"config", Base::kUser, UserFolder::kConfig, false, ""},
    {"data", Base::kUser, UserFolder::kData, false, ""},
    {"local_data", Base::kUser, UserFolder::kData, false, ""},
    {"runtime", Base::kUser, UserFolder::kRuntime, false, ""},
    {"app_config", Base::kUser, UserFolder::kConfig, true, ""},
    {"app_data", Base::kUser, UserFolder::kData, true, ""},
    {"app_local_data", Base::kUser, UserFolder::kData, true, ""},
    {"app_cache", Base::kUser, UserFolder::kCache, true, ""},
    {"app_log", Base::kUser, UserFolder::kData, true, "logs"},
    {"resource", Base::kExecutableFolder, UserFolder::kHome, false, ""},
    {"temp", Base::kUser, UserFolder::kTemp, false, ""},
    {"executable", Base::kExecutableFolder, UserFolder::kHome, false, ""},
};
static_assert(std::size(kFolderKinds) == 23);

// A path is a C string to every system call: a NUL inside would silently cut it short.
std::expected<std::string, std::string> checked(std::string path, std::string_view key) {
  if (path.find('\0') != std::string::npos) {
    return std::unexpected("path " + std::string(key) + " holds a NUL character");
  }
  return path;
}

std::expected<std::string, std::string> read_path(const CommandCall& call, std::string_view key) {
  auto path = read_argument<std::string>(call, key);
  if (!path) return std::unexpected(std::move(path.error()));
  return checked(std::move(*path), key);
}

std::expected<std::vector<std::string>, std::string> read_segments(const CommandCall& call) {
  constexpr std::string_view kKey = "paths";
  auto looked_up = detail::look_up(call, kKey);
  if (!looked_up) return std::unexpected(std::move(looked_up.error()));
  const Json* value = *looked_up;
  if (value == nullptr) return std::unexpected(detail::missing_key_text(call.name, kKey));
  if (!value->is_array()) {
    return std::unexpected(
        detail::mismatch_text(call.name, kKey, "invalid type, expected a sequence of strings"));
  }
  std::vector<std::string> segments;
  segments.reserve(value->size());
  for (const Json& segment : *value) {
    auto text = ArgumentType<std::string>::from(segment);
    if (!text) return std::unexpected(detail::mismatch_text(call.name, kKey, text.error()));
    auto path = checked(std::move(*text), kKey);
    if (!path) return std::unexpected(std::move(path.error()));
    segments.push_back(std::move(*path));
  }
  return segments;
}

std::expected<std::string, std::string> folder_path(const CommandCall& call,
                                                    const FolderKind& kind) {
  if (kind.base == Base::kExecutableFolder) {
    if (!call.app) return std::unexpected(std::string("the shell is not running"));
    auto program = call.app->program_path();
    if (!program)
      return std::unexpected("the program's own path is unknown: " + program.error().message());
    return posix_path::dirname(*program);
  }
  auto host = interface_host(call);
  if (!host) return std::unexpected(std::move(host.error()));
  std::optional<std::string> base = (*host)->user_folder(kind.user);
  if (!base || base->empty() || !posix_path::is_absolute(*base)) {
    return std::unexpected("the " + std::string(kind.name) + " folder is not set");
  }
  std::string path = std::move(*base);
  if (kind.app) path += "/" + std::string(settings::kAppIdentifier);
  if (!kind.suffix.empty()) path += "/" + std::string(kind.suffix);
  path = posix_path::normalize(path);
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

Reply folder(CommandCall& call) {
  auto name = read_argument<std::string>(call, "folder");
  if (!name) return std::unexpected(std::move(name.error()));
  const FolderKind* kind = nullptr;
  for (const FolderKind& candidate : kFolderKinds) {
    if (candidate.name == *name) kind = &candidate;
  }
  if (kind == nullptr) return std::unexpected("unknown folder kind `" + *name + "`");
  auto relative = read_argument<std::optional<std::string>>(call, "path");
  if (!relative) return std::unexpected(std::move(relative.error()));
  if (*relative) {
    auto path = checked(std::move(**relative), "path");
    if (!path) return std::unexpected(std::move(path.error()));
    **relative = std::move(*path);
  }

  auto base = folder_path(call, *kind);
  if (!base) return std::unexpected(std::move(base.error()));
  if (!*relative || (*relative)->empty()) return std::move(*base);
  // A path "in" a folder stays in it: an absolute path or one that climbs out is some other place.
  const std::string inside = posix_path::normalize(**relative);
  if (posix_path::is_absolute(inside) || inside == ".." || inside.starts_with("../")) {
    return std::unexpected(std::string("the path must be relative and stay inside the folder"));
  }
  const std::string parts[] = {std::move(*base), inside};
  return posix_path::join(parts);
}

Reply resolve(CommandCall& call) {
  auto segments = read_segments(call);
  if (!segments) return std::unexpected(std::move(segments.error()));
  std::error_code error;
  const std::filesystem::path working = std::filesystem::current_path(error);
  if (error) return std::unexpected("the working folder is unknown: " + error.message());
  return posix_path::resolve(*segments, working.string());
}

Reply normalize(CommandCall& call) {
  auto path = read_path(call, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  return posix_path::normalize(*path);
}

Reply join(CommandCall& call) {
  auto segments = read_segments(call);
  if (!segments) return std::unexpected(std::move(segments.error()));
  return posix_path::join(*segments);
}

Reply dirname(CommandCall& call) {
  auto path = read_path(call, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  return posix_path::dirname(*path);
}

Reply extname(CommandCall& call) {
  auto path = read_path(call, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  return posix_path::extname(*path);
}

Reply basename(CommandCall& call) {
  auto path = read_path(call, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  auto suffix = read_argument<std::optional<std::string>>(call, "ext");
  if (!suffix) return std::unexpected(std::move(suffix.error()));
  return posix_path::basename(*path, suffix->value_or(""));
}

Reply is_absolute(CommandCall& call) {
  auto path = read_path(call, "path");
  if (!path) return std::unexpected(std::move(path.error()));
  return posix_path::is_absolute(*path);
}

constexpr NativeCommand kOperations[] = {
    {"path.folder", folder},     {"path.resolve", resolve},         {"path.normalize", normalize},
    {"path.join", join},         {"path.dirname", dirname},         {"path.extname", extname},
    {"path.basename", basename}, {"path.is_absolute", is_absolute},
};

}  // namespace

std::span<const NativeCommand> path_module_operations() { return kOperations; }

}  // namespace quillet::page_interface
