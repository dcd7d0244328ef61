/*
 * Checks the path functions against tables of input and expected text. The answers follow from the
 * characters alone, and resolve is given its base folder as an argument, so no file has to exist.
 */
#include "src/page_interface/posix_path.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillet::page_interface::posix_path {
namespace {

TEST(PosixPath, NormalizeFoldsDotsAndSlashesLexically) {
  // An absolute path drops a ".." that would climb above the root, while a relative one keeps it:
  // in "a/../../b" the first ".." cancels "a" and the second stays, giving "../b". A trailing
  // slash survives.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "."},
      {".", "."},
      {"./", "./"},
      {"/", "/"},
      {"//a//b/./c/", "/a/b/c/"},
      {"/a/b/../../..", "/"},
      {"/../etc/passwd", "/etc/passwd"},
      {"a/../..", ".."},
      {"a/../../b", "../b"},
      {"../../x/..", "../.."},
      {"a/./b/..", "a"},
      {"...", "..."},
      {"a/.../b", "a/.../b"},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(normalize(path), expected);
  }
}

TEST(PosixPath, JoinAndResolve) {
  using Segments = std::vector<std::string>;
  EXPECT_EQ(join(Segments{}), ".");
  EXPECT_EQ(join(Segments{"", ""}), ".");
  EXPECT_EQ(join(Segments{"/a", "/b", "c/"}), "/a/b/c/");  // a later absolute segment is joined
  EXPECT_EQ(join(Segments{"a", "..", "..", "b"}), "../b");

  EXPECT_EQ(resolve(Segments{}, "/work"), "/work");
  EXPECT_EQ(resolve(Segments{"a", "b/"}, "/work"), "/work/a/b");
  // The last absolute segment wins: "/z" discards "/work", "/x" and "y".
  EXPECT_EQ(resolve(Segments{"/x", "y", "/z", "w"}, "/work"), "/z/w");
  EXPECT_EQ(resolve(Segments{"../../../.."}, "/work"), "/");
  EXPECT_EQ(resolve(Segments{"/", ""}, "/work"), "/");
}

TEST(PosixPath, ComponentsOfAPath) {
  // A leading dot starts no extension, so ".bashrc" has none while "a/.x.y" has ".y". A trailing
  // slash is ignored: "/a/b/" has base "b".
  const struct {
    std::string_view path, dir, base, ext;
  } cases[] = {
      {"/a/b/c.txt", "/a/b", "c.txt", ".txt"},
      {"/a/b/", "/a", "b", ""},
      {"/a//b", "/a", "b", ""},
      {"/a", "/", "a", ""},
      {"/", "/", "", ""},
      {"", ".", "", ""},
      {"name", ".", "name", ""},
      {"a/b.tar.gz", "a", "b.tar.gz", ".gz"},
      {".bashrc", ".", ".bashrc", ""},
      {"..", ".", "..", ""},
      {"a/.x.y", "a", ".x.y", ".y"},
      {"end.", ".", "end.", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(dirname(c.path), c.dir);
    EXPECT_EQ(basename(c.path), c.base);
    EXPECT_EQ(extname(c.path), c.ext);
  }
  EXPECT_EQ(basename("/a/c.txt", ".txt"), "c");
  EXPECT_EQ(basename("/a/.txt", ".txt"), ".txt");  // never down to nothing
  EXPECT_EQ(basename("/a/c.txt", "x"), "c.txt");
  EXPECT_TRUE(is_absolute("/a"));
  EXPECT_FALSE(is_absolute("a/b"));
  EXPECT_FALSE(is_absolute(""));
}

}  // namespace
}  // namespace quillet::page_interface::posix_path
