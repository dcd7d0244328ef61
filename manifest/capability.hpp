// The resolved capability: which windows and pages may call which commands.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "manifest/label_pattern.hpp"
#include "manifest/origin_pattern.hpp"

namespace quillet::manifest {

// Pages that the shell serves itself.
struct LocalGrantOrigin {};
// Pages whose address matches the pattern.
struct RemoteGrantOrigin {
  std::shared_ptr<const RemoteOriginPattern> pattern;
};
using GrantOrigin = std::variant<LocalGrantOrigin, RemoteGrantOrigin>;

// One way in which a command may be called.
struct CommandGrant {
  GrantOrigin origin;
  std::vector<LabelPattern> window_patterns;
  std::vector<LabelPattern> webview_patterns;
  std::optional<std::uint64_t> scope;
};

// Exact, byte-wise command name to its grants; the transparent comparator lets a lookup by
// string_view run without building a std::string.
using CommandGrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// Fixed after start. The lock guards the two table lookups and the grant tests of admission; it
// is the shell's one lock around the capability.
class ResolvedCapability {
 public:
  ResolvedCapability() = default;
  ResolvedCapability(CommandGrantTable allowed, CommandGrantTable denied,
                     bool has_app_permission_manifest)
      : allowed_commands_(std::move(allowed)),
        denied_commands_(std::move(denied)),
        has_app_permission_manifest_(has_app_permission_manifest) {}
  // Moved only while it is being handed over at start, before any reader exists; the moved-to
  // object gets a fresh lock.
  ResolvedCapability(ResolvedCapability&& other) noexcept
      : allowed_commands_(std::move(other.allowed_commands_)),
        denied_commands_(std::move(other.denied_commands_)),
        has_app_permission_manifest_(other.has_app_permission_manifest_) {}
  ResolvedCapability& operator=(ResolvedCapability&& other) noexcept {
    allowed_commands_ = std::move(other.allowed_commands_);
    denied_commands_ = std::move(other.denied_commands_);
    has_app_permission_manifest_ = other.has_app_permission_manifest_;
    return *this;
  }

  const CommandGrantTable& allowed_commands() const { return allowed_commands_; }
  const CommandGrantTable& denied_commands() const { return denied_commands_; }
  bool has_app_permission_manifest() const { return has_app_permission_manifest_; }
  std::mutex& lock() const { return lock_; }

 private:
  CommandGrantTable allowed_commands_;
  CommandGrantTable denied_commands_;
  bool has_app_permission_manifest_ = false;
  mutable std::mutex lock_;
};

}  // namespace quillet::manifest
