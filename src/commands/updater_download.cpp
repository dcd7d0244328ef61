// kelbo_update_begin and kelbo_update_chunk: the download file, begun empty and appended to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/env.hpp"
#include "platform/os/process.hpp"
#include "platform/os/utf8.hpp"
#include "src/commands/updater.hpp"
#include "src/dispatch/arguments.hpp"
#include "src/dispatch/own_page.hpp"
#include "src/update_slot.hpp"

namespace quillet {
namespace {

std::string os_text(std::error_code error) { return os::io_error_text(error); }

}  // namespace

std::string path_text(const std::filesystem::path& path) {
  std::string_view bytes = path.native();
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    if (const auto sequence = os::decode_first_utf8(bytes)) {
      text.append(bytes.substr(0, sequence->length));
      bytes.remove_prefix(sequence->length);
    } else {
      text.append("\xEF\xBF\xBD");
      bytes.remove_prefix(1);
    }
  }
  return text;
}

std::expected<os::UniqueFd, std::string> open_download_folder() {
  const std::filesystem::path parent = os::temp_dir();
  if (auto made = os::create_dir_all(parent); !made) return std::unexpected(os_text(made.error()));
  const std::filesystem::path folder = parent / kDownloadFolderName;
  // The temporary folder is shared: whatever stands at the name may be another user's, so it is
  // judged on what was opened, not on the name.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(os_text(os::last_os_error()));
  }
  auto opened = os::open_at(AT_FDCWD, folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!opened) return std::unexpected(os_text(opened.error()));
  struct stat info {};
  if (::fstat(opened->get(), &info) != 0) return std::unexpected(os_text(os::last_os_error()));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    return std::unexpected("update: the download folder " + path_text(folder) +
                           " is not a private folder of this user");
  }
  return std::move(*opened);
}

std::expected<os::UniqueFd, std::string> open_download_file(const std::filesystem::path& path,
                                                            int flags) {
  auto folder = open_download_folder();
  if (!folder) return std::unexpected(std::move(folder.error()));
  // Non-blocking, so that a FIFO planted under the name cannot hold up the event loop.
  auto file = os::open_at(folder->get(), path.filename(), flags | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (!file) return std::unexpected(os_text(file.error()));
  struct stat info {};
  if (::fstat(file->get(), &info) != 0) return std::unexpected(os_text(os::last_os_error()));
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(os_text(std::make_error_code(std::errc::invalid_argument)));
  }
  return std::move(*file);
}

std::expected<UpdateSlot*, std::string> update_slot_of(const CommandCall& call) {
  UpdateSlot* slot = call.app ? call.app->update_slot() : nullptr;
  if (slot == nullptr) return std::unexpected("state not managed for field `slot`");
  return slot;
}

Reply update_begin(CommandCall& call) {
  if (!is_own_page(call)) return std::unexpected(std::string(kNotOwnPage));
  auto slot = update_slot_of(call);
  if (!slot) return std::unexpected(std::move(slot.error()));
  auto filename = read_argument<std::string>(call, "filename");
  if (!filename) return std::unexpected(std::move(filename.error()));
  auto total = read_argument<std::optional<std::uint64_t>>(call, "total");
  if (!total) return std::unexpected(std::move(total.error()));

  auto name = sanitize_installer_name(*filename);
  if (!name) return std::unexpected(std::move(name.error()));
  // The file that an installer was started from is not truncated under it.
  auto launched = (*slot)->with_lock([](auto& download) { return download && download->launched; });
  if (!launched) return std::unexpected(std::string(kPoisoned));
  if (*launched) return std::unexpected(std::string(kInstallInProgress));

  const std::filesystem::path path = os::temp_dir() / kDownloadFolderName / *name;
  auto file = open_download_file(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!file) return std::unexpected(std::move(file.error()));
  file->reset();

  auto replaced = (*slot)->with_lock([&](auto& download) {
    download = PendingDownload{.path = path, .total = total->value_or(0), .received = 0};
  });
  if (!replaced) return std::unexpected(std::string(kPoisoned));
  return path_text(path);
}

Reply update_chunk(CommandCall& call) {
  if (!is_own_page(call)) return std::unexpected(std::string(kNotOwnPage));
  auto slot = update_slot_of(call);
  if (!slot) return std::unexpected(std::move(slot.error()));
  auto data = read_argument<std::string>(call, "data");
  if (!data) return std::unexpected(std::move(data.error()));
  auto bytes = decode_base64_chunk(*data);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  data->clear();
  data->shrink_to_fit();

  auto appended = (*slot)->with_lock([&](auto& download) -> std::expected<UpdateProgress, std::string> {
    if (!download) return std::unexpected("no download in progress");
    if (download->launched) return std::unexpected(std::string(kInstallInProgress));
    auto file = open_download_file(download->path, O_WRONLY | O_APPEND);
    if (!file) return std::unexpected(std::move(file.error()));
    if (auto written = os::write_all(file->get(), *bytes); !written) {
      // Bytes that `received` does not count would corrupt the file when the page sends the
      // chunk again.
      (void)::ftruncate(file->get(), static_cast<off_t>(download->received));
      return std::unexpected(os_text(written.error()));
    }
    download->received += bytes->size();
    return UpdateProgress{.received = download->received,
                          .total = download->total,
                          .percent = update_percent(download->received, download->total)};
  });
  if (!appended) return std::unexpected(std::string(kPoisoned));
  if (!*appended) return std::unexpected(std::move(appended->error()));

  (void)emit_update_progress(*call.app, **appended);
  return (*appended)->received;
}

}  // namespace quillet
