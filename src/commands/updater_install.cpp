// kelbo_update_install, the progress event and the exit after an install.
#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/bridge/page_events.hpp"
#include "platform/os/process.hpp"
#include "src/commands/updater.hpp"
#include "src/dispatch/own_page.hpp"
#include "src/update_slot.hpp"

namespace quillet {
namespace {

// The process ends as main ends it after the loop: output flushed, nothing torn down.
[[noreturn]] void exit_process_now() {
  std::fflush(nullptr);
  std::_Exit(0);
}

// True when the file holds exactly `received` bytes (and some).
bool download_complete(const PendingDownload& download) {
  auto file = open_download_file(download.path, O_RDONLY);
  if (!file) return false;
  struct stat info {};
  if (::fstat(file->get(), &info) != 0) return false;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  return size != 0 && size == download.received;
}

}  // namespace

std::int32_t update_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  const double percent =
      std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  return static_cast<std::int32_t>(std::min(percent, 100.0));
}

std::string update_progress_json(const UpdateProgress& progress) {
  return "{\"received\":" + std::to_string(progress.received) +
         ",\"total\":" + std::to_string(progress.total) +
         ",\"percent\":" + std::to_string(progress.percent) + "}";
}

std::expected<void, std::string> emit_update_progress(AppHandle& app,
                                                      const UpdateProgress& progress) {
  PageEvents* events = app.page_events();
  if (events == nullptr) return std::unexpected("page events are not available");
  return events->emit(kUpdateProgressEvent, update_progress_json(progress), std::nullopt);
}

void exit_after_install(std::shared_ptr<AppHandle> app, std::chrono::milliseconds delay) {
  std::this_thread::sleep_for(delay);
  if (!app->request_exit(0)) exit_process_now();
}

Reply update_install(CommandCall& call) {
  if (!is_own_page(call)) return std::unexpected(std::string(kNotOwnPage));
  auto slot = update_slot_of(call);
  if (!slot) return std::unexpected(std::move(slot.error()));
  auto copied = (*slot)->with_lock([](auto& download) { return download; });
  if (!copied) return std::unexpected(std::string(kPoisoned));
  if (!*copied) return std::unexpected("no download in progress");
  const PendingDownload download = std::move(**copied);
  // The installer already runs and the application is ending: start nothing a second time.
  if (download.launched) return path_text(download.path);

  if (!download_complete(download)) return std::unexpected("incomplete download");
  if (download.total != 0 && download.total != download.received) {
    return std::unexpected("size mismatch");
  }
  if (auto launched = os::launch_installer(download.path); !launched) {
    return std::unexpected("Failed to start installer: " + os::io_error_text(launched.error()));
  }
  (void)(*slot)->with_lock([&](auto& pending) {
    if (pending && pending->path == download.path) pending->launched = true;
  });
  try {
    std::thread(exit_after_install, call.app, kInstallExitDelay).detach();
  } catch (const std::system_error&) {
    // The installer runs already; without the thread that waits, the application ends now.
    if (!call.app->request_exit(0)) exit_process_now();
  }
  return path_text(download.path);
}

}  // namespace quillet
