#include "manifest/package_kind.hpp"

#include "quillet/build_settings.hpp"

namespace quillet::manifest {

std::optional<std::string_view> recorded_package_kind() {
  if (settings::kPackageKind.empty()) return std::nullopt;
  return settings::kPackageKind;
}

}  // namespace quillet::manifest
