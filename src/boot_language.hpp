// The language the installer was run in, as it left it in the registry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// What the registry key is made of.
struct InstallerKeyParts {
  std::optional<std::string> publisher;  // none in this program's configuration
  std::string identifier;                // APP_IDENTIFIER
  std::string product;                   // the product name
};

// The publishers to try, in order: the configured publisher, then the identifier's second
// dot-separated segment.
std::vector<std::string> boot_language_candidates(const InstallerKeyParts& parts);

// What one `reg query` output decides: "fa", "en", "ar" or "" for a number with another
// primary language; nothing when the output holds no number, so the next candidate is tried.
std::optional<std::string> boot_language_from_reg_output(std::string_view output);

// Runs `reg query "HKCU\Software\<publisher>\<product>" /v "Installer Language"` for each
// candidate until one decides; "" when none does. `reg` does not exist on Linux, so this is
// "" unless a program of that name is on PATH.
std::string read_boot_language(const InstallerKeyParts& parts);

}  // namespace quillet
