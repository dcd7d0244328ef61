#include "src/dispatch/dispatcher.hpp"

#include "src/page_interface/modules.hpp"

namespace quillet {
namespace {

constexpr std::string_view kNoRunTime = "the asynchronous run time is not available";

// The call as a task owns it. A run time that is shutting down destroys a spawned task unrun,
// and with it this holder: the call is then answered here, so that it still gets its one reply.
struct PendingCall {
  CommandCall call;

  explicit PendingCall(CommandCall&& c) : call(std::move(c)) {}
  PendingCall(PendingCall&&) = default;
  ~PendingCall() {
    if (call.reply) send_reply(call, std::unexpected(std::string(kNoRunTime)));
  }
};

runtime::Task<void> run_async_command(AsyncBody body, PendingCall pending) {
  Reply reply = co_await body(pending.call);
  send_reply(pending.call, std::move(reply));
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
    send_reply(owned, std::unexpected(std::string(kNoRunTime)));
    return;
  }
  // Held here too: a refused task takes the call's own reference down with it.
  const std::shared_ptr<AppHandle> app = owned.app;
  app->runtime().spawn(run_async_command(command.async, PendingCall(std::move(owned))));
}

bool dispatch_native_command(CommandCall&& call) {
  const NativeCommand* command = find_native_command(call.name);
  if (command == nullptr) command = page_interface::find_standard_operation(call.name);
  if (command == nullptr) return false;
  run_native_command(*command, std::move(call));
  return true;
}

}  // namespace quillet
