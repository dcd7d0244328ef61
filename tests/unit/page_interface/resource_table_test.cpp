/*
 * Checks that a resource is reachable only with the right owner label, id and kind together, and
 * that releasing it or dropping its owner destroys it. A counter of live objects shows the
 * destruction, which the table's own answers could not prove.
 */
#include "platform/bridge/resource_table.hpp"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Raises the caller's counter when built and lowers it when destroyed.
struct Picture : Resource {
  explicit Picture(int* alive) : alive(alive) { ++*alive; }
  ~Picture() override { --*alive; }
  int* alive;
};
struct Menu : Resource {};

TEST(ResourceTable, AnEntryIsFoundOnlyByItsOwnerAndAsItsOwnKind) {
  ResourceTable table;
  int alive = 0;
  const ResourceId picture = table.add("main", std::make_shared<Picture>(&alive));
  const ResourceId menu = table.add("main", std::make_shared<Menu>());
  EXPECT_NE(picture, menu);

  EXPECT_NE(table.find<Picture>("main", picture), nullptr);
  EXPECT_EQ(table.find<Menu>("main", picture), nullptr);          // wrong kind
  EXPECT_EQ(table.find<Picture>("private-1", picture), nullptr);  // another web view's id
  EXPECT_EQ(table.find<Picture>("mai", picture), nullptr);
  EXPECT_EQ(table.find_any("main", 0), nullptr);
  EXPECT_FALSE(table.release("private-1", picture));
  EXPECT_EQ(alive, 1);
}

TEST(ResourceTable, ReleaseAndDropEndTheResourceAndIdsAreNeverReused) {
  ResourceTable table;
  int alive = 0;
  const ResourceId first = table.add("main", std::make_shared<Picture>(&alive));
  const ResourceId kept = table.add("main-2", std::make_shared<Picture>(&alive));
  table.add("main", std::make_shared<Picture>(&alive));
  table.add("mai", std::make_shared<Picture>(&alive));
  EXPECT_EQ(alive, 4);

  EXPECT_TRUE(table.release("main", first));
  EXPECT_FALSE(table.release("main", first));
  // Of the four pictures one is gone; the repeated release must not lower the count again.
  EXPECT_EQ(alive, 3);

  // The next document of "main" starts with nothing; labels that only share a prefix keep theirs.
  table.drop_owner("main");
  EXPECT_EQ(alive, 2);
  EXPECT_NE(table.find<Picture>("main-2", kept), nullptr);
  // Dropping an owner that has nothing left is allowed.
  table.drop_owner("main");

  const ResourceId later = table.add("main", std::make_shared<Picture>(&alive));
  // Ids keep rising across owners, so a stale id cannot reach a newer resource.
  EXPECT_GT(later, kept);
  EXPECT_EQ(table.find<Picture>("main", first), nullptr);
}

}  // namespace
}  // namespace quillet
