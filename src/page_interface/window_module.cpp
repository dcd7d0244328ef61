#include "src/page_interface/modules.hpp"

namespace quillet::page_interface {

std::span<const NativeCommand> window_module_operations() { return {}; }

}  // namespace quillet::page_interface
