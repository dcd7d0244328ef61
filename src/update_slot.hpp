// The one pending installer download of the updater, shared by its commands.
#pragma once

#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <type_traits>

namespace quillet {

struct PendingDownload {
  std::filesystem::path path;  // the download folder joined with the sanitized name
  std::uint64_t total = 0;     // as the page announced it; 0 for none
  std::uint64_t received = 0;  // bytes appended since the download began
  // An installer was started from this download: the file must not change any more.
  bool launched = false;
};

// A mutex around the optional pending download that remembers a holder which failed (left by an
// exception) while holding it: what it held may be half changed, so nobody gets it again.
class UpdateSlot {
 public:
  struct Poisoned {};

  // Locks the slot and runs `use` with its content, giving what `use` gives; Poisoned when an
  // earlier holder failed while holding it.
  template <class F, class R = std::invoke_result_t<F&, std::optional<PendingDownload>&>>
  std::expected<R, Poisoned> with_lock(F use) {
    Guard guard(*this);
    if (poisoned_) return std::unexpected(Poisoned{});
    if constexpr (std::is_void_v<R>) {
      use(download_);
      return {};
    } else {
      return use(download_);
    }
  }

 private:
  // Marks the slot poisoned when it is left by an exception.
  class Guard {
   public:
    explicit Guard(UpdateSlot& slot)
        : slot_(slot), lock_(slot.mutex_), exceptions_(std::uncaught_exceptions()) {}
    ~Guard() {
      if (std::uncaught_exceptions() > exceptions_) slot_.poisoned_ = true;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    UpdateSlot& slot_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  std::mutex mutex_;
  bool poisoned_ = false;
  std::optional<PendingDownload> download_;
};

}  // namespace quillet
