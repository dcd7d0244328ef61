// The basic URL parser: https://url.spec.whatwg.org/#concept-basic-url-parser
//
// The parser walks bytes of well-formed UTF-8 rather than code points. Every non-ASCII code
// point is percent-encoded wherever it is kept and compared with nothing but itself, so handling
// its UTF-8 bytes one at a time gives the standard's result; buffer lengths are byte lengths
// throughout, which keeps the pointer arithmetic consistent.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "url/parse_errors.hpp"
#include "url/percent_encode_set.hpp"
#include "url/utf8.hpp"

namespace url {
namespace {

constexpr int kEof = -1;

enum class ParserState {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

constexpr ParserState to_parser_state(State state) {
  switch (state) {
    case State::SchemeStart:
      return ParserState::SchemeStart;
    case State::Scheme:
      return ParserState::Scheme;
    case State::Authority:
      return ParserState::Authority;
    case State::Host:
      return ParserState::Host;
    case State::Hostname:
      return ParserState::Hostname;
    case State::Port:
      return ParserState::Port;
    case State::PathStart:
      return ParserState::PathStart;
    case State::Path:
      return ParserState::Path;
    case State::OpaquePath:
      return ParserState::OpaquePath;
    case State::Query:
      return ParserState::Query;
    case State::Fragment:
      return ParserState::Fragment;
  }
  return ParserState::SchemeStart;
}

// What a run of one state asks of the machine.
struct Outcome {
  enum Kind : unsigned char { kContinue, kReturn, kFailure } kind;
  std::string_view message;
};
constexpr Outcome kContinue{Outcome::kContinue, {}};
constexpr Outcome kReturn{Outcome::kReturn, {}};
constexpr Outcome failure(std::string_view message) { return {Outcome::kFailure, message}; }

constexpr bool is_ascii_alpha(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alphanumeric(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr char ascii_lowercase(int c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}
constexpr bool is_scheme_code_point(int c) {
  return is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.';
}
constexpr bool is_c0_control_or_space(unsigned char c) { return c <= 0x20; }
constexpr bool is_ascii_tab_or_newline(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\r';
}

// https://url.spec.whatwg.org/#windows-drive-letter
constexpr bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
constexpr bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
constexpr bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lowercase(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

// https://url.spec.whatwg.org/#single-dot-path-segment
constexpr bool is_single_dot_path_segment(std::string_view s) {
  return s == "." || equals_ignoring_ascii_case(s, "%2e");
}

// https://url.spec.whatwg.org/#double-dot-path-segment
constexpr bool is_double_dot_path_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") ||
         equals_ignoring_ascii_case(s, "%2e.") || equals_ignoring_ascii_case(s, "%2e%2e");
}

bool is_empty_host(const std::optional<Host>& host) {
  if (!host) return false;
  const auto* domain = std::get_if<Domain>(&*host);
  return domain != nullptr && domain->text.empty();
}

// Bytes at which the parser's scanning loops stop, one bit per loop.
enum StopBit : std::uint8_t {
  kStopAuthority = 1,    // "/", "?", "#", "@"
  kStopHost = 2,         // "/", "?", "#", ":", "[", "]"
  kStopPath = 4,         // "/"
  kStopPathQuery = 8,    // "?", "#"
  kStopOpaquePath = 16,  // "?", "#", " "
  kStopBackslash = 32,   // "\", which ends these for special URLs
};

constexpr std::array<std::uint8_t, 256> kStopBytes = [] {
  std::array<std::uint8_t, 256> table{};
  const auto add = [&](std::string_view bytes, std::uint8_t bit) {
    for (char c : bytes) table[static_cast<unsigned char>(c)] |= bit;
  };
  add("/?#@", kStopAuthority);
  add("/?#:[]", kStopHost);
  add("/", kStopPath);
  add("?#", kStopPathQuery);
  add("?# ", kStopOpaquePath);
  add("\\", kStopBackslash);
  return table;
}();

class BasicUrlParser {
 public:
  BasicUrlParser(std::string_view input, const Url* base, Url& url,
                 std::optional<ParserState> state_override)
      : input_(input),
        base_(base),
        url_(url),
        state_override_(state_override),
        state_(state_override.value_or(ParserState::SchemeStart)),
        special_(url.is_special()) {}

  std::expected<void, ParseError> run() {
    // 9. Keep running the state machine; after each run, stop at the EOF code point or move on.
    const auto size = static_cast<std::ptrdiff_t>(input_.size());
    for (;;) {
      const Outcome outcome = run_state();
      if (outcome.kind == Outcome::kReturn) return {};
      if (outcome.kind == Outcome::kFailure) return std::unexpected(ParseError{outcome.message});
      if (pointer_ >= size) break;
      ++pointer_;
    }
    // 10. Return url.
    return {};
  }

 private:
  static constexpr std::size_t kNoBuffer = static_cast<std::size_t>(-1);

  Outcome run_state() {
    switch (state_) {
      case ParserState::SchemeStart:
        return scheme_start_state();
      case ParserState::Scheme:
        return scheme_state();
      case ParserState::NoScheme:
        return no_scheme_state();
      case ParserState::SpecialRelativeOrAuthority:
        return special_relative_or_authority_state();
      case ParserState::PathOrAuthority:
        return path_or_authority_state();
      case ParserState::Relative:
        return relative_state();
      case ParserState::RelativeSlash:
        return relative_slash_state();
      case ParserState::SpecialAuthoritySlashes:
        return special_authority_slashes_state();
      case ParserState::SpecialAuthorityIgnoreSlashes:
        return special_authority_ignore_slashes_state();
      case ParserState::Authority:
        return authority_state();
      case ParserState::Host:
      case ParserState::Hostname:
        return host_state();
      case ParserState::Port:
        return port_state();
      case ParserState::File:
        return file_state();
      case ParserState::FileSlash:
        return file_slash_state();
      case ParserState::FileHost:
        return file_host_state();
      case ParserState::PathStart:
        return path_start_state();
      case ParserState::Path:
        return path_state();
      case ParserState::OpaquePath:
        return opaque_path_state();
      case ParserState::Query:
        return query_state();
      case ParserState::Fragment:
        return fragment_state();
    }
    return failure(errors::kInvalidScheme);
  }

  // c: the byte the pointer points to, or kEof.
  int c() const {
    return static_cast<std::size_t>(pointer_) < input_.size()
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)])
               : kEof;
  }
  // The byte after the pointer, or kEof.
  int next() const {
    const auto at = static_cast<std::size_t>(pointer_ + 1);
    return at < input_.size() ? static_cast<unsigned char>(input_[at]) : kEof;
  }
  bool remaining_starts_with(std::string_view prefix) const {
    return input_.substr(static_cast<std::size_t>(pointer_) + 1).starts_with(prefix);
  }
  // Moves the pointer to the last byte before the next one that has a bit of `stop` (with
  // kStopBackslash only for special URLs), or before the end of the input.
  void skip_to_before(std::uint8_t stop) {
    if (special_ && (stop & (kStopAuthority | kStopHost | kStopPath))) stop |= kStopBackslash;
    const char* const data = input_.data();
    const std::size_t size = input_.size();
    std::size_t at = static_cast<std::size_t>(pointer_) + 1;
    while (at < size && (kStopBytes[static_cast<unsigned char>(data[at])] & stop) == 0) ++at;
    pointer_ = static_cast<std::ptrdiff_t>(at) - 1;
  }
  std::string_view from_pointer() const {
    return input_.substr(static_cast<std::size_t>(pointer_));
  }

  // The states whose buffer only ever collects consecutive input keep it as a view of the input:
  // it starts where the state first runs.
  void begin_view_buffer() {
    if (view_start_ == kNoBuffer) view_start_ = static_cast<std::size_t>(pointer_);
  }
  std::string_view view_buffer() const {
    return input_.substr(view_start_, static_cast<std::size_t>(pointer_) - view_start_);
  }

  void set_state(ParserState state) {
    state_ = state;
    view_start_ = kNoBuffer;
  }
  void set_scheme(std::string scheme) {
    url_.scheme = std::move(scheme);
    special_ = is_special_scheme(url_.scheme);
  }
  bool is_override(ParserState state) const { return state_override_ == state; }

  // Sets the state and goes on as the loop of run() would (stop at the EOF code point, else step
  // the pointer and run the state), calling the state's function directly: the common
  // transitions spare a dispatch.
  template <Outcome (BasicUrlParser::*next_state)()>
  Outcome continue_in(ParserState state) {
    set_state(state);
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) return kContinue;
    ++pointer_;
    return (this->*next_state)();
  }

  std::vector<std::string>& path() {
    // Only a record that no parse produced can have a special scheme with an opaque path.
    if (!std::holds_alternative<std::vector<std::string>>(url_.path)) {
      url_.path = std::vector<std::string>{};
    }
    return *std::get_if<std::vector<std::string>>(&url_.path);
  }

  // https://url.spec.whatwg.org/#shorten-a-urls-path
  void shorten_path() {
    auto& segments = path();
    // 3. A lone normalized Windows drive letter of a file URL stays.
    if (url_.scheme == "file" && segments.size() == 1 &&
        is_normalized_windows_drive_letter(segments[0])) {
      return;
    }
    // 4. Remove path's last item, if any.
    if (!segments.empty()) segments.pop_back();
  }

  void copy_base_authority() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  // https://url.spec.whatwg.org/#scheme-start-state
  Outcome scheme_start_state() {
    const int ch = c();
    // 1. An ASCII alpha starts the scheme.
    if (is_ascii_alpha(ch)) {
      buffer_.push_back(ascii_lowercase(ch));
      return continue_in<&BasicUrlParser::scheme_state>(ParserState::Scheme);
    } else if (!state_override_) {
      // 2. Without a state override, there is no scheme.
      set_state(ParserState::NoScheme);
      --pointer_;
    } else {
      // 3. Otherwise, return failure.
      return failure(errors::kInvalidScheme);
    }
    return kContinue;
  }

  // https://url.spec.whatwg.org/#scheme-state
  Outcome scheme_state() {
    const int ch = c();
    // 1. Scheme code points are appended, lower-cased, with those that follow.
    if (is_scheme_code_point(ch)) {
      buffer_.push_back(ascii_lowercase(ch));
      for (int after = next(); is_scheme_code_point(after); after = next()) {
        buffer_.push_back(ascii_lowercase(after));
        ++pointer_;
      }
      return kContinue;
    }
    if (ch == ':') {
      // 2.1. A state override cannot change whether the URL is special, nor make it "file" when
      // it has credentials or a port, nor change a "file" URL with an empty host.
      if (state_override_) {
        const bool buffer_special = is_special_scheme(buffer_);
        if (special_ && !buffer_special) return kReturn;
        if (!special_ && buffer_special) return kReturn;
        if ((url_.includes_credentials() || url_.port) && buffer_ == "file") return kReturn;
        if (url_.scheme == "file" && is_empty_host(url_.host)) return kReturn;
      }
      // 2.2 and 2.4. Set url's scheme to buffer, and buffer to the empty string.
      set_scheme(std::move(buffer_));
      buffer_.clear();
      // 2.3. With a state override, drop a default port and return.
      if (state_override_) {
        if (url_.port && url_.port == default_port(url_.scheme)) url_.port.reset();
        return kReturn;
      }
      if (url_.scheme == "file") {
        // 2.5. A "file" URL continues in the file state.
        set_state(ParserState::File);
      } else if (special_ && base_ != nullptr && base_->scheme == url_.scheme) {
        // 2.6. A special URL with a base of the same scheme may be relative.
        return continue_in<&BasicUrlParser::special_relative_or_authority_state>(
            ParserState::SpecialRelativeOrAuthority);
      } else if (special_) {
        // 2.7. Otherwise a special URL has an authority.
        return continue_in<&BasicUrlParser::special_authority_slashes_state>(
            ParserState::SpecialAuthoritySlashes);
      } else if (remaining_starts_with("/")) {
        // 2.8. A non-special URL with "/" has a path or an authority.
        set_state(ParserState::PathOrAuthority);
        ++pointer_;
      } else {
        // 2.9. Otherwise it has an opaque path.
        url_.path = std::string{};
        set_state(ParserState::OpaquePath);
      }
      return kContinue;
    }
    if (!state_override_) {
      // 3. Without a state override, start over with no scheme.
      buffer_.clear();
      set_state(ParserState::NoScheme);
      pointer_ = -1;
      return kContinue;
    }
    // 4. Otherwise, return failure.
    return failure(errors::kInvalidScheme);
  }

  // https://url.spec.whatwg.org/#no-scheme-state
  Outcome no_scheme_state() {
    const int ch = c();
    // 1. Without a base, or with an opaque-path base and no fragment, this is no URL.
    if (base_ == nullptr || (base_->has_opaque_path() && ch != '#')) {
      return failure(errors::kMissingScheme);
    }
    if (base_->has_opaque_path() && ch == '#') {
      // 2. A fragment alone resolves against an opaque-path base.
      set_scheme(base_->scheme);
      url_.path = base_->path;
      url_.query = base_->query;
      url_.fragment.emplace();
      set_state(ParserState::Fragment);
    } else if (base_->scheme != "file") {
      // 3. Otherwise resolve relative to the base.
      set_state(ParserState::Relative);
      --pointer_;
    } else {
      // 4. A "file" base continues in the file state.
      set_state(ParserState::File);
      --pointer_;
    }
    return kContinue;
  }

  // https://url.spec.whatwg.org/#special-relative-or-authority-state
  Outcome special_relative_or_authority_state() {
    if (c() == '/' && remaining_starts_with("/")) {
      // 1. "//" starts an authority.
      set_state(ParserState::SpecialAuthorityIgnoreSlashes);
      ++pointer_;
    } else {
      // 2. Otherwise the input is relative.
      set_state(ParserState::Relative);
      --pointer_;
    }
    return kContinue;
  }

  // https://url.spec.whatwg.org/#path-or-authority-state
  Outcome path_or_authority_state() {
    if (c() == '/') {
      // 1. A second "/" starts an authority.
      set_state(ParserState::Authority);
    } else {
      // 2. Otherwise it is a path.
      set_state(ParserState::Path);
      --pointer_;
    }
    return kContinue;
  }

  // https://url.spec.whatwg.org/#relative-state
  Outcome relative_state() {
    const int ch = c();
    // 2. Set url's scheme to base's scheme.
    set_scheme(base_->scheme);
    if (ch == '/' || (special_ && ch == '\\')) {
      // 3-4. A "/" (or "\" for a special URL) is a relative slash.
      set_state(ParserState::RelativeSlash);
      return kContinue;
    }
    // 5.1. Take everything but the fragment from base.
    copy_base_authority();
    url_.path = base_->path;
    url_.query = base_->query;
    if (ch == '?') {
      // 5.2. A new query.
      url_.query.emplace();
      set_state(ParserState::Query);
    } else if (ch == '#') {
      // 5.3. A new fragment.
      url_.fragment.emplace();
      set_state(ParserState::Fragment);
    } else if (ch != kEof) {
      // 5.4. A relative path replaces the base's last segment.
      url_.query.reset();
      shorten_path();
      set_state(ParserState::Path);
      --pointer_;
    }
    return kContinue;
  }

  // https://url.spec.whatwg.org/#relative-slash-state
  Outcome relative_slash_state() {
    const int ch = c();
    if (special_ && (ch == '/' || ch == '\\')) {
      // 1. A special URL's second slash starts the authority.
      set_state(ParserState::SpecialAuthorityIgnoreSlashes);
    } else if (ch == '/') {
      // 2. So does a non-special URL's.
      set_state(ParserState::Authority);
    } else {
      // 3. Otherwise keep base's authority and read a path.
      copy_base_authority();
      set_state(ParserState::Path);
      --pointer_;
    }
    return kContinue;
  }

  // https://url.spec.whatwg.org/#special-authority-slashes-state
  Outcome special_authority_slashes_state() {
    // 1-2. Either way the authority follows; "//" is consumed.
    if (c() == '/' && remaining_starts_with("/")) {
      ++pointer_;
    } else {
      --pointer_;
    }
    return continue_in<&BasicUrlParser::special_authority_ignore_slashes_state>(
        ParserState::SpecialAuthorityIgnoreSlashes);
  }

  // https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
  Outcome special_authority_ignore_slashes_state() {
    const int ch = c();
    // 1. The first code point that is no slash starts the authority.
    if (ch != '/' && ch != '\\') {
      --pointer_;
      return continue_in<&BasicUrlParser::authority_state>(ParserState::Authority);
    }
    // 2. Otherwise (a validation error) skip it.
    return kContinue;
  }

  bool ends_authority(int ch) const {
    return ch == kEof || ch == '/' || ch == '?' || ch == '#' || (special_ && ch == '\\');
  }

  // https://url.spec.whatwg.org/#authority-state
  Outcome authority_state() {
    begin_view_buffer();
    const int ch = c();
    if (ch == '@') {
      // 1.2. An earlier "@" belongs to the credentials.
      std::string* target = password_token_seen_ ? &url_.password : &url_.username;
      if (at_sign_seen_) target->append("%40");
      // 1.3. Set atSignSeen to true.
      at_sign_seen_ = true;
      // 1.4. The first ":" separates username from password; the rest is percent-encoded.
      const std::string_view buffer = view_buffer();
      std::size_t run = 0;
      for (std::size_t i = 0; i < buffer.size(); ++i) {
        if (buffer[i] == ':' && !password_token_seen_) {
          detail::append_percent_encoded(*target, buffer.substr(run, i - run), EncodeSet::Userinfo);
          password_token_seen_ = true;
          target = &url_.password;
          run = i + 1;
        }
      }
      detail::append_percent_encoded(*target, buffer.substr(run), EncodeSet::Userinfo);
      // 1.5. Set buffer to the empty string.
      view_start_ = static_cast<std::size_t>(pointer_) + 1;
    } else if (ends_authority(ch)) {
      // 2.1. Credentials without a host are no URL.
      if (at_sign_seen_ && view_buffer().empty()) return failure(errors::kMissingHost);
      // 2.2. Go back to the start of buffer and read it as the host.
      pointer_ -= static_cast<std::ptrdiff_t>(view_buffer().size()) + 1;
      return continue_in<&BasicUrlParser::host_state>(ParserState::Host);
    } else {
      // 3. Append c to buffer, with the code points after it up to the next that matters.
      skip_to_before(kStopAuthority);
    }
    return kContinue;
  }

  // https://url.spec.whatwg.org/#host-state (also the hostname state)
  Outcome host_state() {
    begin_view_buffer();
    const int ch = c();
    if (state_override_ && url_.scheme == "file") {
      // 1. A state override on a "file" URL reads the host in the file host state.
      --pointer_;
      set_state(ParserState::FileHost);
      return kContinue;
    }
    if (ch == ':' && !inside_brackets_) {
      // 2.1. A port needs a host.
      if (view_buffer().empty()) return failure(errors::kMissingHost);
      // 2.2. The hostname state takes no port.
      if (is_override(ParserState::Hostname)) return failure(errors::kInvalidHost);
      // 2.3-2.4. Parse the host.
      auto host = parse_host(view_buffer(), !special_);
      if (!host) return failure(host.error().message);
      // 2.5. Set url's host and read the port.
      url_.host = std::move(*host);
      set_state(ParserState::Port);
      return kContinue;
    }
    if (ends_authority(ch)) {
      const std::string_view buffer = view_buffer();
      --pointer_;
      // 3.1. A special URL needs a host.
      if (special_ && buffer.empty()) return failure(errors::kMissingHost);
      // 3.2. A state override cannot empty the host of a URL with credentials or a port.
      if (state_override_ && buffer.empty() && (url_.includes_credentials() || url_.port)) {
        return failure(errors::kMissingHost);
      }
      // 3.3-3.4. Parse the host.
      auto host = parse_host(buffer, !special_);
      if (!host) return failure(host.error().message);
      // 3.5. Set url's host and read the path.
      url_.host = std::move(*host);
      // 3.6. If state override is given, then return.
      if (state_override_) {
        set_state(ParserState::PathStart);
        return kReturn;
      }
      return continue_in<&BasicUrlParser::path_start_state>(ParserState::PathStart);
    }
    // 4. Append c to buffer, tracking brackets, with the code points after it up to the next
    // that matters.
    if (ch == '[') inside_brackets_ = true;
    if (ch == ']') inside_brackets_ = false;
    skip_to_before(kStopHost);
    return kContinue;
  }

  // https://url.spec.whatwg.org/#port-state
  Outcome port_state() {
    begin_view_buffer();
    const int ch = c();
    // 1. ASCII digits are appended to buffer.
    if (is_ascii_digit(ch)) return kContinue;
    if (ends_authority(ch) || state_override_) {
      const std::string_view buffer = view_buffer();
      if (!buffer.empty()) {
        // 2.1.1-2.1.2. The port is the decimal number, which must fit 16 bits.
        std::uint32_t port = 0;
        for (char digit : buffer) {
          port = port * 10 + static_cast<std::uint32_t>(digit - '0');
          if (port > 0xFFFF) return failure(errors::kPortOutOfRange);
        }
        // 2.1.3. The scheme's default port is no port.
        if (default_port(url_.scheme) == port) {
          url_.port.reset();
        } else {
          url_.port = static_cast<std::uint16_t>(port);
        }
        // 2.1.4-2.1.5. Set buffer to the empty string; with a state override, return.
        view_start_ = kNoBuffer;
        if (state_override_) return kReturn;
      }
      // 2.2. If state override is given, then return failure.
      if (state_override_) return failure(errors::kInvalidPort);
      // 2.3. Read the path.
      set_state(ParserState::PathStart);
      --pointer_;
      return kContinue;
    }
    // 3. Anything else is no port.
    return failure(errors::kInvalidPort);
  }

  bool base_is_file() const { return base_ != nullptr && base_->scheme == "file"; }

  // https://url.spec.whatwg.org/#file-state
  Outcome file_state() {
    const int ch = c();
    // 1-2. The scheme is "file" and the host empty.
    set_scheme("file");
    url_.host = Domain{};
    if (ch == '/' || ch == '\\') {
      // 3. A slash may start a host.
      set_state(ParserState::FileSlash);
    } else if (base_is_file()) {
      // 4.1. Take host, path and query from a "file" base.
      url_.host = base_->host;
      url_.path = base_->path;
      url_.query = base_->query;
      if (ch == '?') {
        // 4.2. A new query.
        url_.query.emplace();
        set_state(ParserState::Query);
      } else if (ch == '#') {
        // 4.3. A new fragment.
        url_.fragment.emplace();
        set_state(ParserState::Fragment);
      } else if (ch != kEof) {
        // 4.4. A relative path; a drive letter replaces the whole base path.
        url_.query.reset();
        if (!starts_with_windows_drive_letter(from_pointer())) {
          shorten_path();
        } else {
          path().clear();
        }
        set_state(ParserState::Path);
        --pointer_;
      }
    } else {
      // 5. Otherwise read a path.
      set_state(ParserState::Path);
      --pointer_;
    }
    return kContinue;
  }

  // https://url.spec.whatwg.org/#file-slash-state
  Outcome file_slash_state() {
    const int ch = c();
    if (ch == '/' || ch == '\\') {
      // 1. A second slash starts the host.
      set_state(ParserState::FileHost);
      return kContinue;
    }
    // 2.1. A "file" base lends its host, and its drive letter to a path without one.
    if (base_is_file()) {
      url_.host = base_->host;
      const auto* base_path = std::get_if<std::vector<std::string>>(&base_->path);
      if (!starts_with_windows_drive_letter(from_pointer()) && base_path != nullptr &&
          !base_path->empty() && is_normalized_windows_drive_letter((*base_path)[0])) {
        path().push_back((*base_path)[0]);
      }
    }
    // 2.2. Read a path.
    set_state(ParserState::Path);
    --pointer_;
    return kContinue;
  }

  // https://url.spec.whatwg.org/#file-host-state
  Outcome file_host_state() {
    begin_view_buffer();
    const int ch = c();
    if (!(ch == kEof || ch == '/' || ch == '\\' || ch == '?' || ch == '#')) {
      // 2. Append c to buffer.
      return kContinue;
    }
    const std::string_view buffer = view_buffer();
    --pointer_;
    if (!state_override_ && is_windows_drive_letter(buffer)) {
      // 1.1. A drive letter is no host: the path state reads it from buffer.
      set_state(ParserState::Path);
      buffer_ = {buffer[0], buffer[1]};
      return kContinue;
    }
    if (buffer.empty()) {
      // 1.2. No host is the empty host.
      url_.host = Domain{};
      if (state_override_) return kReturn;
      set_state(ParserState::PathStart);
      return kContinue;
    }
    // 1.3.1-1.3.2. Parse the host.
    auto host = parse_host(buffer, !special_);
    if (!host) return failure(host.error().message);
    // 1.3.3. "localhost" is the empty host.
    if (const auto* domain = std::get_if<Domain>(&*host); domain && domain->text == "localhost") {
      *host = Domain{};
    }
    // 1.3.4-1.3.6. Set url's host; with a state override, return; read the path.
    url_.host = std::move(*host);
    if (state_override_) return kReturn;
    set_state(ParserState::PathStart);
    return kContinue;
  }

  // https://url.spec.whatwg.org/#path-start-state
  Outcome path_start_state() {
    const int ch = c();
    if (special_) {
      // 1. A special URL always has a path; its first slash is consumed.
      if (ch != '/' && ch != '\\') --pointer_;
      return continue_in<&BasicUrlParser::path_state>(ParserState::Path);
    } else if (!state_override_ && ch == '?') {
      // 2. A query.
      url_.query.emplace();
      set_state(ParserState::Query);
    } else if (!state_override_ && ch == '#') {
      // 3. A fragment.
      url_.fragment.emplace();
      set_state(ParserState::Fragment);
    } else if (ch != kEof) {
      // 4. A path.
      set_state(ParserState::Path);
      if (ch != '/') --pointer_;
    } else if (state_override_ && !url_.host) {
      // 5. A state override on a URL without host gives it an empty segment.
      path().emplace_back();
    }
    return kContinue;
  }

  bool ends_path_segment(int ch) const {
    return ch == kEof || ch == '/' || (special_ && ch == '\\') ||
           (!state_override_ && (ch == '?' || ch == '#'));
  }

  // https://url.spec.whatwg.org/#path-state
  Outcome path_state() {
    const int ch = c();
    if (!ends_path_segment(ch)) {
      // 2. Percent-encode c, and the code points after it within the segment, into buffer.
      const auto start = static_cast<std::size_t>(pointer_);
      skip_to_before(state_override_ ? kStopPath : kStopPath | kStopPathQuery);
      detail::append_percent_encoded(
          buffer_, input_.substr(start, static_cast<std::size_t>(pointer_) + 1 - start),
          EncodeSet::Path);
      return kContinue;
    }
    const bool slash = ch == '/' || (special_ && ch == '\\');
    auto& segments = path();
    if (is_double_dot_path_segment(buffer_)) {
      // 1.2. ".." removes the last segment; at the end it leaves an empty one.
      shorten_path();
      if (!slash) segments.emplace_back();
    } else if (is_single_dot_path_segment(buffer_)) {
      // 1.3. "." adds nothing, except an empty segment at the end.
      if (!slash) segments.emplace_back();
    } else {
      // 1.4.1. A file URL's first segment that is a drive letter is normalized.
      if (segments.empty() && is_windows_drive_letter(buffer_) && url_.scheme == "file") {
        buffer_[1] = ':';
      }
      // 1.4.2. Append buffer to url's path.
      if (segments.capacity() == 0) segments.reserve(4);
      segments.push_back(std::move(buffer_));
    }
    // 1.5. Set buffer to the empty string.
    buffer_.clear();
    if (ch == '?') {
      // 1.6. A query follows.
      url_.query.emplace();
      set_state(ParserState::Query);
    } else if (ch == '#') {
      // 1.7. A fragment follows.
      url_.fragment.emplace();
      set_state(ParserState::Fragment);
    }
    return kContinue;
  }

  // https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
  Outcome opaque_path_state() {
    // Only a URL with an opaque path reaches this state.
    auto* opaque = std::get_if<std::string>(&url_.path);
    if (opaque == nullptr) return failure(errors::kNotApplicable);
    const int ch = c();
    if (ch == '?') {
      // 1. A query follows.
      url_.query.emplace();
      set_state(ParserState::Query);
    } else if (ch == '#') {
      // 2. A fragment follows.
      url_.fragment.emplace();
      set_state(ParserState::Fragment);
    } else if (ch == ' ') {
      // 3. A space right before a query or fragment is encoded, so that it survives a
      // serialization round trip; elsewhere it stays.
      const int after = next();
      if (after == '?' || after == '#') {
        opaque->append("%20");
      } else {
        opaque->push_back(' ');
      }
    } else if (ch != kEof) {
      // 4. Percent-encode c, and the code points after it up to the next that matters.
      const auto start = static_cast<std::size_t>(pointer_);
      skip_to_before(kStopOpaquePath);
      detail::append_percent_encoded(
          *opaque, input_.substr(start, static_cast<std::size_t>(pointer_) + 1 - start),
          EncodeSet::C0Control);
    }
    return kContinue;
  }

  // https://url.spec.whatwg.org/#query-state
  Outcome query_state() {
    begin_view_buffer();
    const int ch = c();
    // 1. The encoding is always UTF-8 here.
    if ((!state_override_ && ch == '#') || ch == kEof) {
      // 2.1-2.2. Percent-encode buffer into url's query.
      const EncodeSet set = special_ ? EncodeSet::SpecialQuery : EncodeSet::Query;
      if (!url_.query) url_.query.emplace();
      detail::append_percent_encoded(*url_.query, view_buffer(), set);
      // 2.3. Set buffer to the empty string.
      view_start_ = kNoBuffer;
      // 2.4. A fragment follows.
      if (ch == '#') {
        url_.fragment.emplace();
        set_state(ParserState::Fragment);
      }
      return kContinue;
    }
    // 3. Append c to buffer, with everything up to the fragment or the end.
    const auto end = state_override_ ? std::string_view::npos
                                     : input_.find('#', static_cast<std::size_t>(pointer_));
    pointer_ = static_cast<std::ptrdiff_t>(end == std::string_view::npos ? input_.size() : end) - 1;
    return kContinue;
  }

  // https://url.spec.whatwg.org/#fragment-state
  Outcome fragment_state() {
    // 1. Percent-encode c, and everything after it, into url's fragment.
    if (c() != kEof) {
      if (!url_.fragment) url_.fragment.emplace();
      detail::append_percent_encoded(*url_.fragment, from_pointer(), EncodeSet::Fragment);
      pointer_ = static_cast<std::ptrdiff_t>(input_.size());
    }
    return kContinue;
  }

  std::string_view input_;
  const Url* base_;
  Url& url_;
  std::optional<ParserState> state_override_;
  ParserState state_;
  std::string buffer_;
  std::size_t view_start_ = kNoBuffer;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  bool special_ = false;
  std::ptrdiff_t pointer_ = 0;
};

// The input the state machine reads: with `trim_c0_and_space` (no url given) leading and trailing
// C0 controls and spaces removed; always without ASCII tabs and newlines, and with ill-formed
// UTF-8 replaced by U+FFFD. `storage` holds the text when it had to change.
std::string_view prepare_input(std::string_view input, bool trim_c0_and_space,
                               std::string& storage) {
  if (trim_c0_and_space) {
    // 1.2-1.3. Remove any leading and trailing C0 control or space.
    while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.front()))) {
      input.remove_prefix(1);
    }
    while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.back()))) {
      input.remove_suffix(1);
    }
  }
  // Most input is ASCII without tabs or newlines, which eight bytes at a time find out: a word
  // with a byte below 0x0E or above 0x7F leaves the rest to the exact checks.
  std::size_t i = 0;
  for (; i + 8 <= input.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, input.data() + i, 8);
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    if ((((word - kOnes * 0x0E) & ~word) | word) & kHighBits) break;
  }
  bool has_tab_or_newline = false;
  bool ascii = true;
  for (char ch : input.substr(i)) {
    has_tab_or_newline |= is_ascii_tab_or_newline(static_cast<unsigned char>(ch));
    ascii &= static_cast<unsigned char>(ch) < 0x80;
  }
  if (has_tab_or_newline) {
    // 2-3. Remove all ASCII tab or newline from input.
    storage.reserve(input.size());
    for (char ch : input) {
      if (!is_ascii_tab_or_newline(static_cast<unsigned char>(ch))) storage.push_back(ch);
    }
    input = storage;
  }
  if (!ascii && !detail::is_valid_utf8(input)) {
    storage = detail::replace_invalid_utf8(input);
    input = storage;
  }
  return input;
}

}  // namespace

// https://url.spec.whatwg.org/#concept-url-parser
std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
  std::string storage;
  const std::string_view prepared = prepare_input(input, true, storage);
  // 1.1. Set url to a new URL, built where the result lives to spare a move.
  std::expected<Url, ParseError> url(std::in_place);
  if (auto result = BasicUrlParser(prepared, base, *url, std::nullopt).run(); !result) {
    url = std::unexpected(result.error());
  }
  return url;
}

// https://url.spec.whatwg.org/#concept-basic-url-parser, with url and state override given.
std::expected<void, ParseError> basic_parse(std::string_view input, Url& url,
                                            State state_override) {
  // The path states take a list path, the opaque path state an opaque one (the URL API's setters
  // check this before they call the parser).
  const bool wants_opaque_path = state_override == State::OpaquePath;
  const bool takes_path =
      wants_opaque_path || state_override == State::PathStart || state_override == State::Path;
  if (takes_path && url.has_opaque_path() != wants_opaque_path) {
    return std::unexpected(ParseError{errors::kNotApplicable});
  }
  std::string storage;
  const std::string_view prepared = prepare_input(input, false, storage);
  return BasicUrlParser(prepared, nullptr, url, to_parser_state(state_override)).run();
}

}  // namespace url
