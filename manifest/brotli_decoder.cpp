#include "manifest/brotli_decoder.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace quillet::manifest {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> input) {
  const Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> output;
  const std::uint8_t* next_in = input.data();
  std::size_t available_in = input.size();
  // Grow the buffer as the decoder asks for room; small pages fit in the first chunk.
  std::size_t used = 0;
  output.resize(std::max<std::size_t>(1024, input.size() * 4));
  while (true) {
    std::uint8_t* next_out = output.data() + used;
    std::size_t available_out = output.size() - used;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    used = output.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;  // bytes after the stream's end
        output.resize(used);
        return output;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        output.resize(output.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream is cut short
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace quillet::manifest
