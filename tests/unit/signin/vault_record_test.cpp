// The record's side in the real Secret Service (the sandbox's keyring).
#include <gtest/gtest.h>

#include <string>

#include "quillet/build_settings.hpp"
#include "shared-signin/vault.hpp"
#include "tests/unit/signin/secret_text.hpp"

namespace quillet::signin {
namespace {

using testing::same_secret;

// A version 1 record with all of its fields; the unusable texts below depart from it in one way or
// another, such as the version or a non-ASCII character in the token or the user id.
const std::string kValid =
    R"({"v":1,"user_id":"u-1","refresh_token":"refresh-0123456789","updated_at":5})";

TEST(VaultRecord, ReadingNeverChangesTheEntry) {
  struct Case {
    std::string stored;
    bool is_record;
  };
  const Case cases[] = {
      {kValid, true},
      {kValid + "\n", true},
      {R"(["u"])", false},
      {R"({"v":2,"user_id":"u-1","refresh_token":"refresh-0123456789"})", false},
      {R"({"v":1,"user_id":"u-1","refresh_token":"refresh-0123456789\u00e9"})", false},
      {R"({"v":1,"user_id":"\u00e9","refresh_token":"refresh-0123456789"})", false},
      {"not json", false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));  // the stored texts carry tokens
    // Each write replaces the text of the case before, so one entry serves the whole loop.
    ASSERT_TRUE(vault_write(vault_names(), c.stored).has_value());
    // The result has two layers: the outer one tells whether the vault could be read, the inner
    // one whether the text found there is a record.
    auto record = read_shared_record(vault_names());
    ASSERT_TRUE(record.has_value()) << "an unusable entry is no record, not a vault failure";
    EXPECT_EQ(record->has_value(), c.is_record);
    // Fetches the raw text past the record parser, so a read that rewrote, trimmed or removed the
    // entry would show, even for the case that differs only by a trailing newline.
    auto kept = credential_get_text(*open_vault_entry(vault_names()));
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(same_secret(*kept, c.stored));
  }
}

TEST(VaultRecord, NoEntryAndUndecodableEntry) {
  // Clears whatever an earlier test left, because the next read has to start from no entry at all.
  ASSERT_TRUE(vault_delete(vault_names()).has_value());
  auto none = read_shared_record(vault_names());
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  ASSERT_TRUE(vault_delete(vault_names()).has_value());  // deleting nothing succeeds

  // A secret that is not UTF-8 text cannot be what a shell wrote: a vault failure.
  ASSERT_TRUE(vault_write(vault_names(), "\xFF\xFE").has_value());
  // Here the outer layer fails, whereas "not json" above is decodable text and gives a good read
  // with no record.
  EXPECT_FALSE(read_shared_record(vault_names()).has_value());
  // Leaves no undecodable entry behind for later readers of the same name.
  ASSERT_TRUE(vault_delete(vault_names()).has_value());
}

TEST(VaultRecord, NamesOfTheEntry) {
  const auto names = vault_names();
  EXPECT_EQ(names.service, settings::kVaultService);
  EXPECT_TRUE(names.service.ends_with(".desktop.signin"));
  EXPECT_EQ(names.account, "shared");
  auto entry = open_vault_entry(names);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->name.schema, "org.freedesktop.Secret.Generic");
  // An empty service name is refused when the entry is opened, even with a valid account.
  EXPECT_FALSE(open_vault_entry({"", "shared"}).has_value());
}

}  // namespace
}  // namespace quillet::signin
