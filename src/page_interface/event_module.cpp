// event.listen, event.unlisten, event.emit and event.emit_to: a page's own listeners, and events
// that a page sends to every page or to one window's.
#include "platform/bridge/page_events.hpp"
#include "src/dispatch/arguments.hpp"
#include "src/page_interface/modules.hpp"

namespace quillet::page_interface {
namespace {

// Counted in bytes. The refusal text in read_event_name spells out 256 as well, so change both
// together.
constexpr std::size_t kMaxEventNameBytes = 256;

// Event names are identifiers the pages agree on ("kelbo://update-progress"), so anything else
// is refused up front rather than carried about.
bool is_event_name(std::string_view name) {
  // The length is tested first, so the loop never runs over more than 256 bytes.
  if (name.empty() || name.size() > kMaxEventNameBytes) return false;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' || c == '_' ||
                         c == '.';
    if (!allowed) return false;
  }
  return true;
}

// listen, unlisten and send all read the name here, so a name that can be sent can also be
// listened to.
std::expected<std::string, std::string> read_event_name(const CommandCall& call) {
  auto name = read_argument<std::string>(call, "event");
  if (!name) return name;
  if (!is_event_name(*name)) {
    return std::unexpected(
        "invalid event name: 1 to 256 ASCII letters, digits, \"-\", \"/\", \":\", \"_\" or \".\"");
  }
  return name;
}

// Success always carries a non-null pointer, so callers use it without a test of their own. It is
// borrowed, not owned.
std::expected<PageEvents*, std::string> page_events_of(const CommandCall& call) {
  PageEvents* events = call.app ? call.app->page_events() : nullptr;
  if (events == nullptr) return std::unexpected("page events are not available");
  return events;
}

// The payload as JSON text: absent and null alike give null.
std::expected<std::string, std::string> read_payload(const CommandCall& call) {
  auto value = detail::look_up(call, "payload");
  if (!value) return std::unexpected(std::move(value.error()));
  if (*value == nullptr) return std::string("null");
  // -1 gives compact text on one line. The replace handler matters: by default dump throws on
  // invalid UTF-8, whereas here the bad bytes become U+FFFD.
  return (*value)->dump(-1, ' ', false, Json::error_handler_t::replace);
}

Reply listen(CommandCall& call) {
  auto window = calling_window(call);
  if (!window) return std::unexpected(std::move(window.error()));
  auto name = read_event_name(call);
  if (!name) return std::unexpected(std::move(name.error()));
  auto target = read_argument<std::optional<std::string>>(call, "target");
  if (!target) return std::unexpected(std::move(target.error()));
  auto events = page_events_of(call);
  if (!events) return std::unexpected(std::move(events.error()));
  // The listener is registered under the caller's own window label, not one read from the
  // arguments. The id in the reply is what unlisten needs later, along with the same event name.
  auto id = (*events)->listen((*window)->label(), std::move(*name), std::move(*target));
  if (!id) return std::unexpected(std::move(id.error()));
  return *id;
}

// Names the listener by the caller's label, the event name and the id together. Once these are
// read the reply is null, and nothing in it tells whether such a listener was there.
Reply unlisten(CommandCall& call) {
  auto window = calling_window(call);
  if (!window) return std::unexpected(std::move(window.error()));
  auto name = read_event_name(call);
  if (!name) return std::unexpected(std::move(name.error()));
  auto id = read_argument<std::uint64_t>(call, "id");
  if (!id) return std::unexpected(std::move(id.error()));
  auto events = page_events_of(call);
  if (!events) return std::unexpected(std::move(events.error()));
  (*events)->unlisten((*window)->label(), *name, *id);
  return nullptr;
}

// The common end of emit and emit_to: an empty target stands for every page.
Reply send(CommandCall& call, std::optional<std::string> target) {
  auto name = read_event_name(call);
  if (!name) return std::unexpected(std::move(name.error()));
  auto payload = read_payload(call);
  if (!payload) return std::unexpected(std::move(payload.error()));
  auto events = page_events_of(call);
  if (!events) return std::unexpected(std::move(events.error()));
  auto sent = (*events)->emit(*name, *payload, target);
  if (!sent) return std::unexpected(std::move(sent.error()));
  return nullptr;
}

Reply emit(CommandCall& call) { return send(call, std::nullopt); }

Reply emit_to(CommandCall& call) {
  // Read as a plain string and not as an optional, so a call that gets as far as send has a target
  // and cannot turn into a send to every page.
  auto target = read_argument<std::string>(call, "target");
  if (!target) return std::unexpected(std::move(target.error()));
  return send(call, std::move(*target));
}

constexpr NativeCommand kEventOperations[] = {
    {"event.listen", listen},
    {"event.unlisten", unlisten},
    {"event.emit", emit},
    {"event.emit_to", emit_to},
};

}  // namespace

// The table is constant and lasts as long as the program, so the span stays valid.
std::span<const NativeCommand> event_module_operations() { return kEventOperations; }

}  // namespace quillet::page_interface
