#include "platform/os/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quillet::os {
namespace {

TEST(Files, CreateWriteAndReadBack) {
  char pattern[] = "/tmp/quillet-os.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path root = pattern;
  ASSERT_TRUE(create_dir_all(root / "a" / "b").has_value());
  ASSERT_TRUE(create_dir_all(root / "a" / "b").has_value());  // existing is fine

  std::ofstream(root / "file") << "x";
  auto over_file = create_dir_all(root / "file");
  ASSERT_FALSE(over_file.has_value());
  EXPECT_FALSE(create_dir_all("").has_value());

  {
    auto file = open_at(AT_FDCWD, root / "a" / "data", O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_TRUE(file.has_value());
    const std::string big(100'000, 'q');
    ASSERT_TRUE(write_all(file->get(), big).has_value());
  }
  auto again = open_at(AT_FDCWD, root / "a" / "data", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), std::errc::file_exists);
  auto file = open_at(AT_FDCWD, root / "a" / "data", O_RDONLY);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(read_all(file->get()).value(), std::string(100'000, 'q'));
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace quillet::os
