// The standard page interface's permission manifests: one per module ("core:<module>"), each with
// an allowing and a denying entry for every operation of the module and a default set of the
// operations a page may call, and the umbrella "core" whose default set names the nine module
// sets. The capability grants "core:default" and nothing else of the standard interface.
#pragma once

#include "manifest/permission_manifest.hpp"

namespace quillet::manifest {

// The ten manifests, keyed "core" and "core:<module>".
PermissionManifests build_core_permission_manifests();

// "core:" followed by the module's name.
std::string core_manifest_key(std::string_view module);

}  // namespace quillet::manifest
