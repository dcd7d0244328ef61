#include "src/dispatch/route.hpp"

#include "manifest/admission.hpp"
#include "manifest/caller_origin.hpp"
#include "src/dispatch/dispatcher.hpp"

namespace quillet {

std::string not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

void route_page_command(const manifest::AppContext& app, CommandCall call) {
  const manifest::CallerOrigin origin = manifest::classify_caller_origin(call.caller_document_url);
  // Every web view is the one web view of its window and bears the window's label.
  const std::string label = call.caller ? call.caller->label() : std::string();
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
