#include "manifest/admission.hpp"

#include <algorithm>

namespace quillet::manifest {
namespace {

enum class OriginMatch { kYes, kNo, kLimit };

OriginMatch origin_matches(const GrantOrigin& origin, const CallerOrigin& caller) {
  if (std::holds_alternative<LocalGrantOrigin>(origin)) {
    return std::holds_alternative<LocalCaller>(caller) ? OriginMatch::kYes : OriginMatch::kNo;
  }
  const auto* remote = std::get_if<RemoteCaller>(&caller);
  if (remote == nullptr) return OriginMatch::kNo;
  const auto matched = std::get<RemoteGrantOrigin>(origin).pattern->matches(remote->address);
  if (!matched) return OriginMatch::kLimit;
  return *matched ? OriginMatch::kYes : OriginMatch::kNo;
}

bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [label](const LabelPattern& p) { return p.matches(label); });
}

}  // namespace

std::expected<std::vector<std::size_t>, Refused> admit_command(const ResolvedCapability& capability,
                                                               std::string_view command,
                                                               std::string_view window_label,
                                                               std::string_view webview_label,
                                                               const CallerOrigin& caller) {
  // No grant admits an address we could not read; refuse before taking the lock.
  if (std::holds_alternative<UnparsableCaller>(caller)) return std::unexpected(Refused{});

  const std::lock_guard lock(capability.lock());

  // A denial needs only a matching origin. A match cut short by its limit counts as one: when in
  // doubt, refuse.
  if (const auto denied = capability.denied_commands().find(command);
      denied != capability.denied_commands().end()) {
    for (const CommandGrant& grant : denied->second) {
      if (origin_matches(grant.origin, caller) != OriginMatch::kNo) {
        return std::unexpected(Refused{});
      }
    }
  }

  const auto allowed = capability.allowed_commands().find(command);
  if (allowed == capability.allowed_commands().end()) return std::unexpected(Refused{});

  std::vector<std::size_t> admitting;
  for (std::size_t i = 0; i < allowed->second.size(); ++i) {
    const CommandGrant& grant = allowed->second[i];
    // The labels first: they are cheap to test, and a window no grant covers needs no URL test.
    if (!any_matches(grant.webview_patterns, webview_label) &&
        !any_matches(grant.window_patterns, window_label)) {
      continue;
    }
    const OriginMatch match = origin_matches(grant.origin, caller);
    // An address whose test ran out of budget is not judged at all, by any grant.
    if (match == OriginMatch::kLimit) return std::unexpected(Refused{});
    if (match == OriginMatch::kYes) {
      // One allocation per admitted call, none for a refused one.
      if (admitting.empty()) admitting.reserve(allowed->second.size() - i);
      admitting.push_back(i);
    }
  }
  if (admitting.empty()) return std::unexpected(Refused{});
  return admitting;
}

std::string refusal_text(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not allowed by ACL";
  return text;
}

}  // namespace quillet::manifest
