// Images made by the page from raw RGBA pixels. The shell decodes no image files: it carries no
// ICO or PNG decoder, so the two decoding operations always fail and touch nothing.
#include <limits>

#include "platform/bridge/image_resource.hpp"
#include "src/dispatch/arguments.hpp"
#include "src/page_interface/base64.hpp"
#include "src/page_interface/modules.hpp"
#include "src/page_interface/shell_access.hpp"

namespace quillet::page_interface {
namespace {

constexpr std::string_view kImage = "an image";

std::expected<std::uint32_t, std::string> read_dimension(const CommandCall& call,
                                                         std::string_view key) {
  auto value = read_argument<std::uint64_t>(call, key);
  if (!value) return std::unexpected(std::move(value.error()));
  // Checked at 64 bits before the cast: 4294967297 would otherwise come out as 1. Zero is refused
  // too, so an image has at least one pixel.
  if (*value == 0 || *value > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected("image " + std::string(key) + " must be 1 to 4294967295 pixels");
  }
  return static_cast<std::uint32_t>(*value);
}

// Stores the page's pixels as a resource and replies with its id. The sizes, the table and the
// owner are settled before the decoding, the costly step. Width 2 and height 1 need 8 bytes, which
// are 12 base64 characters with padding.
Reply from_rgba(CommandCall& call) {
  auto width = read_dimension(call, "width");
  if (!width) return std::unexpected(std::move(width.error()));
  auto height = read_dimension(call, "height");
  if (!height) return std::unexpected(std::move(height.error()));
  auto encoded = read_argument<std::string>(call, "rgba");
  if (!encoded) return std::unexpected(std::move(encoded.error()));
  auto table = resource_table(call);
  if (!table) return std::unexpected(std::move(table.error()));
  auto owner = caller_label(call);
  if (!owner) return std::unexpected(std::move(owner.error()));

  // Two 32-bit factors fit 64 bits; the final "* 4" may not, and a wrapped product could match
  // a short buffer.
  std::uint64_t expected = 0;
  // The first factor is widened before the multiplication; in 32 bits, 65536 x 65536 would wrap to
  // 0.
  if (__builtin_mul_overflow(std::uint64_t{*width} * *height, std::uint64_t{4}, &expected)) {
    return std::unexpected("image rgba does not hold width x height x 4 bytes");
  }
  auto pixels = base64_decode(*encoded);
  if (!pixels) return std::unexpected("image rgba is not base64");
  // The match must be exact: extra bytes fail just as missing ones do, so the pixels stored below
  // always fit their width and height.
  if (pixels->size() != expected) {
    return std::unexpected("image rgba does not hold width x height x 4 bytes");
  }
  // The resource is filed under the caller's label. The pixels are moved away here, so their size
  // has to be read before this point.
  const ResourceId id =
      (*table)->add(*owner, std::make_shared<ImageResource>(std::move(*pixels), *width, *height));
  return id;
}

Reply from_bytes(CommandCall&) {
  return std::unexpected(
      "decoding image bytes needs ICO or PNG image support, which this shell does not include");
}

Reply from_path(CommandCall&) {
  return std::unexpected(
      "reading an image file needs ICO or PNG image support, which this shell does not include");
}

// The reverse of from_rgba: the pixels come back as padded base64, which from_rgba accepts again
// with the same width and height.
Reply rgba(CommandCall& call) {
  auto image = find_resource<ImageResource>(call, kImage);
  if (!image) return std::unexpected(std::move(image.error()));
  return base64_encode((*image)->rgba);
}

// Replies from the two stored numbers alone, so a page that wants only the size is spared the
// encoding that rgba does.
Reply size(CommandCall& call) {
  auto image = find_resource<ImageResource>(call, kImage);
  if (!image) return std::unexpected(std::move(image.error()));
  return Json{{"width", (*image)->width}, {"height", (*image)->height}};
}

constexpr NativeCommand kOperations[] = {
    {"image.from_rgba", from_rgba}, {"image.from_bytes", from_bytes},
    {"image.from_path", from_path}, {"image.rgba", rgba},
    {"image.size", size},
};

}  // namespace

// Refers to a constant array, so the span stays valid for the whole run.
std::span<const NativeCommand> image_module_operations() { return kOperations; }

}  // namespace quillet::page_interface
