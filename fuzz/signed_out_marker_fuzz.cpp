// Fuzz target: the sign-out marker, a file that any process of the user can write. The file
// reader gives what the text reader gives for a UTF-8 file of at most 64 bytes and 0 for every
// other, and a value the text reader accepts prints back to the same number.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/os/utf8.hpp"
#include "shared-signin/signed_out_marker.hpp"

namespace {

using namespace quillet::signin;

void check(bool holds) {
  if (!holds) std::abort();
}

const SigninDir& marker_dir() {
  static const SigninDir dir = [] {
    char pattern[] = "/tmp/quillet-marker-fuzz.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    return SigninDir{.path = pattern};
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = parse_signed_out_at(text);
  if (parsed) check(parse_signed_out_at(std::to_string(*parsed)) == parsed);

  const auto file = marker_dir().path / kSignedOutAtFileName;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  const bool written = ::write(fd, data, size) == static_cast<ssize_t>(size);
  ::close(fd);
  if (!written) std::abort();
  const std::int64_t read = read_signed_out_at(marker_dir());
  const bool readable = size <= 64 && quillet::os::is_well_formed_utf8(text);
  check(read == (readable ? parsed.value_or(0) : 0));
  return 0;
}
