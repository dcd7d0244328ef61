#include "manifest/caller_origin.hpp"

namespace quillet::manifest {
namespace {

// The one origin at which the shell serves its embedded pages. "app" is not a special scheme, so
// its host stays an opaque host, compared byte for byte.
constexpr std::string_view kLocalScheme = "app";
constexpr std::string_view kLocalHost = "localhost";

}  // namespace

bool is_local_page(const url::Url& address) {
  return address.scheme == kLocalScheme && !address.includes_credentials() && !address.port &&
         address.host && address.host_text() == kLocalHost;
}

CallerOrigin classify_caller_origin(std::string_view page_address) {
  auto address = url::parse(page_address);
  if (!address) return UnparsableCaller{};
  if (is_local_page(*address)) return LocalCaller{};
  return RemoteCaller{std::move(*address)};
}

}  // namespace quillet::manifest
