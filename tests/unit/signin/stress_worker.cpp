// One of the processes of the shared sign-in stress test: until its time is up it mints,
// adopts and forgets against the fake web service, and now and then holds the device lock
// itself, writes a record and keeps calling the service for HOLD_MS. A counter in a file that
// every worker maps shows whether two ever held the lock at once.
//
//   signin_stress_worker DIR COUNTER_FILE TOKENS_FILE SECONDS HOLD_MS INDEX [long]
//
// With "long", it only mints and holds the lock itself: against a slow service both outlast
// kStaleLockAge.
//
// Prints one JSON object of outcome counts; writes every refresh token it stored itself to
// TOKENS_FILE, one a line.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "shared-signin/device_lock.hpp"
#include "shared-signin/operations.hpp"
#include "shared-signin/shared_record.hpp"
#include "shared-signin/vault.hpp"

using namespace quillet::signin;

namespace {

std::string outcome(const std::expected<bool, std::string>& result) {
  return result ? (*result ? "true" : "false") : result.error();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    std::fputs("usage: signin_stress_worker DIR COUNTER TOKENS SECONDS HOLD_MS INDEX [long]\n",
               stderr);
    return 2;
  }
  const SigninDir dir{argv[1], false};
  const int counter_fd = ::open(argv[2], O_RDWR);
  auto* shared = static_cast<std::int64_t*>(
      ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, counter_fd, 0));
  if (counter_fd < 0 || shared == MAP_FAILED) return 3;
  std::atomic_ref<std::int64_t> holders(shared[0]);
  std::atomic_ref<std::int64_t> overlaps(shared[1]);
  std::ofstream tokens(argv[3], std::ios::app);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[4]));
  const auto hold = std::chrono::milliseconds(std::atoi(argv[5]));
  const std::string index = argv[6];
  std::mt19937 random(static_cast<unsigned>(::getpid()));
  std::map<std::string, int> counts;
  int serial = 0;

  while (std::chrono::steady_clock::now() < deadline) {
    const bool long_only = argc == 8 && std::string(argv[7]) == "long";
    auto pick = random() % 100;
    if (long_only && pick >= 40 && pick < 80) pick = 80;
    const std::string name = "w" + index + "-" + std::to_string(serial++);
    if (pick < 40) {
      ++counts["mint:" + outcome(mint_shared_record(dir, "access-" + name))];
    } else if (pick < 65) {
      ++counts["adopt:" + outcome(adopt_shared_record(dir, "ticket-" + name))];
    } else if (pick < 80) {
      ++counts["forget:" + outcome(forget_shared_record(dir))];
    } else {
      auto lock = acquire_device_lock(dir, kDeviceLockWait);
      if (!lock) {
        ++counts["hold:busy"];
        continue;
      }
      if (holders.fetch_add(1) != 0) overlaps.fetch_add(1);
      const std::string token = "worker-" + name + "-" + std::to_string(random());
      tokens << token << '\n' << std::flush;
      auto record = build_shared_record("worker-" + index, token);
      const bool written = record && vault_write(vault_names(), shared_record_to_json(*record));
      // Held the way an operation holds it, talking to the service: a second holder then shows
      // at the fake as two requests in flight, whatever kind of holder it is.
      auto client = signin_http_client();
      const auto hold_until = std::chrono::steady_clock::now() + hold;
      do {
        (void)exchange_client_session(client, "ticket-hold-" + name);
      } while (std::chrono::steady_clock::now() < hold_until);
      holders.fetch_sub(1);
      release_device_lock(*lock);
      ++counts[written ? "hold:written" : "hold:no-vault"];
    }
  }
  std::printf("%s\n", nlohmann::json(counts).dump().c_str());
  return 0;
}
