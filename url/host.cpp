// Host parsing and serializing. https://url.spec.whatwg.org/#hosts-(domains-and-ip-addresses)
#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "url/host_code_points.hpp"
#include "url/host_serializer.hpp"
#include "url/parse_errors.hpp"
#include "url/percent_encode_set.hpp"
#include "url/utf8.hpp"

namespace url {
namespace {

constexpr bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }

// Parts of a dotted string, as strictly splitting on "." gives them; at most five are kept,
// since an IPv4 address with more parts fails anyway.
struct DottedParts {
  std::array<std::string_view, 5> items;
  std::size_t size = 0;
  bool too_many = false;
};

DottedParts strictly_split_on_dots(std::string_view input) {
  DottedParts parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = input.find('.', start);
    if (parts.size == parts.items.size()) {
      parts.too_many = true;
      return parts;
    }
    parts.items[parts.size++] =
        input.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

struct Ipv4Number {
  std::uint64_t value;  // saturates just above 2^32: anything that large fails alike
  bool validation_error;
};

// https://url.spec.whatwg.org/#ipv4-number-parser
std::optional<Ipv4Number> ipv4_number_parser(std::string_view input) {
  // 1. If input is the empty string, then return failure.
  if (input.empty()) return std::nullopt;
  // 2. Let validationError be false. 3. Let R be 10.
  bool validation_error = false;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    // 4. A "0x" or "0X" prefix means hexadecimal.
    validation_error = true;
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // 5. A leading "0" means octal.
    validation_error = true;
    input.remove_prefix(1);
    radix = 8;
  }
  // 6. If input is the empty string, then return (0, true).
  if (input.empty()) return Ipv4Number{0, true};
  // 7-8. Every code point must be a radix-R digit; the value is their number.
  constexpr std::uint64_t kSaturated = (std::uint64_t{1} << 32) + 1;
  std::uint64_t output = 0;
  for (char ch : input) {
    int digit;
    if (radix == 16) {
      if (!detail::is_ascii_hex_digit(ch)) return std::nullopt;
      digit = detail::hex_value(ch);
    } else {
      if (ch < '0' || ch >= '0' + radix) return std::nullopt;
      digit = ch - '0';
    }
    output = std::min(
        output * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit), kSaturated);
  }
  // 9. Return (output, validationError).
  return Ipv4Number{output, validation_error};
}

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) {
  // 2-3. Strictly split on "."; drop a last empty part.
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  // 4. Let last be the last item in parts.
  const auto dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // 5. If last is non-empty and only ASCII digits, then return true.
  if (!last.empty()) {
    bool all_digits = true;
    for (char ch : last) all_digits = all_digits && is_ascii_digit(ch);
    if (all_digits) return true;
  }
  // 6. If parsing last as an IPv4 number does not return failure, then return true.
  return ipv4_number_parser(last).has_value();
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
std::expected<Ipv4Address, ParseError> ipv4_parser(std::string_view input) {
  // 1. Let parts be the result of strictly splitting input on ".".
  DottedParts parts = strictly_split_on_dots(input);
  // 2. A last empty part is dropped, unless it is the only one.
  if (!parts.too_many && parts.items[parts.size - 1].empty() && parts.size > 1) --parts.size;
  // 4. If parts's size is greater than 4, return failure.
  if (parts.too_many || parts.size > 4) return std::unexpected(ParseError{errors::kInvalidIpv4});
  // 5-6. Parse every part as an IPv4 number.
  std::array<std::uint64_t, 4> numbers{};
  for (std::size_t i = 0; i < parts.size; ++i) {
    const auto result = ipv4_number_parser(parts.items[i]);
    if (!result) return std::unexpected(ParseError{errors::kInvalidIpv4});
    numbers[i] = result->value;
  }
  // 8. If any but the last item in numbers is greater than 255, then return failure.
  for (std::size_t i = 0; i + 1 < parts.size; ++i) {
    if (numbers[i] > 255) return std::unexpected(ParseError{errors::kInvalidIpv4});
  }
  // 9. The last item must be less than 256^(5 - size).
  const std::uint64_t last = numbers[parts.size - 1];
  if (last >= (std::uint64_t{1} << (8 * (5 - parts.size)))) {
    return std::unexpected(ParseError{errors::kInvalidIpv4});
  }
  // 10-14. The other items are the leading bytes.
  std::uint64_t ipv4 = last;
  for (std::size_t counter = 0; counter + 1 < parts.size; ++counter) {
    ipv4 += numbers[counter] << (8 * (3 - counter));
  }
  // 15. Return ipv4.
  return Ipv4Address{static_cast<std::uint32_t>(ipv4)};
}

// https://url.spec.whatwg.org/#concept-ipv6-parser
std::expected<Ipv6Address, ParseError> ipv6_parser(std::string_view input) {
  const auto failure = std::unexpected(ParseError{errors::kInvalidIpv6});
  // 1. Let address be a new IPv6 address whose pieces are all 0.
  Ipv6Address address;
  // 2-4. pieceIndex, compress and pointer.
  int piece_index = 0;
  int compress = -1;
  std::size_t pointer = 0;
  const auto c = [&]() -> int {
    return pointer < input.size() ? static_cast<unsigned char>(input[pointer]) : -1;
  };
  // 5. A leading ":" must be "::".
  if (c() == ':') {
    if (input.size() < 2 || input[1] != ':') return failure;
    pointer += 2;
    compress = ++piece_index;
  }
  // 6. While c is not the EOF code point:
  while (c() != -1) {
    // 6.1. If pieceIndex is 8, return failure.
    if (piece_index == 8) return failure;
    // 6.2. A ":" here is a compression.
    if (c() == ':') {
      if (compress != -1) return failure;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    // 6.3-6.4. Read up to four hex digits.
    unsigned value = 0;
    int length = 0;
    while (length < 4 && detail::is_ascii_hex_digit(c())) {
      value = value * 0x10 + static_cast<unsigned>(detail::hex_value(c()));
      ++pointer;
      ++length;
    }
    // 6.5. A "." makes the rest an embedded IPv4 address.
    if (c() == '.') {
      if (length == 0) return failure;
      pointer -= static_cast<std::size_t>(length);
      if (piece_index > 6) return failure;
      int numbers_seen = 0;
      while (c() != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return failure;
          }
        }
        if (!is_ascii_digit(c())) return failure;
        while (is_ascii_digit(c())) {
          const int number = c() - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return failure;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return failure;
          ++pointer;
        }
        address.pieces[piece_index] =
            static_cast<std::uint16_t>(address.pieces[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return failure;
      break;
    }
    if (c() == ':') {
      // 6.6. A ":" separates pieces and cannot end the address.
      ++pointer;
      if (c() == -1) return failure;
    } else if (c() != -1) {
      // 6.7. Anything else is invalid.
      return failure;
    }
    // 6.9-6.10. Store the piece.
    address.pieces[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    // 7. Move the pieces after the compression to the end.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address.pieces[piece_index], address.pieces[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // 8. Without compression all eight pieces must be given.
    return failure;
  }
  // 9. Return address.
  return address;
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
std::expected<Host, ParseError> opaque_host_parser(std::string_view input) {
  // 1. If input contains a forbidden host code point, return failure.
  for (char ch : input) {
    if (detail::is_forbidden_host_code_point(static_cast<unsigned char>(ch))) {
      return std::unexpected(ParseError{errors::kForbiddenHostCodePoint});
    }
  }
  // 2-3. Only validation errors.
  // 4. Return input UTF-8 percent-encoded with the C0 control percent-encode set. An empty
  // result is the empty host, which this library keeps as an empty domain.
  std::string text;
  text.reserve(input.size());
  detail::append_percent_encoded(text, input, EncodeSet::C0Control);
  if (text.empty()) return Domain{};
  return OpaqueHost{std::move(text)};
}

// https://url.spec.whatwg.org/#concept-ipv4-serializer
void append_ipv4(std::string& output, std::uint32_t n) {
  // 3. Each byte, most significant first, in decimal, separated by ".".
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned byte = (n >> shift) & 0xFF;
    if (byte >= 100) output.push_back(static_cast<char>('0' + byte / 100));
    if (byte >= 10) output.push_back(static_cast<char>('0' + byte / 10 % 10));
    output.push_back(static_cast<char>('0' + byte % 10));
    if (shift != 0) output.push_back('.');
  }
}

// https://url.spec.whatwg.org/#find-the-ipv6-address-compressed-piece-index
int find_ipv6_compressed_piece_index(const Ipv6Address& address) {
  // 1-4. longestIndex, longestSize, foundIndex, foundSize.
  int longest_index = -1;
  int longest_size = 1;
  int found_index = -1;
  int found_size = 0;
  // 5. Track the longest run of zero pieces that is longer than one.
  for (int piece_index = 0; piece_index < 8; ++piece_index) {
    if (address.pieces[piece_index] != 0) {
      if (found_size > longest_size) {
        longest_index = found_index;
        longest_size = found_size;
      }
      found_index = -1;
      found_size = 0;
    } else {
      if (found_index == -1) found_index = piece_index;
      ++found_size;
    }
  }
  // 6. If foundSize is greater than longestSize, then return foundIndex.
  if (found_size > longest_size) return found_index;
  // 7. Return longestIndex.
  return longest_index;
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
void append_ipv6(std::string& output, const Ipv6Address& address) {
  // 2. Let compress be the compressed piece index.
  const int compress = find_ipv6_compressed_piece_index(address);
  // 3. Let ignore0 be false.
  bool ignore0 = false;
  // 4. For each pieceIndex:
  for (int piece_index = 0; piece_index < 8; ++piece_index) {
    // 4.1-4.2. Skip the zeros of the compressed run.
    if (ignore0 && address.pieces[piece_index] == 0) continue;
    ignore0 = false;
    // 4.3. The compressed run is "::" at the start, ":" after a piece.
    if (compress == piece_index) {
      output.append(piece_index == 0 ? "::" : ":");
      ignore0 = true;
      continue;
    }
    // 4.4. The piece in shortest lower-case hexadecimal.
    char text[4];
    const auto end = std::to_chars(text, text + 4, address.pieces[piece_index], 16).ptr;
    output.append(text, end);
    // 4.5. If pieceIndex is not 7, then append ":".
    if (piece_index != 7) output.push_back(':');
  }
}

}  // namespace

// https://url.spec.whatwg.org/#concept-host-parser
std::expected<Host, ParseError> parse_host(std::string_view input, bool is_opaque) {
  // 1. A host in brackets is an IPv6 address.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') {
      return std::unexpected(ParseError{errors::kInvalidIpv6});
    }
    auto address = ipv6_parser(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    return *address;
  }
  // 2. If isOpaque is true, then return the result of opaque-host parsing input.
  if (is_opaque) return opaque_host_parser(input);
  // 3. Assert: input is not the empty string (the domain parser fails on it).
  // 4-5. Let domain be the UTF-8 decoding of the percent-decoding of input. Ill-formed UTF-8
  // would decode to U+FFFD, on which the domain parser fails, so it fails here at once.
  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    if (!detail::is_valid_utf8(decoded)) {
      return std::unexpected(ParseError{errors::kInvalidUtf8Host});
    }
    domain = decoded;
  }
  // 6-7. Let asciiDomain be the result of running the domain parser with domain and false.
  auto ascii_domain = domain_to_ascii(domain, false);
  if (!ascii_domain) return std::unexpected(ascii_domain.error());
  // 8. If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain.
  if (ends_in_a_number(*ascii_domain)) {
    auto address = ipv4_parser(*ascii_domain);
    if (!address) return std::unexpected(address.error());
    return *address;
  }
  // 9. Return asciiDomain.
  return Domain{std::move(*ascii_domain)};
}

// https://url.spec.whatwg.org/#concept-host-serializer
std::string serialize_host(const Host& host) {
  std::string output;
  detail::append_serialized_host(output, host);
  return output;
}

namespace detail {

void append_serialized_host(std::string& output, const Host& host) {
  if (const auto* ipv4 = std::get_if<Ipv4Address>(&host)) {
    // 1. An IPv4 address is serialized by the IPv4 serializer.
    append_ipv4(output, ipv4->value);
  } else if (const auto* ipv6 = std::get_if<Ipv6Address>(&host)) {
    // 2. An IPv6 address is serialized in brackets.
    output.push_back('[');
    append_ipv6(output, *ipv6);
    output.push_back(']');
  } else if (const auto* domain = std::get_if<Domain>(&host)) {
    // 3. A domain, an opaque host and the empty host are their own text.
    output.append(domain->text);
  } else if (const auto* opaque = std::get_if<OpaqueHost>(&host)) {
    output.append(opaque->text);
  }
}

}  // namespace detail
}  // namespace url
