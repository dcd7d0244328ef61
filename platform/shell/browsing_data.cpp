// The web engine's shared context and where it keeps browsing data.
#include <filesystem>

#include "platform/os/files.hpp"
#include "platform/os/process.hpp"
#include "platform/shell/native.hpp"

namespace quillet::shell {

std::expected<std::unique_ptr<Shell::Engine>, std::string> make_engine(Shell& shell) {
  const std::string& identifier = shell.settings().identifier;
  if (identifier.empty()) return std::unexpected("no application identifier");
  // Every copy of the program of one user shares these folders, since both names come from the
  // identifier alone.
  const auto data_dir = std::filesystem::path(g_get_user_data_dir()) / identifier;
  const auto cache_dir = std::filesystem::path(g_get_user_cache_dir()) / identifier;

  // Both folders hold the panel's session cookies and storage: 0700, as the XDG base-directory
  // rules ask, and made before the engine can create them under the umask. Without persistent
  // storage cookies live only as long as the process, and a panel's sign-in would not survive a
  // restart.
  for (const auto& dir : {data_dir, cache_dir}) {
    if (auto made = os::create_private_dir_all(dir); !made) {
      return std::unexpected("cannot create the browsing-data folder " + dir.string() + ": " +
                             os::io_error_text(made.error()));
    }
  }
  auto engine = std::make_unique<Shell::Engine>();
  engine->data_manager = adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  engine->context =
      adopt(webkit_web_context_new_with_website_data_manager(engine->data_manager.get()));

  const auto cookies = data_dir / "cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(
      webkit_web_context_get_cookie_manager(engine->context.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  register_app_scheme(engine->context.get(), shell);
  return engine;
}

}  // namespace quillet::shell
