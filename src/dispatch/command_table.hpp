// The names the native dispatcher answers, each with its body.
#pragma once

#include <span>
#include <string_view>

#include "platform/bridge/command_call.hpp"
#include "platform/runtime/task.hpp"

namespace quillet {

// A synchronous body runs inside the dispatcher's call on the event-loop thread; an
// asynchronous one runs as a task on the run time. Either reads its own arguments from the call
// and gives the reply; the dispatcher sends it.
using SyncBody = Reply (*)(CommandCall& call);
using AsyncBody = runtime::Task<Reply> (*)(CommandCall& call);

struct NativeCommand {
  std::string_view name;
  SyncBody sync = nullptr;    // set for a synchronous command
  AsyncBody async = nullptr;  // set for an asynchronous one
};

// The command whose name is byte for byte `name` (no trimming, no case folding), or nullptr.
// Costs one length test and a byte comparison with each name of that length.
const NativeCommand* find_native_command(std::string_view name);

// Every row, in table order.
std::span<const NativeCommand> native_commands();

}  // namespace quillet
