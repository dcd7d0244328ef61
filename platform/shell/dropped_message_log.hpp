// The line on standard error for a message that is not the page API's own. A page can send such
// messages without end, so the line is rate-limited, and the label it names is escaped so that
// no text of a page can forge a line of its own. It never shows the expected key.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::shell {

class DroppedMessageLog {
 public:
  using Clock = std::chrono::steady_clock;
  // At most this many lines in any one window of this length; the rest are counted.
  static constexpr std::size_t kLinesPerWindow = 3;
  static constexpr Clock::duration kWindow = std::chrono::seconds(1);

  // The line to write for a message dropped at `now` from the window labelled `label`, or
  // nothing while the limit holds; a line after a quiet spell tells how many were left out.
  std::optional<std::string> line_for(std::string_view label, Clock::time_point now);

  // Writes the line for a message dropped now, if any, to standard error.
  void note(std::string_view label);

 private:
  Clock::time_point window_start_{};
  std::size_t lines_in_window_ = 0;
  std::size_t left_out_ = 0;
  bool started_ = false;
};

// `label` with control characters and backslashes written as \xNN escapes.
std::string escape_for_log(std::string_view label);

}  // namespace quillet::shell
