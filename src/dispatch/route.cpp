#include "src/dispatch/route.hpp"

#include "manifest/admission.hpp"
#include "manifest/caller_origin.hpp"
#include "src/dispatch/dispatcher.hpp"

namespace quillet {
namespace {

// The last sending document's address and its classification. A page calls many commands from
// one committed address, and classifying it parses the whole address, which is most of what
// admission costs. Classification is a pure function of the text, so an exactly equal text
// gives exactly the same answer; the page's address itself is still read afresh for each call.
// Commands are routed on the event-loop thread only; thread_local keeps the memo sound should
// anything else ever route.
struct LastCaller {
  std::string address;
  manifest::CallerOrigin origin = manifest::classify_caller_origin(address);
};

const manifest::CallerOrigin& classify_memoized(std::string_view address) {
  thread_local LastCaller last;
  if (address != last.address) {
    manifest::CallerOrigin origin = manifest::classify_caller_origin(address);
    last.address.assign(address);
    last.origin = std::move(origin);
  }
  return last.origin;
}

}  // namespace

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

void route_page_command(const manifest::AppContext& app, CommandCall call) {
  const manifest::CallerOrigin& origin = classify_memoized(call.caller_document_url);
  // Every web view is the one web view of its window and bears the window's label.
  const std::string_view label = call.caller ? std::string_view(call.caller->label()) : "";
  auto grants =
      manifest::admit_command(app.permissions.capability, call.name, label, label, origin);
  if (!grants) {
    send_reply(call, std::unexpected(manifest::refusal_text(call.name)));
    return;
  }
  call.grants = std::move(*grants);
  if (!dispatch_native_command(std::move(call))) {
    // Not consumed: the dispatcher leaves an unknown name's call as it was.
    send_reply(call, std::unexpected(not_found_text(call.name)));
  }
}

}  // namespace quillet
