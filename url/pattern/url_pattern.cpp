/*
 * Builds a URL pattern from a string or an init, and matches it against URLs or inits. Both create
 * functions end in create_from_init, which normalizes the init, fills its gaps, and compiles eight
 * components into one CompiledPattern that is shared as const. For a match, the input is first
 * turned into a ComponentInputs, eight texts indexed by ComponentIndex; match_components then runs
 * the components in order and builds a result, while test_components only answers yes or no. Input
 * that can't be parsed or processed is no match, whereas a MatchError is passed on to the caller.
 */
#include "url/pattern/url_pattern.hpp"

#include <array>
#include <cstddef>

#include "url/pattern/canonicalization.hpp"
#include "url/pattern/component.hpp"
#include "url/pattern/init_processing.hpp"
#include "url/pattern/pattern_errors.hpp"

namespace url {

namespace pattern {

// The components in the standard's order.
enum ComponentIndex : std::size_t {
  // These values index the compiled components and the input texts, and the pointer tables in this
  // file list their fields in the same order. Reordering one without the others would pair a
  // pattern with the wrong text.
  kProtocol,
  kUsername,
  kPassword,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash,
  // Must stay last: its value is the number of components, 8, and it sizes the arrays.
  kComponentCount,
};

// https://urlpattern.spec.whatwg.org/#url-pattern-struct
struct CompiledPattern {
  // Defined here and only declared in the header, so users of UrlPattern don't need the definition
  // of Component.
  std::array<Component, kComponentCount> components;
};

}  // namespace pattern

namespace {

using pattern::CompiledPattern;
using pattern::Component;

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
bool hostname_pattern_is_an_ipv6_address(std::string_view input) {
  // The checks below read two characters, so anything shorter is answered first; even a lone "["
  // counts as not IPv6.
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  // An address may also open inside a group or with an escaped bracket, as in "{[::1]}" or
  // "\[::1]".
  if (input[0] == '{' && input[1] == '[') return true;
  if (input[0] == '\\' && input[1] == '[') return true;
  return false;
}

// Gives indexed access to the named members. The pointers refer into init, which must outlive them
// and stay in place.
std::array<std::optional<std::string>*, pattern::kComponentCount> components_of(
    UrlPatternInit& init) {
  return {&init.protocol, &init.username, &init.password, &init.hostname,
          &init.port,     &init.pathname, &init.search,   &init.hash};
}

// https://urlpattern.spec.whatwg.org/#url-pattern-create, from step 3 on.
std::expected<std::shared_ptr<const CompiledPattern>, PatternError> create_from_init(
    const UrlPatternInit& init, UrlPatternOptions options) {
  // 4.
  auto processed_init =
      pattern::process_a_URLPatternInit(init, pattern::InitType::Pattern, pattern::InitDefaults{});
  // A failure here, as at each later step, leaves at once, so a partly compiled pattern is never
  // handed out.
  if (!processed_init) return std::unexpected(processed_init.error());
  // 5. What is still absent matches anything.
  for (std::optional<std::string>* component : components_of(*processed_init)) {
    // Only absent members are replaced; an empty string is present and stays empty. From here on
    // all eight hold a value, which the unchecked dereferences below rely on.
    if (!*component) *component = "*";
  }
  // 6. A special scheme's default port is the same as no port.
  if (is_special_scheme(*processed_init->protocol)) {
    // Compares text, so only a literal scheme and port take part: "https" with "443" ends up with
    // an empty port, while "https" with "8443" keeps it.
    if (const auto port = default_port(*processed_init->protocol);
        port && *processed_init->port == std::to_string(*port)) {
      processed_init->port = std::string();
    }
  }
  // 7-13.
  auto compiled = std::make_shared<CompiledPattern>();
  auto& components = compiled->components;
  // The first five components compile alike, differing only in their callback and options, so a
  // table drives them. The options are held by pointer to shared constants, not to locals.
  struct Step {
    std::size_t index;
    pattern::EncodingCallback encoding_callback;
    const pattern::Options* options;
  };
  const std::array<Step, 5> authority_steps = {{
      {pattern::kProtocol, pattern::canonicalize_a_protocol, &pattern::kDefaultOptions},
      {pattern::kUsername, pattern::canonicalize_a_username, &pattern::kDefaultOptions},
      {pattern::kPassword, pattern::canonicalize_a_password, &pattern::kDefaultOptions},
      {pattern::kHostname,
       hostname_pattern_is_an_ipv6_address(*processed_init->hostname)
           ? pattern::canonicalize_an_ipv6_hostname
           : pattern::canonicalize_a_hostname,
       &pattern::kHostnameOptions},
      {pattern::kPort, pattern::canonicalize_a_port_without_protocol, &pattern::kDefaultOptions},
  }};
  // Taken after the port was adjusted, though the pointers would see such a change anyway. The
  // double dereference below goes through the pointer and then the optional.
  const auto texts = components_of(*processed_init);
  for (const Step& step : authority_steps) {
    auto component =
        pattern::compile_a_component(**texts[step.index], step.encoding_callback, *step.options);
    if (!component) return std::unexpected(component.error());
    // Stores the protocol before the special scheme check further down, which reads it from this
    // array.
    components[step.index] = std::move(*component);
  }
  // 14. Only the pathname, search and hash ignore case.
  pattern::Options compile_options = pattern::kDefaultOptions;
  // A copy of the defaults, so the shared constant stays unchanged. It serves the opaque pathname,
  // search and hash; the hierarchical pathname needs its own options and sets the flag separately.
  compile_options.ignore_case = options.ignore_case;
  // 15-16. A special scheme has a hierarchical path; any other an opaque one.
  auto special =
      pattern::protocol_component_matches_a_special_scheme(components[pattern::kProtocol]);
  // The check can itself fail, so its error has to be separated from a plain false before the
  // value is used.
  if (!special) return std::unexpected(special.error());
  // Starts out holding a default Component; one of the two branches always replaces it before it
  // is read.
  std::expected<Component, PatternError> pathname;
  if (*special) {
    // Starts from the pathname options instead of the defaults, then adds the caller's case
    // setting.
    pattern::Options path_compile_options = pattern::kPathnameOptions;
    path_compile_options.ignore_case = options.ignore_case;
    pathname = pattern::compile_a_component(*processed_init->pathname,
                                            pattern::canonicalize_a_pathname, path_compile_options);
  } else {
    pathname = pattern::compile_a_component(
        *processed_init->pathname, pattern::canonicalize_an_opaque_pathname, compile_options);
  }
  if (!pathname) return std::unexpected(pathname.error());
  components[pattern::kPathname] = std::move(*pathname);
  // 17-18.
  auto search = pattern::compile_a_component(*processed_init->search,
                                             pattern::canonicalize_a_search, compile_options);
  if (!search) return std::unexpected(search.error());
  components[pattern::kSearch] = std::move(*search);
  auto hash = pattern::compile_a_component(*processed_init->hash, pattern::canonicalize_a_hash,
                                           compile_options);
  if (!hash) return std::unexpected(hash.error());
  components[pattern::kHash] = std::move(*hash);
  // 19.
  return std::shared_ptr<const CompiledPattern>(std::move(compiled));
}

// The eight texts a match reads. Components a URL holds as text are viewed in place; the
// others are kept here. Views point into this object or the URL, so it never moves.
class ComponentInputs {
 public:
  // Copying is deleted, and that also suppresses the implicit moves. A copied view_ would still
  // point into the old object's owned_ strings.
  ComponentInputs() = default;
  ComponentInputs(const ComponentInputs&) = delete;
  ComponentInputs& operator=(const ComponentInputs&) = delete;

  // The components of a parsed URL, as the match algorithm serializes them.
  void set_from(const Url& url) {
    // The URL must outlive this object, since these are views of its own strings. Call this on a
    // fresh object: parts the URL lacks are skipped, and their views stay empty only because they
    // started that way.
    view_[pattern::kProtocol] = url.scheme;
    view_[pattern::kUsername] = url.username;
    view_[pattern::kPassword] = url.password;
    if (url.host) {
      if (const auto* domain = std::get_if<Domain>(&*url.host)) {
        view_[pattern::kHostname] = domain->text;
      } else if (const auto* opaque = std::get_if<OpaqueHost>(&*url.host)) {
        view_[pattern::kHostname] = opaque->text;
      } else {
        // A host that is neither a domain nor opaque has no stored text, so it is serialized into
        // owned_ first and then viewed.
        owned_[pattern::kHostname] = serialize_host(*url.host);
        view_[pattern::kHostname] = owned_[pattern::kHostname];
      }
    }
    if (url.port) {
      // The port is a number in the URL and is matched as decimal text, so 8080 is seen as "8080".
      // A URL without a port leaves the view empty.
      owned_[pattern::kPort] = std::to_string(*url.port);
      view_[pattern::kPort] = owned_[pattern::kPort];
    }
    // An opaque path is stored as a single string and can be viewed directly; any other form must
    // be built as text and kept here.
    if (const auto* opaque_path = std::get_if<std::string>(&url.path)) {
      view_[pattern::kPathname] = *opaque_path;
    } else {
      owned_[pattern::kPathname] = url.path_text();
      view_[pattern::kPathname] = owned_[pattern::kPathname];
    }
    if (url.query) view_[pattern::kSearch] = *url.query;
    if (url.fragment) view_[pattern::kHash] = *url.fragment;
  }

  // The components of a processed init, all present.
  void set_from(UrlPatternInit&& init) {
    // Listed in ComponentIndex order, as the loop uses one index for both the fields and the
    // arrays.
    std::optional<std::string>* fields[] = {&init.protocol, &init.username, &init.password,
                                            &init.hostname, &init.port,     &init.pathname,
                                            &init.search,   &init.hash};
    for (std::size_t index = 0; index < pattern::kComponentCount; ++index) {
      // value() throws on an absent member, so the init must have all eight set; set_init_inputs
      // arranges that by passing a default for each one.
      owned_[index] = std::move(fields[index]->value());
      // Taken after the move, because assigning to the owned string can change where its
      // characters live.
      view_[index] = owned_[index];
    }
  }

  std::string_view operator[](std::size_t index) const { return view_[index]; }

 private:
  std::array<std::string, pattern::kComponentCount> owned_;
  std::array<std::string_view, pattern::kComponentCount> view_;
};

// https://urlpattern.spec.whatwg.org/#create-a-component-match-result
UrlPatternComponentResult create_a_component_match_result(const Component& component,
                                                          std::string_view input,
                                                          const pattern::Captures& captures) {
  UrlPatternComponentResult result;
  // Copies the text, so the result stays valid once the inputs and the URL behind them are gone.
  result.input = std::string(input);
  result.groups.reserve(component.group_name_list.size());
  // Names and captures run in parallel: captures needs an entry for each group name, in the same
  // order.
  for (std::size_t index = 0; index < component.group_name_list.size(); ++index) {
    std::optional<std::string> value;
    // A group that took no part keeps an empty optional, which stays distinct from a group that
    // matched an empty text.
    if (captures[index]) value = std::string(*captures[index]);
    result.groups.emplace_back(component.group_name_list[index], std::move(value));
  }
  return result;
}

// The steps of https://urlpattern.spec.whatwg.org/#url-pattern-match from the executions of
// the expressions on. A component that does not match ends the match: the answer is no match
// whatever the others would give.
std::expected<std::optional<UrlPatternResult>, MatchError> match_components(
    const CompiledPattern& compiled, const ComponentInputs& inputs,
    std::vector<std::variant<std::string, UrlPatternInit>> input_list) {
  // Captures are held back until every component has matched, so a failed match never pays for
  // building a result.
  std::array<pattern::Captures, pattern::kComponentCount> exec_results;
  for (std::size_t index = 0; index < pattern::kComponentCount; ++index) {
    auto exec_result = compiled.components[index].exec(inputs[index]);
    // Three outcomes are told apart: an error means that the answer is unknown, an empty optional
    // means no match, and captures mean a match. Testing only the outer value would take a
    // mismatch for a match.
    if (!exec_result) return std::unexpected(exec_result.error());
    // Stops before later components run, so a mismatch in the protocol gives no match even if the
    // pathname would have reached its limit.
    if (!*exec_result) return std::nullopt;
    exec_results[index] = std::move(**exec_result);
  }
  UrlPatternResult result;
  result.inputs = std::move(input_list);
  // Pointers to the result's members in ComponentIndex order, so that each component's captures
  // land in the member of the same name.
  UrlPatternComponentResult* fields[] = {&result.protocol, &result.username, &result.password,
                                         &result.hostname, &result.port,     &result.pathname,
                                         &result.search,   &result.hash};
  for (std::size_t index = 0; index < pattern::kComponentCount; ++index) {
    *fields[index] = create_a_component_match_result(compiled.components[index], inputs[index],
                                                     exec_results[index]);
  }
  return result;
}

// The same answer as match_components without building it: no captures, no copies.
std::expected<bool, MatchError> test_components(const CompiledPattern& compiled,
                                                const ComponentInputs& inputs) {
  // Visits the components in the same order as match_components and stops at the first error or
  // mismatch.
  for (std::size_t index = 0; index < pattern::kComponentCount; ++index) {
    auto matched = compiled.components[index].test(inputs[index]);
    if (!matched) return std::unexpected(matched.error());
    // The first dereference only unwraps the expected; the bool inside is the answer. Checking
    // matched alone would accept a component that didn't match.
    if (!*matched) return false;
  }
  return true;
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match given a URL string: the base and the
// input parsed, or nullopt when either does not parse (no match).
std::optional<Url> parse_match_input(std::string_view input,
                                     std::optional<std::string_view> base_url_string) {
  std::optional<Url> base_url;
  if (base_url_string) {
    auto parsed = parse(*base_url_string);
    // The base is parsed first, so a base that doesn't parse means no match even when the input is
    // a complete URL by itself.
    if (!parsed) return std::nullopt;
    base_url = std::move(*parsed);
  }
  // The pointer refers to the local base, which lives until this function returns; null stands for
  // no base.
  auto url = parse(input, base_url ? &*base_url : nullptr);
  if (!url) return std::nullopt;
  return std::move(*url);
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match given a URLPatternInit: every
// component starts as the empty string; an init that does not process is no match.
bool set_init_inputs(ComponentInputs& inputs, const UrlPatternInit& input) {
  // Processed as a URL, not as a pattern, and with a default for each of the eight components, so
  // none is absent when set_from unwraps them.
  auto apply_result = pattern::process_a_URLPatternInit(
      input, pattern::InitType::Url, pattern::InitDefaults{"", "", "", "", "", "", "", ""});
  if (!apply_result) return false;
  inputs.set_from(std::move(*apply_result));
  return true;
}

}  // namespace

// Private, so patterns come from the create functions, which pass a pointer made by make_shared.
// The members dereference it without a check, so it must not be null.
UrlPattern::UrlPattern(std::shared_ptr<const pattern::CompiledPattern> compiled)
    : compiled_(std::move(compiled)) {}

// Reduces the string to an init and then shares the path of the other overload. Errors from
// parsing and compiling are returned unchanged.
std::expected<UrlPattern, PatternError> UrlPattern::create(std::string_view input,
                                                           std::optional<std::string_view> base_url,
                                                           UrlPatternOptions options) {
  // 2.1.
  auto init = parse_a_constructor_string(input);
  if (!init) return std::unexpected(init.error());
  // 2.2. A relative pattern needs a base.
  if (!base_url && !init->protocol) {
    return std::unexpected(PatternError{pattern::errors::kRelativeWithoutBase});
  }
  // 2.3.
  if (base_url) init->base_url = std::string(*base_url);
  auto compiled = create_from_init(*init, options);
  if (!compiled) return std::unexpected(compiled.error());
  return UrlPattern(std::move(*compiled));
}

std::expected<UrlPattern, PatternError> UrlPattern::create(const UrlPatternInit& init,
                                                           UrlPatternOptions options) {
  auto compiled = create_from_init(init, options);
  if (!compiled) return std::unexpected(compiled.error());
  return UrlPattern(std::move(*compiled));
}

// This and the seven accessors below return references into the shared compiled form. They stay
// valid as long as some copy of this pattern still holds it.
const std::string& UrlPattern::protocol() const {
  return compiled_->components[pattern::kProtocol].pattern_string;
}
const std::string& UrlPattern::username() const {
  return compiled_->components[pattern::kUsername].pattern_string;
}
const std::string& UrlPattern::password() const {
  return compiled_->components[pattern::kPassword].pattern_string;
}
const std::string& UrlPattern::hostname() const {
  return compiled_->components[pattern::kHostname].pattern_string;
}
const std::string& UrlPattern::port() const {
  return compiled_->components[pattern::kPort].pattern_string;
}
const std::string& UrlPattern::pathname() const {
  return compiled_->components[pattern::kPathname].pattern_string;
}
const std::string& UrlPattern::search() const {
  return compiled_->components[pattern::kSearch].pattern_string;
}
const std::string& UrlPattern::hash() const {
  return compiled_->components[pattern::kHash].pattern_string;
}

// True as soon as one component has the flag, which is kept with the component, so no pattern text
// is scanned again.
bool UrlPattern::has_regexp_groups() const {
  for (const Component& component : compiled_->components) {
    if (component.has_regexp_groups) return true;
  }
  return false;
}

std::expected<std::optional<UrlPatternResult>, MatchError> UrlPattern::exec(
    std::string_view input, std::optional<std::string_view> base_url) const {
  // Must be declared before inputs and kept until the match is done, because inputs views its
  // strings.
  const std::optional<Url> url = parse_match_input(input, base_url);
  if (!url) return std::nullopt;
  ComponentInputs inputs;
  inputs.set_from(*url);
  // Records what the caller passed, not the parsed form: one entry for the input, and a second for
  // the base if there was one.
  std::vector<std::variant<std::string, UrlPatternInit>> input_list{std::string(input)};
  if (base_url) input_list.emplace_back(std::string(*base_url));
  return match_components(*compiled_, inputs, std::move(input_list));
}

std::expected<std::optional<UrlPatternResult>, MatchError> UrlPattern::exec(
    const UrlPatternInit& input) const {
  ComponentInputs inputs;
  if (!set_init_inputs(inputs, input)) return std::nullopt;
  // The result reports the init as the caller gave it; the processed values appear only as the
  // input text of each component.
  return match_components(*compiled_, inputs, {input});
}

std::expected<std::optional<UrlPatternResult>, MatchError> UrlPattern::exec(
    const Url& input) const {
  ComponentInputs inputs;
  inputs.set_from(input);
  // A parsed URL has no original string to report, so its serialization stands in the list of
  // inputs.
  return match_components(*compiled_, inputs, {serialize(input)});
}

std::expected<bool, MatchError> UrlPattern::test(std::string_view input,
                                                 std::optional<std::string_view> base_url) const {
  const std::optional<Url> url = parse_match_input(input, base_url);
  if (!url) return false;
  // Picks the overload for a parsed URL; url stays alive until that call has returned.
  return test(*url);
}

std::expected<bool, MatchError> UrlPattern::test(const UrlPatternInit& input) const {
  ComponentInputs inputs;
  // An init that can't be processed gives a plain false, not an error: MatchError is kept for
  // matching that could not finish.
  if (!set_init_inputs(inputs, input)) return false;
  return test_components(*compiled_, inputs);
}

std::expected<bool, MatchError> UrlPattern::test(const Url& input) const {
  ComponentInputs inputs;
  // Mostly views into the caller's URL; text is built only for a host without stored text, a port
  // or a path that isn't opaque.
  inputs.set_from(input);
  return test_components(*compiled_, inputs);
}

}  // namespace url
