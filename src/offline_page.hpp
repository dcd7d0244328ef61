// The shell's own page for a main-window load that failed: bilingual, dark, right to left; it
// names the window, shows the web error status and goes back to the start address every 10 s and
// when its button is pressed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

struct OfflinePageState {
  std::string title;          // the window title chosen at start
  std::string retry_address;  // the start address, exactly as given
};

// The status the web engine gives a navigation that was cancelled (by a newer one, or turned
// into a download): it shows nothing.
inline constexpr int kOperationCanceledStatus = 14;

// "&", "<", ">" and the double quote as entities, "&" first so that no entity is escaped twice.
std::string html_escape(std::string_view text);

// The body of a script string literal whose value is `text`: backslash, double quote, LF, CR and
// "<" escaped (so that "</script>" cannot end the element), everything else unchanged.
std::string script_string_body(std::string_view text);

// "کدِ خطا · error " and the status as a signed decimal number.
std::string offline_error_line(int web_error_status);

// The page for a failed load with `web_error_status`.
std::string fill_offline_page(const OfflinePageState& state, int web_error_status);

// The page to show for a failed navigation, or nullopt for a cancelled one.
std::optional<std::string> show_offline_page(const OfflinePageState& state, int web_error_status);

}  // namespace quillet
