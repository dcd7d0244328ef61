// The kind of package the program was built for, as the packaging step records it.
#pragma once

#include <optional>
#include <string_view>

namespace quillet::manifest {

// "deb", "rpm", "appimage", "msi" or "nsis"; nullopt for a program built outside packaging.
std::optional<std::string_view> recorded_package_kind();

}  // namespace quillet::manifest
