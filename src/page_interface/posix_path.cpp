#include "src/page_interface/posix_path.hpp"

#include <vector>

namespace quillet::page_interface::posix_path {
namespace {

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute(path);
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string joined;
  for (std::string_view part : kept) {
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  if (joined.empty()) return absolute ? "/" : trailing ? "./" : ".";
  if (trailing) joined += '/';
  return absolute ? "/" + joined : joined;
}

std::string join(std::span<const std::string> segments) {
  std::string joined;
  for (const std::string& segment : segments) {
    if (segment.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += segment;
  }
  return normalize(joined);
}

std::string resolve(std::span<const std::string> segments, std::string_view base) {
  std::string path;
  bool absolute = false;
  for (auto segment = segments.rbegin(); segment != segments.rend() && !absolute; ++segment) {
    if (segment->empty()) continue;
    path = path.empty() ? *segment : *segment + "/" + path;
    absolute = is_absolute(*segment);
  }
  if (!absolute) path = path.empty() ? std::string(base) : std::string(base) + "/" + path;
  std::string normalized = normalize(path);
  if (normalized.size() > 1 && normalized.back() == '/') normalized.pop_back();
  return normalized;
}

std::string dirname(std::string_view path) {
  path = without_trailing_slashes(path);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  const std::string_view head = without_trailing_slashes(path.substr(0, slash));
  if (head.empty() || head == "/") return "/";
  return std::string(head);
}

std::string basename(std::string_view path, std::string_view suffix) {
  path = without_trailing_slashes(path);
  if (path == "/") return "";
  const std::size_t slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!suffix.empty() && base.size() > suffix.size() && base.ends_with(suffix)) {
    base.remove_suffix(suffix.size());
  }
  return std::string(base);
}

std::string extname(std::string_view path) {
  std::string base = basename(path);
  const std::size_t first_other = base.find_first_not_of('.');
  if (first_other == std::string::npos) return "";
  const std::size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot < first_other) return "";
  return base.substr(dot);
}

}  // namespace quillet::page_interface::posix_path
