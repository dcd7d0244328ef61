// Part lists as regular expressions, in the ECMAScript syntax the standard writes them in.
// https://urlpattern.spec.whatwg.org/#converting-part-lists-to-regular-expressions
#pragma once

#include <string>
#include <vector>

#include "url/pattern/pattern_parser.hpp"

namespace url::pattern {

struct RegularExpressionAndNameList {
  std::string regular_expression;
  std::vector<std::string> name_list;
};

// https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list
RegularExpressionAndNameList generate_a_regular_expression_and_name_list(const PartList& part_list,
                                                                         const Options& options);

}  // namespace url::pattern
