// The start-up sign-in: decides the address the main window opens first. With a shared record
// in the vault, the record is renewed and the page gets the session through the web service's
// hand-off address; otherwise the window opens the start address and the page signs in itself.
#pragma once

#include <string>
#include <string_view>

namespace quillet::signin {

// Runs once, inside the setup hook on the event loop, and blocks it for the lock wait and the
// two web-service calls (each bounded by the sign-in client's time-outs). Never fails: every
// failure falls back to `start_address`. Writes exactly one log line, and, when the shared
// sign-in is on, sets the signed-out watermark to the marker's value before taking the lock.
std::string start_shared_session(std::string_view start_address);

}  // namespace quillet::signin
