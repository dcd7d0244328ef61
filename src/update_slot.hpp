// The one pending installer download of the updater, shared by its commands.
#pragma once

namespace quillet {

// Empty until the updater's commands arrive; the setup hook registers one per process.
struct UpdateSlot {};

}  // namespace quillet
