/*
 * Produces the offline page by filling a template with the window title, an error line and the
 * retry address. A cancelled load stops before any filling. The values are escaped first,
 * according to where they go: entities for page text, backslash escapes for the script string. The
 * functions share no mutable state.
 */
#include "src/offline_page.hpp"

#include "scripts/scripts.hpp"

namespace quillet {
namespace {

// The template's fills, each written as a token between "@@" pairs.
constexpr std::string_view kTitleToken = "@@TITLE@@";
constexpr std::string_view kErrorLineToken = "@@ERROR_LINE@@";
constexpr std::string_view kRetryToken = "@@RETRY@@";

}  // namespace

// Reads each input byte once and never rereads its output, so the "&" of an entity just written is
// not escaped again; a text that already holds "&lt;" becomes "&amp;lt;".
std::string html_escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string script_string_body(std::string_view text) {
  std::string body;
  body.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
        body += "\\\\";
        break;
      case '"':
        body += "\\\"";
        break;
      case '\n':
        body += "\\n";
        break;
      case '\r':
        body += "\\r";
        break;
      case '<':
        // A script's \x escape takes exactly two hex digits, so a following letter is not
        // absorbed: "<a" becomes "\x3ca", which reads back as "<a".
        body += "\\x3c";
        break;
      default:
        body += c;
    }
  }
  return body;
}

std::string offline_error_line(int web_error_status) {
  return "کدِ خطا · error " + std::to_string(web_error_status);
}

std::string fill_offline_page(const OfflinePageState& state, int web_error_status) {
  const std::string title = html_escape(state.title);
  const std::string error_line = html_escape(offline_error_line(web_error_status));
  const std::string retry = script_string_body(state.retry_address);

  // One pass over the template: a fill is never searched for tokens itself.
  const std::string_view page = scripts::kOfflinePageTemplate;
  std::string filled;
  // Only a size estimate, with room for two titles; further fills just make the string grow.
  filled.reserve(page.size() + 2 * title.size() + error_line.size() + retry.size());
  std::size_t at = 0;
  while (at < page.size()) {
    const std::size_t token = page.find("@@", at);
    if (token == std::string_view::npos) break;
    filled.append(page.substr(at, token - at));
    const std::string_view rest = page.substr(token);
    if (rest.starts_with(kTitleToken)) {
      filled += title;
      at = token + kTitleToken.size();
    } else if (rest.starts_with(kErrorLineToken)) {
      filled += error_line;
      at = token + kErrorLineToken.size();
    } else if (rest.starts_with(kRetryToken)) {
      filled += retry;
      at = token + kRetryToken.size();
    } else {
      // Not a known token: the two bytes are copied and the search resumes after them. In
      // "@@@RETRY@@" the match at the first byte fails, and the retry address is not filled in.
      filled += "@@";
      at = token + 2;
    }
  }
  // Copies the tail after the last "@@"; nothing is left when the template ends with one.
  if (at < page.size()) filled.append(page.substr(at));
  return filled;
}

std::optional<std::string> show_offline_page(const OfflinePageState& state, int web_error_status) {
  if (web_error_status == kOperationCanceledStatus) return std::nullopt;
  return fill_offline_page(state, web_error_status);
}

}  // namespace quillet
