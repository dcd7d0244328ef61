#include "shared-signin/signed_out_marker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <string>

#include "platform/os/clock.hpp"
#include "platform/os/files.hpp"
#include "platform/os/utf8.hpp"
#include "shared-signin/unicode_text.hpp"

namespace quillet::signin {
namespace {

// Far more than any marker needs (a sign, 19 digits and a line feed), and little enough that a
// file of any size, or a device that never runs dry, costs nothing to read.
constexpr std::size_t kMaxMarkerBytes = 64;

bool is_regular_file(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

std::int64_t read_marker_at(int dir_fd, const SigninDir& dir) {
  // O_NONBLOCK: a FIFO put in the marker's place must not hang the watch.
  auto file =
      os::open_at(dir_fd, kSignedOutAtFileName, O_RDONLY | O_NONBLOCK | signin_file_flags(dir));
  if (!file || !is_regular_file(file->get())) return 0;
  // One byte past the limit tells a file that is too long from one that just fits.
  std::string text(kMaxMarkerBytes + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(file->get(), text.data() + got, text.size() - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return 0;
    }
  }
  if (got > kMaxMarkerBytes) return 0;
  text.resize(got);
  if (!os::is_well_formed_utf8(text)) return 0;
  return parse_signed_out_at(text).value_or(0);
}

}  // namespace

std::int64_t now_millis() { return os::system_time_millis(); }

std::optional<std::int64_t> parse_signed_out_at(std::string_view text) {
  text = trim_unicode_whitespace(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulated as a negative number, whose range reaches one further than the positive one.
  std::int64_t value = 0;
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const int digit = ch - '0';
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == kMin) return std::nullopt;
  return -value;
}

std::int64_t read_signed_out_at(const SigninDir& dir) {
  auto dir_fd = open_signin_dir(dir, /*create=*/false);
  if (!dir_fd) return 0;
  return read_marker_at(dir_fd->get(), dir);
}

void write_signed_out_at(const SigninDir& dir) {
  auto dir_fd = open_signin_dir(dir, /*create=*/true);
  if (!dir_fd) return;
  const std::int64_t now = now_millis();
  const std::int64_t old = read_marker_at(dir_fd->get(), dir);
  const std::int64_t next_after_old =
      old == std::numeric_limits<std::int64_t>::max() ? old : old + 1;
  const std::int64_t value = std::max(now, next_after_old);
  // Without blocking (a FIFO nobody reads would hold the open for ever, and the device lock with
  // it) and never through a link; cut only once it is known to be an ordinary file.
  auto file = os::open_at(dir_fd->get(), kSignedOutAtFileName,
                          O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW,
                          dir.in_shared_temp ? 0600 : 0644);
  if (!file || !is_regular_file(file->get())) return;
  if (::ftruncate(file->get(), 0) != 0) return;
  (void)os::write_all(file->get(), std::to_string(value) + "\n");
}

}  // namespace quillet::signin
