// A component's regular expression, run by ICU with bounded time and backtracking memory.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/pattern/url_pattern.hpp"

namespace url::pattern {

// Rewrites an ECMAScript expression (as compiled with the "v" flag, without "s" or "m") into
// ICU's syntax where the two read the same text differently: "." and "$" by their line
// terminators, "\d" and "\w" by their ASCII sets, "[^]" and "[]", "\u{...}", "\v", "\0". An
// escape that ECMAScript rejects is an error.
std::expected<std::string, PatternError> to_icu_syntax(std::string_view ecmascript);

// The captures of one successful match: element i is group i + 1, or nullopt when that group
// took no part in the match. The views point into the matched input.
using Captures = std::vector<std::optional<std::string_view>>;

class IcuRegexp {
 public:
  // Compiles `ecmascript`; a syntax ICU rejects is an error.
  static std::expected<IcuRegexp, PatternError> compile(std::string_view ecmascript,
                                                        bool ignore_case);

  // An expression that fails every match; only a placeholder until one is compiled.
  IcuRegexp();
  IcuRegexp(IcuRegexp&&) noexcept;
  IcuRegexp& operator=(IcuRegexp&&) noexcept;
  ~IcuRegexp();

  // Matches the whole of `input` and returns the first `group_count` captures, nullopt when
  // it does not match, or an error when a limit stopped the engine. Safe to call from
  // several threads at once.
  std::expected<std::optional<Captures>, MatchError> exec(std::string_view input,
                                                          std::size_t group_count) const;

 private:
  struct Shared;
  explicit IcuRegexp(std::unique_ptr<Shared> shared);
  std::unique_ptr<Shared> shared_;
};

}  // namespace url::pattern
