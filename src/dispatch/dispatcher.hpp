// The native command dispatcher: the one handler of every admitted own command.
#pragma once

#include "platform/bridge/command_call.hpp"
#include "src/dispatch/command_table.hpp"

namespace quillet {

// Answers `call` when its name is a native command and gives true: a synchronous command has
// been answered when this returns, an asynchronous one runs as a task that will answer it.
// Gives false, and leaves `call` untouched and unanswered, for any other name; the caller then
// answers "Command {} not found". Runs on the event-loop thread.
bool dispatch_native_command(CommandCall&& call);

// Runs one row of the command table on `call` and answers it; dispatch_native_command is the
// lookup followed by this.
void run_native_command(const NativeCommand& command, CommandCall&& call);

// Sends `reply` through the call's reply channel, which it consumes: a call is answered once.
void send_reply(CommandCall& call, Reply reply);

}  // namespace quillet
