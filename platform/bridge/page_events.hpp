// Page events as the command bodies reach them: listeners that a page registers, and events sent
// to the listeners of every page or of one window's.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// A listener belongs to the page that registered it, in the web view of window `page_label`,
// and is dropped when that web view commits its next document or goes away. A listener without
// a target hears the events sent to every page and those sent to its own window; one with a
// target hears the events sent to every page and those sent to that label. Every method may be
// called from any thread.
class PageEvents {
 public:
  virtual ~PageEvents() = default;

  // The new listener's id, unique for the run. Fails when the window has no live web view.
  virtual std::expected<std::uint64_t, std::string> listen(std::string_view page_label,
                                                           std::string event,
                                                           std::optional<std::string> target) = 0;
  // Removes the page's own listener `id` of `event`; another page's listener is never touched.
  // Removing a listener that is gone is no failure.
  virtual void unlisten(std::string_view page_label, std::string_view event, std::uint64_t id) = 0;
  // Sends `event` with `payload_json` (a JSON text) to the listeners of every page, or to those
  // of the window labelled `target`. The payload reaches each page as data, never as script.
  virtual std::expected<void, std::string> emit(std::string_view event,
                                                std::string_view payload_json,
                                                std::optional<std::string_view> target) = 0;
};

}  // namespace quillet
