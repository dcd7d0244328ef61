// The installer updater: the page streams an installer into the download folder, chunk by
// chunk, then has the shell start it and end itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge/command_call.hpp"
#include "platform/os/files.hpp"

namespace quillet {

inline constexpr std::string_view kUpdateProgressEvent = "kelbo://update-progress";
inline constexpr std::string_view kDownloadFolderName = "kelbo-update";
inline constexpr std::size_t kMaxInstallerNameBytes = 128;
inline constexpr std::chrono::milliseconds kInstallExitDelay{900};

inline constexpr std::string_view kNotOwnPage = "update: not the application's own page";
inline constexpr std::string_view kInstallInProgress = "update: install in progress";
inline constexpr std::string_view kPoisoned = "state poisoned";

// Tested in this order against the lower-cased name.
inline constexpr std::string_view kInstallerKinds[] = {".exe", ".msi", ".appimage", ".deb"};

// kelbo_update_begin {filename, total?}: the download file's full path.
Reply update_begin(CommandCall& call);
// kelbo_update_chunk {data}: the bytes received so far.
Reply update_chunk(CommandCall& call);
// kelbo_update_install: the launched file's full path.
Reply update_install(CommandCall& call);

// The file name to store the download under, or "bad installer name" / "unsupported installer
// kind".
std::expected<std::string, std::string> sanitize_installer_name(std::string_view name);

// Base64 of the standard alphabet: tab, line feed, carriage return and blank are skipped, the
// first "=" ends the text, leftover bits are dropped. Fails with "bad base64"; a text too large
// to decode in memory fails with the OS text for ENOMEM.
std::expected<std::string, std::string> decode_base64_chunk(std::string_view text);

struct UpdateProgress {
  std::uint64_t received = 0;
  std::uint64_t total = 0;
  std::int32_t percent = -1;
};

// -1 without a total; else received / total x 100, halves away from zero, at most 100.
std::int32_t update_percent(std::uint64_t received, std::uint64_t total);

// {"received":R,"total":T,"percent":P}, in that order.
std::string update_progress_json(const UpdateProgress& progress);

// Sends the progress event to every page's listeners.
std::expected<void, std::string> emit_update_progress(AppHandle& app,
                                                      const UpdateProgress& progress);

// Sleeps `delay`, then asks the event loop to end the application with 0; when no loop takes
// the request, ends the process with 0 at once.
void exit_after_install(std::shared_ptr<AppHandle> app,
                        std::chrono::milliseconds delay = kInstallExitDelay);

// The download folder in the temporary folder, created 0700 when missing and opened; an
// existing one must be a real directory of this user, closed to group and others.
std::expected<os::UniqueFd, std::string> open_download_folder();

// The download file `path` (in the download folder), opened with `flags` without following a
// symbolic link, created 0600; anything but a regular file is refused.
std::expected<os::UniqueFd, std::string> open_download_file(const std::filesystem::path& path,
                                                            int flags);

class UpdateSlot;
// The application's update slot, or the failure of a handle that has none.
std::expected<UpdateSlot*, std::string> update_slot_of(const CommandCall& call);

// A path as the page reads it: bytes that are not UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace quillet
