// The shared record's side in the OS vault: the entry's names and the record's reading,
// writing and deletion there.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/vault/secret_service.hpp"
#include "shared-signin/shared_record.hpp"

namespace quillet::signin {

struct VaultNames {
  std::string service;
  std::string account;
};

// VAULT_SERVICE and "shared".
VaultNames vault_names();

// The Secret Service entry for the names: the schema kVaultSchema with the attributes `service`
// and `account`, in the default collection. Nothing is looked up yet.
struct VaultEntry {
  vault::EntryName name;
};
std::expected<VaultEntry, std::string> open_vault_entry(const VaultNames& names);

// A record; nothing when there is no entry or its text is not a valid record (the entry is
// left as it is); or the vault's failure text, which callers only act on, never show.
std::expected<std::optional<SharedRecord>, std::string> read_shared_record(const VaultNames& names);

// Stores the record text as the entry's secret, replacing any earlier one.
std::expected<void, std::string> vault_write(const VaultNames& names, std::string_view text);

// Deletes the entry; no entry is success too.
std::expected<void, std::string> vault_delete(const VaultNames& names);

// The entry's secret as text: nothing when there is no entry; a secret that is not UTF-8 is a
// failure, not a missing entry.
std::expected<std::optional<std::string>, std::string> credential_get_text(const VaultEntry& entry);

}  // namespace quillet::signin
