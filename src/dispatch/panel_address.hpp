// The panel's built-in address, parsed once: it is fixed when the program is built.
#pragma once

#include <string>

#include "url/url.hpp"

namespace quillet {

// nullptr when the built-in address does not parse.
const url::Url* panel_address();
// Its serialized host; empty when the address does not parse.
const std::string& panel_host();

}  // namespace quillet
