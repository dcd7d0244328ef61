#include "platform/bridge/message_text.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace quillet::bridge {
namespace {

// nlohmann's lexer takes a string literal one character at a time into two buffers, so a
// megabyte of base64 costs more than the rest of its message's trip. Long string values of
// printable ASCII with no escape are cut out before parsing, stand as "" meanwhile, and are put
// back in document order by the parser's value callback. Shorter ones are not worth the copy.
constexpr std::size_t kLiftedMinimum = 4096;

struct Lifted {
  std::size_t string_value;  // how many string values come before it in the document
  std::string_view text;
};

bool is_json_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Printable ASCII without a backslash (a quote cannot stand unescaped inside a literal). One
// branch-free pass that the compiler vectorizes.
bool is_plain(std::string_view literal) {
  unsigned bad = 0;
  for (const char ch : literal) {
    const auto c = static_cast<unsigned char>(ch);
    bad |= static_cast<unsigned>(c < 0x20) | static_cast<unsigned>(c > 0x7E) |
           static_cast<unsigned>(c == '\\');
  }
  return bad == 0;
}

// Finds the string literals of `text` and the long plain values among them. Returns false when
// nothing is worth lifting. The text need not be valid JSON: an invalid one stays invalid once
// its plain literals read "", since a plain literal is always a valid string.
bool find_lifted(std::string_view text, std::vector<Lifted>& lifted) {
  std::size_t string_values = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = text.find('"', at);
    if (open == std::string_view::npos) break;
    const std::size_t close = json_string_end(text, open);
    if (close == std::string_view::npos) return false;  // unterminated: the parser says so
    std::size_t next = close + 1;
    while (next < text.size() && is_json_blank(text[next])) ++next;
    const bool is_key = next < text.size() && text[next] == ':';
    if (!is_key) {
      const std::string_view literal = text.substr(open + 1, close - open - 1);
      if (literal.size() >= kLiftedMinimum && is_plain(literal)) {
        lifted.push_back({string_values, literal});
      }
      ++string_values;
    }
    at = close + 1;
  }
  return !lifted.empty();
}

}  // namespace

std::size_t json_string_end(std::string_view text, std::size_t open) {
  std::size_t at = open + 1;
  while (at < text.size()) {
    const void* found = std::memchr(text.data() + at, '"', text.size() - at);
    if (found == nullptr) break;
    const auto quote = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    // Escaped when an odd run of backslashes stands right before it. Each run is counted once,
    // so the search stays linear whatever the text.
    std::size_t backslashes = 0;
    while (quote - backslashes - 1 > open && text[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote;
    at = quote + 1;
  }
  return std::string_view::npos;
}

nlohmann::json parse_message_text(std::string_view text) {
  std::vector<Lifted> lifted;
  if (text.size() < kLiftedMinimum || !find_lifted(text, lifted)) {
    return nlohmann::json::parse(text, nullptr, false);
  }
  std::string skeleton;
  std::size_t kept = 0;
  for (const auto& cut : lifted) {
    const auto start = static_cast<std::size_t>(cut.text.data() - text.data());
    skeleton.append(text.substr(kept, start - kept));
    kept = start + cut.text.size();
  }
  skeleton.append(text.substr(kept));

  std::size_t string_values = 0;
  std::size_t next = 0;
  auto put_back = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::value && parsed.is_string()) {
      if (next < lifted.size() && lifted[next].string_value == string_values) {
        parsed = std::string(lifted[next++].text);
      }
      ++string_values;
    }
    return true;
  };
  return nlohmann::json::parse(skeleton, put_back, false);
}

}  // namespace quillet::bridge
