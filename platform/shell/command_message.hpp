// Reading one message of the page API's relay: this run's key, the sending document's address
// and the command with its arguments. Plain C++ over GLib only, so it is tested without a display.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "platform/bridge/command_call.hpp"

namespace quillet::shell {

// The relay writes "<key>\n<document address>\n<command JSON>"; the JSON is
// {"cmd":"<name>","args":<value>} or {"cmd":"<name>","bytes":"<base64>"}.
inline constexpr char kMessageSeparator = '\n';

// Bounds on what a page can make the event loop parse: large enough for an installer chunk,
// small enough that one message cannot stall every window or exhaust memory.
inline constexpr std::size_t kMaxCommandText = std::size_t{256} << 20;  // bytes of JSON text
inline constexpr std::size_t kMaxNesting = 300;                         // arrays and objects

struct CommandMessage {
  std::string document_url;  // location.href of the sender, as its relay read it
  std::string name;
  CommandArgs args;
};

enum class MessageFault {
  NotOurs,      // does not begin with this run's key: dropped unanswered, nothing else read
  Invalid,      // ours, but not a command the relay writes: "invalid command message"
  OutOfMemory,  // ours, but reading it ran out of memory
};

inline constexpr std::string_view kInvalidMessageText = "invalid command message";
inline constexpr std::string_view kOutOfMemoryText = "out of memory reading the command message";

// Checks the key first, in time independent of where a wrong key differs, and reads nothing
// else of a message that does not carry it. Never throws.
std::expected<CommandMessage, MessageFault> read_command_message(std::string_view text,
                                                                 std::string_view key);

// True when `text` nests arrays and objects deeper than `limit` (brackets inside strings do not
// count). Stops at the first level past the limit, so a flood of "[" costs only that prefix.
bool nests_deeper_than(std::string_view text, std::size_t limit);

// Whether two addresses have the same scheme, host and port, both with a host. The web view's
// committed address and a sender's own address differ in origin only when the sender is a
// document that is no longer there.
bool same_origin(std::string_view a, std::string_view b);

}  // namespace quillet::shell
