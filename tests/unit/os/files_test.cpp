/*
 * Tests the file helpers on real folders under /tmp: creating folder trees, opening, writing and
 * reading back files, and folders closed to other users. Each test makes its own root with mkdtemp
 * and removes it at the end.
 */
#include "platform/os/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quillet::os {
namespace {

TEST(Files, CreateWriteAndReadBack) {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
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
  // O_EXCL makes the open fail when the name exists, so the data written above cannot be truncated
  // or replaced by a second creator.
  auto again = open_at(AT_FDCWD, root / "a" / "data", O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), std::errc::file_exists);
  auto file = open_at(AT_FDCWD, root / "a" / "data", O_RDONLY);
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(read_all(file->get()).value(), std::string(100'000, 'q'));
  std::filesystem::remove_all(root);
}

// Gives only the permission bits, including setuid, setgid and sticky. The mask drops the file
// type, which st_mode holds as well and which would spoil a comparison with 0700.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat info{};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Folders for the user's data stay closed to others whatever the umask and whatever an earlier
// run left; folders above them that exist already are not touched.
TEST(Files, PrivateFoldersAreClosedToOthers) {
  char pattern[] = "/tmp/quillet-os.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path root = pattern;
  ::chmod(root.c_str(), 0755);
  // Under this umask a folder made with mode 0777 comes out as 0755, so the 0700 expected below
  // has to come from the function itself. The umask belongs to the whole process and is put back
  // at the end.
  const mode_t old_umask = ::umask(022);

  ASSERT_TRUE(create_private_dir_all(root / "share" / "app").has_value());
  EXPECT_EQ(mode_of(root), 0755u);
  EXPECT_EQ(mode_of(root / "share"), 0700u);
  EXPECT_EQ(mode_of(root / "share" / "app"), 0700u);

  ASSERT_EQ(::mkdir((root / "old").c_str(), 0755), 0);
  // The mode given to mkdir is cut by the umask, the one given to chmod is not. This makes sure
  // the folder starts out open, so that the call below has something to close.
  ASSERT_EQ(::chmod((root / "old").c_str(), 0755), 0);
  ASSERT_TRUE(create_private_dir_all(root / "old").has_value());
  EXPECT_EQ(mode_of(root / "old"), 0700u);

  std::ofstream(root / "file") << "x";
  EXPECT_EQ(create_private_dir_all(root / "file").error(), std::errc::not_a_directory);
  EXPECT_FALSE(create_private_dir_all(root / "file" / "below").has_value());
  EXPECT_FALSE(create_private_dir_all("").has_value());

  ::umask(old_umask);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace quillet::os
