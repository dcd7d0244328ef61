// The shorthand form of a URL pattern, such as "https://*.example.com/:page", split into
// components. https://urlpattern.spec.whatwg.org/#constructor-string-parsing
#include <cstddef>
#include <string>
#include <vector>

#include "url/pattern/canonicalization.hpp"
#include "url/pattern/code_points.hpp"
#include "url/pattern/component.hpp"
#include "url/pattern/tokenizer.hpp"
#include "url/pattern/url_pattern.hpp"

namespace url {

namespace {

using pattern::Token;
using pattern::TokenType;

// https://urlpattern.spec.whatwg.org/#constructor-string-parser-state
enum class State {
  // No component is known yet. Tokens are walked without storing anything, because they may turn
  // out to be a protocol or the start of a relative pattern.
  Init,
  Protocol,
  // Entered after the protocol, before it is known whether a username and password come first. It
  // has no component of its own: the walk looks ahead, then rewinds into Username or Hostname.
  Authority,
  Username,
  Password,
  Hostname,
  Port,
  Pathname,
  Search,
  Hash,
  Done
};

// https://urlpattern.spec.whatwg.org/#constructor-string-parser
class ConstructorStringParser {
 public:
  ConstructorStringParser(std::u32string input, std::vector<Token> token_list)
      : input_(std::move(input)), token_list_(std::move(token_list)) {}

  // https://urlpattern.spec.whatwg.org/#parse-a-constructor-string, steps 2 to 4.
  std::expected<UrlPatternInit, PatternError> run() {
    // 2. Walk the tokens.
    while (token_index_ < token_list_.size()) {
      // 2.1.
      token_increment_ = 1;
      // 2.2. The end of the input.
      if (token_list_[token_index_].type == TokenType::End) {
        // The whole input was walked without meeting a ":" that ends a protocol. In "/books/:id"
        // the ":id" is one Name token, so it does not count. The walk restarts from the first
        // token in the state chosen below.
        if (state_ == State::Init) {
          // No protocol terminator: a relative pattern, beginning with whatever comes first.
          rewind();
          if (is_a_hash_prefix()) {
            change_state(State::Hash, 1);
          } else if (is_a_search_prefix()) {
            change_state(State::Search, 1);
          } else {
            // Skip is 0 because the first token belongs to the pathname itself, whereas a leading
            // "#" or "?" is a separator and is dropped.
            change_state(State::Pathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == State::Authority) {
          // No "@": there is no username or password.
          rewind_and_set_state(State::Hostname);
          token_index_ += token_increment_;
          continue;
        }
        change_state(State::Done, 0);
        break;
      }
      // 2.3. A component boundary cannot lie inside "{ ... }".
      if (is_a_group_open()) {
        // The end token is tested before this, so an unclosed "{" cannot keep the loop from
        // finishing.
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      // 2.4.
      if (group_depth_ > 0) {
        if (is_a_group_close()) {
          // The "}" itself goes on to the switch, where no boundary test accepts a Close token, so
          // it is simply stepped over.
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      // 2.5.
      switch (state_) {
        case State::Init:
          // Init stores nothing, so the walk goes back and reaches the same ":" again in Protocol,
          // where the text before it can be stored.
          if (is_a_protocol_suffix()) rewind_and_set_state(State::Protocol);
          break;
        case State::Protocol:
          if (is_a_protocol_suffix()) {
            // This has to come before change_state, which moves component_start_ past the protocol
            // text. The flag is read just below and again when a skipped pathname gets its
            // default.
            if (auto computed = compute_protocol_matches_a_special_scheme_flag(); !computed) {
              return std::unexpected(computed.error());
            }
            State next_state = State::Pathname;
            std::size_t skip = 1;
            if (next_is_authority_slashes()) {
              next_state = State::Authority;
              // Drops the three tokens ":", "/" and "/".
              skip = 3;
            } else if (protocol_matches_a_special_scheme_flag_) {
              // A special scheme has an authority even without slashes: "https:example.com" drops
              // just the ":" and goes on to the host.
              next_state = State::Authority;
            }
            change_state(next_state, skip);
          }
          break;
        case State::Authority:
          if (is_an_identity_terminator()) {
            rewind_and_set_state(State::Username);
          } else if (is_a_pathname_start() || is_a_search_prefix() || is_a_hash_prefix()) {
            rewind_and_set_state(State::Hostname);
          }
          break;
        case State::Username:
          if (is_a_password_prefix()) {
            // Without this ":" the password stays unset: "user@host" goes from Username straight
            // to Hostname.
            change_state(State::Password, 1);
          } else if (is_an_identity_terminator()) {
            change_state(State::Hostname, 1);
          }
          break;
        case State::Password:
          if (is_an_identity_terminator()) change_state(State::Hostname, 1);
          break;
        case State::Hostname:
          if (is_an_ipv6_open()) {
            // Brackets are counted in Hostname alone, so the earlier look-ahead in Authority does
            // not count them twice. In "[::1]:8080" the depth is 1 at the inner colons and 0 again
            // at the last one, which starts the port.
            ++hostname_ipv6_bracket_depth_;
          } else if (is_an_ipv6_close()) {
            --hostname_ipv6_bracket_depth_;
          } else if (is_a_port_prefix() && hostname_ipv6_bracket_depth_ == 0) {
            change_state(State::Port, 1);
          } else if (is_a_pathname_start()) {
            // The "/" is kept as the first character of the pathname, hence skip 0; the other
            // separators are dropped with skip 1.
            change_state(State::Pathname, 0);
          } else if (is_a_search_prefix()) {
            change_state(State::Search, 1);
          } else if (is_a_hash_prefix()) {
            change_state(State::Hash, 1);
          }
          break;
        case State::Port:
          if (is_a_pathname_start()) {
            change_state(State::Pathname, 0);
          } else if (is_a_search_prefix()) {
            change_state(State::Search, 1);
          } else if (is_a_hash_prefix()) {
            change_state(State::Hash, 1);
          }
          break;
        case State::Pathname:
          if (is_a_search_prefix()) {
            change_state(State::Search, 1);
          } else if (is_a_hash_prefix()) {
            change_state(State::Hash, 1);
          }
          break;
        case State::Search:
          // A further "?" is ordinary search text; just a "#" or the end of the input closes this
          // component.
          if (is_a_hash_prefix()) change_state(State::Hash, 1);
          break;
        case State::Hash:
        case State::Done:
          break;
      }
      // 2.6.
      token_index_ += token_increment_;
    }
    // 3. A host without a port means the scheme's default port, not any port.
    if (result_.hostname && !result_.port) result_.port = std::string();
    // 4.
    return std::move(result_);
  }

 private:
  // Gives the slot in result_ that a state fills, or nullptr for the three states that have no
  // component, so change_state stores nothing when leaving them.
  std::optional<std::string>* component_of(State state) {
    switch (state) {
      case State::Protocol:
        return &result_.protocol;
      case State::Username:
        return &result_.username;
      case State::Password:
        return &result_.password;
      case State::Hostname:
        return &result_.hostname;
      case State::Port:
        return &result_.port;
      case State::Pathname:
        return &result_.pathname;
      case State::Search:
        return &result_.search;
      case State::Hash:
        return &result_.hash;
      case State::Init:
      case State::Authority:
      case State::Done:
        break;
    }
    return nullptr;
  }

  // https://urlpattern.spec.whatwg.org/#change-state
  void change_state(State new_state, std::size_t skip) {
    // 1. Store the component just finished.
    if (auto* component = component_of(state_)) *component = make_a_component_string();
    // 2. Components skipped over become empty, or "/" for a special scheme's pathname.
    if (state_ != State::Init && new_state != State::Done) {
      // These flags describe the state being left, so they must be worked out before state_ is
      // overwritten below.
      const bool before_hostname = state_ == State::Protocol || state_ == State::Authority ||
                                   state_ == State::Username || state_ == State::Password;
      const bool before_pathname =
          before_hostname || state_ == State::Hostname || state_ == State::Port;
      if (before_hostname &&
          (new_state == State::Port || new_state == State::Pathname || new_state == State::Search ||
           new_state == State::Hash) &&
          !result_.hostname) {
        // Reached when a protocol has no authority: "data:/x" goes from Protocol to Pathname and
        // gets the hostname "", which in turn gives it the port "" at the end of run.
        result_.hostname = std::string();
      }
      if (before_pathname && (new_state == State::Search || new_state == State::Hash) &&
          !result_.pathname) {
        result_.pathname = protocol_matches_a_special_scheme_flag_ ? "/" : "";
      }
      if ((before_pathname || state_ == State::Pathname) && new_state == State::Hash &&
          !result_.search) {
        result_.search = std::string();
      }
    }
    // 3-6.
    state_ = new_state;
    // The skipped tokens have already been matched as separators, so the index stops at the end
    // token at the latest.
    token_index_ += skip;
    component_start_ = token_index_;
    // The loop still adds the increment after this call. Zero makes it look at the current token
    // again under the new state, so the "/" that ended a hostname is seen once more in Pathname.
    token_increment_ = 0;
  }

  // https://urlpattern.spec.whatwg.org/#rewind
  void rewind() {
    // Returns to the start of the current component, not of the input. In Init the two are the
    // same.
    token_index_ = component_start_;
    token_increment_ = 0;
  }

  // https://urlpattern.spec.whatwg.org/#rewind-and-set-state
  void rewind_and_set_state(State state) {
    rewind();
    // Sets the state directly instead of through change_state, so nothing is stored and no
    // defaults are filled in for what is merely a second pass.
    state_ = state;
  }

  // https://urlpattern.spec.whatwg.org/#get-a-safe-token
  const Token& get_a_safe_token(std::size_t index) const {
    // Lets callers look past the end, as next_is_authority_slashes does when the ":" is the last
    // character.
    if (index < token_list_.size()) return token_list_[index];
    // The last token is always the end token.
    return token_list_.back();
  }

  // https://urlpattern.spec.whatwg.org/#is-a-non-special-pattern-char
  bool is_a_non_special_pattern_char(std::size_t index, std::string_view value) const {
    const Token& token = get_a_safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
  }

  // https://urlpattern.spec.whatwg.org/#is-a-protocol-suffix
  bool is_a_protocol_suffix() const { return is_a_non_special_pattern_char(token_index_, ":"); }

  // https://urlpattern.spec.whatwg.org/#next-is-authority-slashes
  bool next_is_authority_slashes() const {
    return is_a_non_special_pattern_char(token_index_ + 1, "/") &&
           is_a_non_special_pattern_char(token_index_ + 2, "/");
  }

  // https://urlpattern.spec.whatwg.org/#is-an-identity-terminator
  bool is_an_identity_terminator() const {
    return is_a_non_special_pattern_char(token_index_, "@");
  }

  // https://urlpattern.spec.whatwg.org/#is-a-password-prefix
  bool is_a_password_prefix() const { return is_a_non_special_pattern_char(token_index_, ":"); }

  // https://urlpattern.spec.whatwg.org/#is-a-port-prefix
  bool is_a_port_prefix() const { return is_a_non_special_pattern_char(token_index_, ":"); }

  // https://urlpattern.spec.whatwg.org/#is-a-pathname-start
  bool is_a_pathname_start() const { return is_a_non_special_pattern_char(token_index_, "/"); }

  // https://urlpattern.spec.whatwg.org/#is-a-search-prefix
  bool is_a_search_prefix() const {
    // 1.
    if (is_a_non_special_pattern_char(token_index_, "?")) return true;
    // 2.
    if (token_list_[token_index_].value != "?") return false;
    // 3-4.
    if (token_index_ == 0) return true;
    // 5-7. A "?" right after a group is that group's modifier, not a search.
    const Token& previous_token = get_a_safe_token(token_index_ - 1);
    // An unescaped "?" is a modifier token, so the test above misses it and the token before it
    // decides. In "/a?b" it follows a Char and starts the search; in "/:id?" it follows a Name and
    // stays in the pathname. An escaped "?" was already accepted above.
    return previous_token.type != TokenType::Name && previous_token.type != TokenType::Regexp &&
           previous_token.type != TokenType::Close && previous_token.type != TokenType::Asterisk;
  }

  // https://urlpattern.spec.whatwg.org/#is-a-hash-prefix
  bool is_a_hash_prefix() const { return is_a_non_special_pattern_char(token_index_, "#"); }

  // https://urlpattern.spec.whatwg.org/#is-a-group-open
  bool is_a_group_open() const { return token_list_[token_index_].type == TokenType::Open; }

  // https://urlpattern.spec.whatwg.org/#is-a-group-close
  bool is_a_group_close() const { return token_list_[token_index_].type == TokenType::Close; }

  // https://urlpattern.spec.whatwg.org/#is-an-ipv6-open
  bool is_an_ipv6_open() const { return is_a_non_special_pattern_char(token_index_, "["); }

  // https://urlpattern.spec.whatwg.org/#is-an-ipv6-close
  bool is_an_ipv6_close() const { return is_a_non_special_pattern_char(token_index_, "]"); }

  // https://urlpattern.spec.whatwg.org/#make-a-component-string
  std::string make_a_component_string() const {
    // 1-5.
    const Token& token = token_list_[token_index_];
    // component_start_ counts tokens, while Token::index counts code points in the input. They
    // drift apart as soon as a token spans several code points, as ":page" does, so the substring
    // must use the latter.
    const std::size_t component_start_input_index = get_a_safe_token(component_start_).index;
    const std::size_t end_index = token.index;
    // 6.
    return pattern::to_utf8(std::u32string_view(input_).substr(
        component_start_input_index, end_index - component_start_input_index));
  }

  // https://urlpattern.spec.whatwg.org/#compute-protocol-matches-a-special-scheme-flag
  std::expected<void, PatternError> compute_protocol_matches_a_special_scheme_flag() {
    // 1-2. The protocol is compiled now: whether it may be special decides what follows.
    const std::string protocol_string = make_a_component_string();
    auto protocol_component = pattern::compile_a_component(
        protocol_string, pattern::canonicalize_a_protocol, pattern::kDefaultOptions);
    // A protocol that does not compile ends the whole parse with its error.
    if (!protocol_component) return std::unexpected(protocol_component.error());
    // 3.
    auto matches = pattern::protocol_component_matches_a_special_scheme(*protocol_component);
    if (!matches) return std::unexpected(matches.error());
    if (*matches) protocol_matches_a_special_scheme_flag_ = true;
    return {};
  }

  // Kept as code points so that token positions index it directly; components become UTF-8 when
  // they are cut out.
  std::u32string input_;
  std::vector<Token> token_list_;
  // Moved out at the end of run, so a parser is good for one run.
  UrlPatternInit result_;
  // Index of the token where the current component begins; change_state moves it and rewind
  // returns to it.
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  // Unsigned, which holds because it is decremented just when it is above 0; a stray "}" leaves it
  // alone.
  std::size_t group_depth_ = 0;
  // Signed, since a "]" without a "[" takes it to -1. A ":" starts a port at exactly 0.
  std::ptrdiff_t hostname_ipv6_bracket_depth_ = 0;
  bool protocol_matches_a_special_scheme_flag_ = false;
  State state_ = State::Init;
};

}  // namespace

// Splits the text without compiling the components, apart from the protocol. A tokenizer error or
// a protocol that fails to compile is returned to the caller.
std::expected<UrlPatternInit, PatternError> parse_a_constructor_string(std::string_view input) {
  // 1. Lenient tokens: stray code points are left for the components' own parsers to judge.
  std::u32string code_points = pattern::to_code_points(input);
  auto token_list = pattern::tokenize(code_points, pattern::TokenizePolicy::Lenient);
  if (!token_list) return std::unexpected(token_list.error());
  // Both are moved into the parser, so tokenizing has to be finished by now. The tokens must come
  // from this same text, because their positions are used to cut it.
  ConstructorStringParser parser(std::move(code_points), std::move(*token_list));
  // 2-4.
  return parser.run();
}

}  // namespace url
