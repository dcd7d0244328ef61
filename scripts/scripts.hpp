#pragma once

#include <string_view>

// Page scripts shipped inside the program; their text lives in the .js files beside this header.
namespace quillet::scripts {

// The global page API: `window.__KELBO_SHELL__` with `core.invoke`.
extern const std::string_view kGlobalApiScript;
// The desktop bridge added to pages on the maker's hosts.
extern const std::string_view kDesktopBridgeScript;
// The offline page, with the tokens @@TITLE@@ (twice), @@ERROR_LINE@@ and @@RETRY@@.
extern const std::string_view kOfflinePageTemplate;

}  // namespace quillet::scripts
