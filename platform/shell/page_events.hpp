// The pages' event listeners, kept by the shell per web view, and the page events of the
// command bodies over them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bridge/page_events.hpp"
#include "platform/shell/shell.hpp"

namespace quillet::shell {

// Event-loop thread only.
struct Shell::EventListeners {
  struct Listener {
    std::uint64_t id;
    std::string event;
    std::optional<std::string> target;
  };
  struct Page {
    std::string label;
    std::vector<Listener> listeners;
  };
  // By web view (a WebKitWebView*); a page's entry lives as long as its web view.
  std::map<const void*, Page> pages;
  std::uint64_t next_id = 1;
};

// The page events of the command bodies, over `shell`'s listeners.
std::unique_ptr<PageEvents> make_page_events(Shell& shell);

// How many listeners the page of window `label` has; for the tests. Event-loop thread only.
std::size_t listener_count(Shell& shell, std::string_view label);

}  // namespace quillet::shell
