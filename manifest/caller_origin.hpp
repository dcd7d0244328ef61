// Who sent a command: a page the shell serves itself, a remote page, or an address we cannot read.
#pragma once

#include <string_view>
#include <variant>

#include "url/url.hpp"

namespace quillet::manifest {

// A page served from the embedded store at app://localhost/.
struct LocalCaller {};
// Any other page, with its parsed address.
struct RemoteCaller {
  url::Url address;
};
// The page address did not parse: every grant refuses it.
struct UnparsableCaller {};

using CallerOrigin = std::variant<LocalCaller, RemoteCaller, UnparsableCaller>;

// The shell serves its embedded pages only at app://localhost/ and nothing over http or https,
// so only that origin is local; an http(s) address on localhost is some other server's page.
CallerOrigin classify_caller_origin(std::string_view page_address);

}  // namespace quillet::manifest
