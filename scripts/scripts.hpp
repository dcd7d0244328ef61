#pragma once

#include <string_view>

// Page scripts shipped inside the program; their text lives in the .js files beside this header.
namespace quillet::scripts {

// The global page API: `window.__KELBO_SHELL__` with `core.invoke`.
extern const std::string_view kGlobalApiScript;
// The shell's half of the page API, for its own script world: carries the invocation key.
extern const std::string_view kInvokeRelayScript;
// The drag regions: double-click to maximize or restore, press to ask to move the window.
extern const std::string_view kDragRegionScript;
// The desktop bridge added to pages on the maker's hosts.
extern const std::string_view kDesktopBridgeScript;

}  // namespace quillet::scripts
