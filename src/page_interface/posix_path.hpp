// Lexical computations on POSIX paths for the path module: text in, text out. None of them looks
// at the file system, so a path is handled the same whether or not anything is there.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quillet::page_interface::posix_path {

bool is_absolute(std::string_view path);

// Removes "." and empty components and folds ".." into the component before it; a relative path
// keeps the ".." that climb above its start, an absolute one drops them at the root. A trailing
// "/" stays; "" becomes ".".
std::string normalize(std::string_view path);

// The non-empty segments joined with "/" and normalized; "." when there are none.
std::string join(std::span<const std::string> segments);

// From the last absolute segment on (or from `base` when there is none), joined and normalized,
// without a trailing "/" except for the root itself.
std::string resolve(std::span<const std::string> segments, std::string_view base);

// The path without its last component: "." for a bare name, "/" for the root's children.
std::string dirname(std::string_view path);

// The last component, trailing "/" ignored; without `suffix` when it ends with it and is more.
std::string basename(std::string_view path, std::string_view suffix = {});

// From the last "." of the last component; "" when there is none or the component only starts
// with dots (".bashrc", "..").
std::string extname(std::string_view path);

}  // namespace quillet::page_interface::posix_path
