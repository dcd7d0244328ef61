#include "src/dispatch/dispatcher.hpp"

namespace quillet {
namespace {

// Owns the call for as long as its asynchronous body runs, then answers it.
runtime::Task<void> run_async_command(AsyncBody body, CommandCall call) {
  Reply reply = co_await body(call);
  send_reply(call, std::move(reply));
}

}  // namespace

void send_reply(CommandCall& call, Reply reply) {
  std::unique_ptr<ReplyChannel> channel = std::move(call.reply);
  if (!channel) return;
  if (reply) {
    channel->ok(std::move(*reply));
  } else {
    channel->error(std::move(reply.error()));
  }
}

void run_native_command(const NativeCommand& command, CommandCall&& call) {
  CommandCall owned = std::move(call);
  if (command.sync != nullptr) {
    send_reply(owned, command.sync(owned));
    return;
  }
  if (!owned.app) {
    send_reply(owned, std::unexpected("the asynchronous run time is not available"));
    return;
  }
  runtime::Runtime& runtime = owned.app->runtime();
  // A run time that is shutting down destroys the task unrun; the shell's reply channel then
  // goes unanswered with it, as the page is going away too.
  runtime.spawn(run_async_command(command.async, std::move(owned)));
}

bool dispatch_native_command(CommandCall&& call) {
  const NativeCommand* command = find_native_command(call.name);
  if (command == nullptr) return false;
  run_native_command(*command, std::move(call));
  return true;
}

}  // namespace quillet
