#include "shared-signin/signed_out_marker.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>

#include "tests/unit/signin/scratch_dir.hpp"

namespace quillet::signin {
namespace {

using testing::read_text;
using testing::ScratchDir;

void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(SignedOutMarker, ParsesOnlyASigned64BitDecimal) {
  struct Case {
    std::string text;
    std::int64_t value;
  };
  const Case cases[] = {
      {" 123\n", 123},
      {"+5", 5},
      {"-7", -7},
      {"\xE2\x80\x83"
       "8\xC2\xA0",
       8},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"12a", 0},
      {"", 0},
      {"-", 0},
      {"+", 0},
      {"9223372036854775808", 0},
      {"-9223372036854775809", 0},
      {"1 2", 0},
      {"0x10", 0},
      {"\xD9\xA3", 0},  // ARABIC-INDIC DIGIT THREE is a digit, but not an ASCII one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_signed_out_at(c.text).value_or(0), c.value);
  }
}

TEST(SignedOutMarker, ReadsZeroForEveryProblem) {
  ScratchDir scratch;
  const SigninDir dir{scratch.path() / "signin", false};
  EXPECT_EQ(read_signed_out_at(dir), 0);  // no directory
  std::filesystem::create_directory(dir.path);
  EXPECT_EQ(read_signed_out_at(dir), 0);  // no file
  write_text(dir.path / "signed-out-at",
             "\xFF"
             "5");
  EXPECT_EQ(read_signed_out_at(dir), 0);  // not UTF-8
  write_text(dir.path / "signed-out-at", "77\n");
  EXPECT_EQ(read_signed_out_at(dir), 77);
}

TEST(SignedOutMarker, WriteRaisesTheValue) {
  ScratchDir scratch;
  const SigninDir dir{scratch.path() / "a" / "b", false};
  const auto before = now_millis();
  write_signed_out_at(dir);  // creates the directory and its parents
  const auto first = read_signed_out_at(dir);
  EXPECT_GE(first, before);
  EXPECT_LE(first, now_millis());
  EXPECT_EQ(read_text(dir.path / "signed-out-at"), std::to_string(first) + "\n");

  // A marker ahead of the clock moves on by one.
  const auto ahead = now_millis() + 3'600'000;
  write_text(dir.path / "signed-out-at", std::to_string(ahead));
  write_signed_out_at(dir);
  EXPECT_EQ(read_signed_out_at(dir), ahead + 1);

  // At the largest value the reader accepts, it stays there instead of wrapping to a value that
  // reads as 0.
  write_text(dir.path / "signed-out-at", "9223372036854775807");
  write_signed_out_at(dir);
  EXPECT_EQ(read_text(dir.path / "signed-out-at"), "9223372036854775807\n");
}

TEST(SignedOutMarker, DirectoryThatIsAFile) {
  ScratchDir scratch;
  const SigninDir dir{scratch.path() / "file", false};
  write_text(dir.path, "x");
  EXPECT_EQ(read_signed_out_at(dir), 0);
  write_signed_out_at(dir);
  EXPECT_EQ(read_text(dir.path), "x");
}

}  // namespace
}  // namespace quillet::signin
