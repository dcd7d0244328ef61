#include "platform/shell/dropped_message_log.hpp"

#include <cstdio>

namespace quillet::shell {

std::string escape_for_log(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  for (const char c : label) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '\\') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> DroppedMessageLog::line_for(std::string_view label,
                                                       Clock::time_point now) {
  if (!started_ || now - window_start_ >= kWindow) {
    started_ = true;
    window_start_ = now;
    lines_in_window_ = 0;
  }
  if (lines_in_window_ == kLinesPerWindow) {
    ++left_out_;
    return std::nullopt;
  }
  ++lines_in_window_;
  std::string line =
      "[kelbo-shell] dropped a command message without this run's invocation key (window `" +
      escape_for_log(label) + "`)";
  if (left_out_ > 0) {
    line += "; " + std::to_string(left_out_) + " more dropped before it were not logged";
    left_out_ = 0;
  }
  return line + "\n";
}

void DroppedMessageLog::note(std::string_view label) {
  if (auto line = line_for(label, Clock::now())) std::fputs(line->c_str(), stderr);
}

}  // namespace quillet::shell
