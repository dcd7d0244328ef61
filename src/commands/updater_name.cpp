#include "src/commands/updater.hpp"

namespace quillet {

std::expected<std::string, std::string> sanitize_installer_name(std::string_view name) {
  // The last part only: a name that says where to go is not obeyed.
  if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  std::string kept;
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (allowed) kept.push_back(c);
  }
  const auto first = kept.find_first_not_of('.');
  if (first == std::string::npos) return std::unexpected("bad installer name");
  kept = kept.substr(first, kept.find_last_not_of('.') - first + 1);
  if (kept.size() > kMaxInstallerNameBytes) return std::unexpected("bad installer name");

  std::string lower = kept;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const std::string_view kind : kInstallerKinds) {
    if (lower.ends_with(kind)) return kept;
  }
  return std::unexpected("unsupported installer kind");
}

}  // namespace quillet
