// The way of a page's own command into the shell: admission, then the native dispatcher.
#pragma once

#include "manifest/app_context.hpp"
#include "platform/bridge/command_call.hpp"

namespace quillet {

// Admits `call` against the application's capability and hands an admitted call, with the
// grants that admitted it, to the dispatcher. A refused call is answered with the refusal text
// and is never logged; an admitted name the dispatcher does not answer with
// "Command {} not found". Runs on the event-loop thread; answers every call exactly once.
void route_page_command(const manifest::AppContext& app, CommandCall call);

// "Command {} not found", with the name exactly as the page sent it.
std::string not_found_text(std::string_view command);

}  // namespace quillet
