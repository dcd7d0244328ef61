// decode_base64_chunk on 1 MiB of base64 text, against OpenSSL's EVP_DecodeBlock and a plain
// memcpy of the same text, in one run. The three alternate, each timed as its best of many
// rounds; the figures are GB/s of input text and the ratios to OpenSSL and to memcpy.
//
//   bench_base64 [REPETITIONS]
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "src/commands/updater.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kTextBytes = 1 << 20;

std::string make_text() {
  std::vector<unsigned char> bytes(kTextBytes / 4 * 3);
  std::mt19937 random(1);
  for (auto& b : bytes) b = static_cast<unsigned char>(random());
  std::string text(kTextBytes + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                      static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(written));
  return text;
}

// One run of the body, in seconds; the best is kept over all rounds.
template <class F>
void time_once(double& best, F&& run) {
  const auto start = Clock::now();
  run();
  best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const std::string text = make_text();
  std::vector<unsigned char> out(text.size());
  std::size_t sink = 0;

  const auto ours = quillet::decode_base64_chunk(text);
  std::vector<unsigned char> theirs(text.size());
  const int their_length = EVP_DecodeBlock(theirs.data(),
                                           reinterpret_cast<const unsigned char*>(text.data()),
                                           static_cast<int>(text.size()));
  if (!ours || their_length < 0 ||
      std::memcmp(ours->data(), theirs.data(), ours->size()) != 0) {
    std::fprintf(stderr, "the decoders disagree\n");
    return 1;
  }

  // The three alternate within each round, so a busy machine slows all of them alike.
  double t_ours = 1e9, t_openssl = 1e9, t_memcpy = 1e9;
  for (int i = 0; i < repetitions; ++i) {
    time_once(t_ours, [&] {
      auto decoded = quillet::decode_base64_chunk(text);
      sink += decoded->size();
    });
    time_once(t_openssl, [&] {
      sink += static_cast<std::size_t>(
          EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size())));
    });
    time_once(t_memcpy, [&] {
      std::memcpy(out.data(), text.data(), text.size());
      sink += out[sink % out.size()];
    });
  }

  const double gb = static_cast<double>(text.size()) / 1e9;
  std::printf("base64 decoding of %zu bytes of text, best of %d\n", text.size(), repetitions);
  std::printf("  decode_base64_chunk   %6.2f GB/s\n", gb / t_ours);
  std::printf("  EVP_DecodeBlock       %6.2f GB/s\n", gb / t_openssl);
  std::printf("  memcpy                %6.2f GB/s\n", gb / t_memcpy);
  std::printf("  ratio to OpenSSL      %6.2f      (goal: >= 1.50)\n", t_openssl / t_ours);
  std::printf("  ratio to memcpy       %6.3f\n", t_memcpy / t_ours);
  return sink == 0 ? 1 : 0;
}
