#include "shared-signin/vault.hpp"

#include "platform/os/utf8.hpp"
#include "quillet/build_settings.hpp"

namespace quillet::signin {
namespace {

// Shown by keyring managers next to the entry; no shell reads it.
constexpr std::string_view kEntryLabel = "Kelbo desktop shared sign-in";

}  // namespace

VaultNames vault_names() {
  return {std::string(settings::kVaultService), std::string(settings::kVaultAccount)};
}

std::expected<VaultEntry, std::string> open_vault_entry(const VaultNames& names) {
  const auto has_nul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  if (names.service.empty() || names.account.empty() || has_nul(names.service) ||
      has_nul(names.account)) {
    return std::unexpected(std::string("the vault entry's names are not usable"));
  }
  return VaultEntry{{std::string(settings::kVaultSchema), names.service, names.account}};
}

std::expected<std::optional<std::string>, std::string> credential_get_text(
    const VaultEntry& entry) {
  auto secret = vault::get_secret(entry.name);
  if (!secret) return std::unexpected(secret.error());
  if (*secret && !os::is_well_formed_utf8(**secret)) {
    return std::unexpected(std::string("the entry's secret is not UTF-8 text"));
  }
  return secret;
}

std::expected<std::optional<SharedRecord>, std::string> read_shared_record(
    const VaultNames& names) {
  auto entry = open_vault_entry(names);
  if (!entry) return std::unexpected(entry.error());
  auto text = credential_get_text(*entry);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<SharedRecord>();
  return parse_shared_record(**text);
}

std::expected<void, std::string> vault_write(const VaultNames& names, std::string_view text) {
  auto entry = open_vault_entry(names);
  if (!entry) return std::unexpected(entry.error());
  return vault::set_secret(entry->name, kEntryLabel, text);
}

std::expected<void, std::string> vault_delete(const VaultNames& names) {
  auto entry = open_vault_entry(names);
  if (!entry) return std::unexpected(entry.error());
  auto deleted = vault::delete_secret(entry->name);
  if (!deleted) return std::unexpected(deleted.error());
  return {};
}

}  // namespace quillet::signin
