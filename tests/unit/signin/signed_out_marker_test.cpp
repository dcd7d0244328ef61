#include "shared-signin/signed_out_marker.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <thread>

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

// Whether `work` ends within a few seconds. A call that hangs is left behind on a thread of its
// own, so that the test reports it instead of hanging too.
bool ends_in_time(std::function<void()> work) {
  auto done = std::make_shared<std::promise<void>>();
  auto ended = done->get_future();
  std::thread([work = std::move(work), done] {
    work();
    done->set_value();
  }).detach();
  return ended.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

// Any process of the user can put something else than a small file in the marker's place.
TEST(SignedOutMarker, OnlyASmallRegularFileIsAMarker) {
  ScratchDir scratch;
  const SigninDir dir{scratch.path() / "signin", false};
  std::filesystem::create_directory(dir.path);
  const auto marker = dir.path / "signed-out-at";

  write_text(marker, std::string(62, ' ') + "5\n");  // 64 bytes
  EXPECT_EQ(read_signed_out_at(dir), 5);
  write_text(marker, std::string(63, ' ') + "5\n");
  EXPECT_EQ(read_signed_out_at(dir), 0);

  // A link to a device that never runs dry.
  std::filesystem::remove(marker);
  std::filesystem::create_symlink("/dev/zero", marker);
  std::int64_t read_value = -1;
  EXPECT_TRUE(ends_in_time([&] { read_value = read_signed_out_at(dir); }));
  EXPECT_EQ(read_value, 0);
  EXPECT_TRUE(ends_in_time([&] { write_signed_out_at(dir); }));

  // A link to an ordinary file is not followed for writing.
  std::filesystem::remove(marker);
  const auto target = scratch.path() / "target";
  write_text(target, "123\n");
  std::filesystem::create_symlink(target, marker);
  write_signed_out_at(dir);
  EXPECT_EQ(read_text(target), "123\n");
}

// A FIFO nobody reads would block an ordinary open for writing for ever, under the device lock.
TEST(SignedOutMarker, AFifoIsNeitherReadNorWritten) {
  ScratchDir scratch;
  const SigninDir dir{scratch.path() / "signin", false};
  std::filesystem::create_directory(dir.path);
  const auto marker = dir.path / "signed-out-at";
  ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0);
  EXPECT_TRUE(ends_in_time([&] { write_signed_out_at(dir); }));

  // With a reader present the open succeeds, but it is still no place for the marker.
  const int reader = ::open(marker.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(ends_in_time([&] { write_signed_out_at(dir); }));
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0);
  const int writer = ::open(marker.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "5\n", 2), 2);
  EXPECT_EQ(read_signed_out_at(dir), 0);
  ::close(writer);
  ::close(reader);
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
