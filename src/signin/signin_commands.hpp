// The page's five sign-in commands: ask whether a shared record exists, publish the page's own
// sign-in as the shared record (from its access token, or from a ticket), and sign out
// everywhere, here also dropping this shell's browsing data.
#pragma once

#include <expected>
#include <string>

#include "platform/bridge/command_call.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/task.hpp"

namespace quillet::signin {

inline constexpr std::string_view kNotOwnPage = "no";
inline constexpr std::string_view kNoJobResult = "worker";

// Synchronous: {"signed_in": bool}, reading the vault without the device lock.
Reply signin_state(CommandCall& call);

// Asynchronous: true, false (switch off) or the failure's code text.
runtime::Task<Reply> signin_mint(CommandCall& call);
runtime::Task<Reply> signin_share(CommandCall& call);

// Asynchronous: whether a valid record was found and removed; false with the switch off.
runtime::Task<Reply> signin_forget(CommandCall& call);
// The same for the own page, then, on any boolean, its clean-up: the watermark takes this
// sign-out's marker, and the calling window drops its browsing data and loads the panel.
runtime::Task<Reply> signin_forget_here(CommandCall& call);

// The sign-out everywhere as a job of the blocking pool: false at once with the switch off,
// "worker" when the job gives no result.
runtime::Task<std::expected<bool, std::string>> run_signin_task(runtime::Runtime& runtime);

}  // namespace quillet::signin
