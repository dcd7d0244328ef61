#include "url/pattern/regexp_generation.hpp"

namespace url::pattern {

RegularExpressionAndNameList generate_a_regular_expression_and_name_list(const PartList& part_list,
                                                                         const Options& options) {
  // 1-2.
  std::string result = "^";
  std::vector<std::string> name_list;
  // 3. Each part in order.
  for (const Part& part : part_list) {
    // 3.1. Fixed text, in a non-capturing group when it has a modifier.
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        result += escape_a_regexp_string(part.value);
      } else {
        result += "(?:";
        result += escape_a_regexp_string(part.value);
        result += ")";
        result += convert_a_modifier_to_a_string(part.modifier);
      }
      continue;
    }
    // 3.3. Group names are kept beside the expression.
    name_list.push_back(part.name);
    // 3.4-3.6.
    std::string regexp_value = part.value;
    if (part.type == PartType::SegmentWildcard) {
      regexp_value = generate_a_segment_wildcard_regexp(options);
    } else if (part.type == PartType::FullWildcard) {
      regexp_value = kFullWildcardRegexpValue;
    }
    // 3.7. No prefix or suffix: "(<regexp value>)<modifier>", or "((?:<regexp value>)<modifier>)"
    // when it repeats.
    if (part.prefix.empty() && part.suffix.empty()) {
      if (part.modifier == Modifier::None || part.modifier == Modifier::Optional) {
        result += "(";
        result += regexp_value;
        result += ")";
        result += convert_a_modifier_to_a_string(part.modifier);
      } else {
        result += "((?:";
        result += regexp_value;
        result += ")";
        result += convert_a_modifier_to_a_string(part.modifier);
        result += ")";
      }
      continue;
    }
    // 3.8. Not repeating: "(?:<prefix>(<regexp value>)<suffix>)<modifier>".
    if (part.modifier == Modifier::None || part.modifier == Modifier::Optional) {
      result += "(?:";
      result += escape_a_regexp_string(part.prefix);
      result += "(";
      result += regexp_value;
      result += ")";
      result += escape_a_regexp_string(part.suffix);
      result += ")";
      result += convert_a_modifier_to_a_string(part.modifier);
      continue;
    }
    // 3.9-3.23. Repeating with a prefix or suffix: the first repetition goes without the prefix
    // and the last without the suffix.
    result += "(?:";
    result += escape_a_regexp_string(part.prefix);
    result += "((?:";
    result += regexp_value;
    result += ")(?:";
    result += escape_a_regexp_string(part.suffix);
    result += escape_a_regexp_string(part.prefix);
    result += "(?:";
    result += regexp_value;
    result += "))*)";
    result += escape_a_regexp_string(part.suffix);
    result += ")";
    if (part.modifier == Modifier::ZeroOrMore) result += "?";
  }
  // 4-5.
  result += "$";
  return {std::move(result), std::move(name_list)};
}

}  // namespace url::pattern
