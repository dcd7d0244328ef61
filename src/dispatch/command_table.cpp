#include "src/dispatch/command_table.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "src/commands/speech.hpp"
#include "src/commands/updater.hpp"
#include "src/commands/open_window.hpp"
#include "src/commands/window_ctl.hpp"
#include "src/dispatch/gate.hpp"
#include "src/dispatch/open_app_window.hpp"
#include "src/signin/signin_commands.hpp"

namespace quillet {
namespace {

// Grouped by the length of the name, shortest first; names of one length are compared in the
// order written. A new command is one row here.
constexpr NativeCommand NATIVE_COMMAND_TABLE[] = {
    {"tts_stop", tts_stop},
    {"tts_speak", tts_speak},
    {"tts_available", tts_available},
    {"kelbo_gate_open", gate_open_or_show},
    {"kelbo_gate_show", gate_open_or_show},
    {"kelbo_app_ready", app_ready},
    {"kelbo_window_ctl", nullptr, window_ctl},
    {"kelbo_open_window", nullptr, open_window},
    {"kelbo_signin_mint", nullptr, signin::signin_mint},
    {"kelbo_update_begin", update_begin},
    {"kelbo_update_chunk", update_chunk},
    {"kelbo_signin_state", signin::signin_state},
    {"kelbo_signin_share", nullptr, signin::signin_share},
    {"kelbo_signin_forget", nullptr, signin::signin_forget},
    {"kelbo_update_install", update_install},
    {"kelbo_open_app_window", open_app_window},
    {"kelbo_signin_forget_here", nullptr, signin::signin_forget_here},
};

constexpr bool grouped_by_length() {
  for (std::size_t i = 1; i < std::size(NATIVE_COMMAND_TABLE); ++i) {
    if (NATIVE_COMMAND_TABLE[i - 1].name.size() > NATIVE_COMMAND_TABLE[i].name.size()) {
      return false;
    }
  }
  return true;
}
static_assert(grouped_by_length(), "rows of one name length must stand together, shortest first");

constexpr std::size_t kLongestName =
    std::ranges::max(NATIVE_COMMAND_TABLE, {}, [](const NativeCommand& c) {
      return c.name.size();
    }).name.size();

// kFirstOfLength[n] is the index of the first row whose name has n bytes or more, so the rows
// of length n are [kFirstOfLength[n], kFirstOfLength[n + 1]).
constexpr auto kFirstOfLength = [] {
  std::array<std::size_t, kLongestName + 2> first{};
  std::size_t row = 0;
  for (std::size_t length = 0; length < first.size(); ++length) {
    while (row < std::size(NATIVE_COMMAND_TABLE) &&
           NATIVE_COMMAND_TABLE[row].name.size() < length) {
      ++row;
    }
    first[length] = row;
  }
  return first;
}();

}  // namespace

const NativeCommand* find_native_command(std::string_view name) {
  if (name.size() > kLongestName) return nullptr;
  for (std::size_t row = kFirstOfLength[name.size()]; row < kFirstOfLength[name.size() + 1];
       ++row) {
    if (std::memcmp(NATIVE_COMMAND_TABLE[row].name.data(), name.data(), name.size()) == 0) {
      return &NATIVE_COMMAND_TABLE[row];
    }
  }
  return nullptr;
}

std::span<const NativeCommand> native_commands() { return NATIVE_COMMAND_TABLE; }

}  // namespace quillet
