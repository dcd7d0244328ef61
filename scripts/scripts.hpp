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
// The desktop bridge that every window's initialization script ends with, before the maker's
// domain is written in place of its token: windows take quillet::desktop_bridge_script().
extern const std::string_view kDesktopBridgeTemplate;
// The offline page, with the tokens @@TITLE@@ (twice), @@ERROR_LINE@@ and @@RETRY@@.
extern const std::string_view kOfflinePageTemplate;

}  // namespace quillet::scripts
