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

// The shell's own pages: exactly the origin app://localhost, with no user name, password or
// port. The app scheme's handler serves these and nothing else, so that every page the shell
// shows under the scheme is local and no other address is: a refused app:// address shows the
// web engine's error page under that address, which must not pass for one of ours.
bool is_local_page(const url::Url& address);

// The shell serves its embedded pages only at app://localhost/ and nothing over http or https,
// so only that origin is local; an http(s) address on localhost is some other server's page.
CallerOrigin classify_caller_origin(std::string_view page_address);

}  // namespace quillet::manifest
