// Domains: the domain parser over ICU's UTS #46 implementation.
// https://url.spec.whatwg.org/#idna
#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "url/host_code_points.hpp"
#include "url/parse_errors.hpp"
#include "url/url.hpp"

namespace url {
namespace {

struct UidnaDeleter {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using UidnaPtr = std::unique_ptr<UIDNA, UidnaDeleter>;

// CheckBidi and CheckJoiners are always on and processing is never transitional. ICU always
// checks hyphens and DNS lengths, so the WHATWG's CheckHyphens=false and VerifyDnsLength=false
// are realised by ignoring those error bits; UseSTD3ASCIIRules is an option of its own.
constexpr std::uint32_t kIdnaOptions = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                       UIDNA_NONTRANSITIONAL_TO_ASCII |
                                       UIDNA_NONTRANSITIONAL_TO_UNICODE;
constexpr std::uint32_t kStrictOnlyErrors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

// An ICU UTS #46 instance is immutable and safe to share between threads once opened.
const UIDNA* uts46(bool be_strict) {
  static const UidnaPtr lenient = [] {
    UErrorCode status = U_ZERO_ERROR;
    UidnaPtr idna(uidna_openUTS46(kIdnaOptions, &status));
    return U_SUCCESS(status) ? std::move(idna) : nullptr;
  }();
  static const UidnaPtr strict = [] {
    UErrorCode status = U_ZERO_ERROR;
    UidnaPtr idna(uidna_openUTS46(kIdnaOptions | UIDNA_USE_STD3_RULES, &status));
    return U_SUCCESS(status) ? std::move(idna) : nullptr;
  }();
  return be_strict ? strict.get() : lenient.get();
}

// https://url.spec.whatwg.org/#concept-domain-to-ascii-toascii
std::expected<std::string, ParseError> domain_parser_to_ascii(std::string_view domain,
                                                              bool be_strict) {
  const UIDNA* idna = uts46(be_strict);
  if (idna == nullptr) return std::unexpected(ParseError{errors::kIdnaUnavailable});
  // ICU takes 32-bit lengths; no real domain comes near them.
  if (domain.size() > (1u << 20)) return std::unexpected(ParseError{errors::kInvalidDomain});
  std::string output(std::max<std::size_t>(domain.size() * 2, 64), '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                               output.data(), static_cast<int32_t>(output.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      output.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::unexpected(ParseError{errors::kInvalidDomain});
    std::uint32_t error_bits = info.errors;
    if (!be_strict) error_bits &= ~kStrictOnlyErrors;
    if (error_bits != 0) return std::unexpected(ParseError{errors::kInvalidDomain});
    output.resize(static_cast<std::size_t>(length));
    return output;
  }
  return std::unexpected(ParseError{errors::kInvalidDomain});
}

}  // namespace

// https://url.spec.whatwg.org/#concept-domain-to-ascii
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain, bool be_strict) {
  // 1-2. The strict run only reports a validation error when beStrict is false; this parser
  // reports none, so it runs only when its result is used.
  // 3. If beStrict is true, return the strict result.
  if (be_strict) return domain_parser_to_ascii(domain, true);
  // 4. Let result be null.
  std::string result;
  // 5. An ASCII domain is lower-cased, whatever ToASCII would say of it. One pass lower-cases,
  // notes any non-ASCII byte and any forbidden domain code point.
  unsigned char seen_bytes = 0;
  std::uint8_t forbidden = 0;
  // (Not resize_and_overwrite: libstdc++ 12 hands its operation the grown capacity, not the
  // requested size.)
  result.resize(domain.size());
  char* const out = result.data();
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const auto byte = static_cast<unsigned char>(domain[i]);
    seen_bytes |= byte;
    forbidden |= detail::kForbiddenCodePoints[byte];
    out[i] = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
  }
  if (seen_bytes & 0x80) {
    // 6. Otherwise run the domain parser ToASCII with beStrict false; fail if it fails.
    auto converted = domain_parser_to_ascii(domain, false);
    if (!converted) return converted;
    result = std::move(*converted);
    forbidden = 0;
    for (char ch : result)
      forbidden |= detail::kForbiddenCodePoints[static_cast<unsigned char>(ch)];
  }
  // 7. If result is the empty string, then return failure.
  if (result.empty()) return std::unexpected(ParseError{errors::kEmptyHost});
  // 8. If result contains a forbidden domain code point, then return failure.
  if (forbidden & detail::kForbiddenDomain) {
    return std::unexpected(ParseError{errors::kForbiddenDomainCodePoint});
  }
  // 9. Return result.
  return result;
}

}  // namespace url
