// Application queries: the program's identity, the shell's, and how it was packaged.
#include "manifest/app_identity.hpp"
#include "manifest/package_kind.hpp"
#include "quillet/build_settings.hpp"
#include "src/page_interface/modules.hpp"

namespace quillet::page_interface {
namespace {

// The web-view shell is this program's own layer and is versioned with it.
constexpr std::string_view kShellVersion = "1.0.0";

Reply version(CommandCall&) { return std::string(manifest::kVersion); }
Reply name(CommandCall&) { return std::string(manifest::kProductName); }
Reply shell_version(CommandCall&) { return std::string(kShellVersion); }
Reply identifier(CommandCall&) { return std::string(settings::kAppIdentifier); }
Reply package_kind(CommandCall&) {
  if (const auto kind = manifest::recorded_package_kind()) return std::string(*kind);
  return nullptr;
}
Reply supports_multiple_windows(CommandCall&) { return true; }

constexpr NativeCommand kOperations[] = {
    {"app.version", version},
    {"app.name", name},
    {"app.shell_version", shell_version},
    {"app.identifier", identifier},
    {"app.package_kind", package_kind},
    {"app.supports_multiple_windows", supports_multiple_windows},
};

}  // namespace

std::span<const NativeCommand> app_module_operations() { return kOperations; }

}  // namespace quillet::page_interface
