/*
 * Runs one check from two places, the watch thread and the window-activated callback, which
 * compete for the shared atomic watermark so that one of them acts on a given marker. The callback
 * holds its own copy of the address and does not need the watch object, but both use the shell,
 * which must outlive them.
 */
#include "src/signin/signout_watch.hpp"

#include "shared-signin/operations.hpp"
#include "shared-signin/signed_out_marker.hpp"
#include "src/main_window.hpp"
#include "src/signin/signin_switch.hpp"
#include "url/url.hpp"

namespace quillet::signin {
namespace {

constexpr std::string_view kSignedOutElsewhereLine =
    "signed out elsewhere: clearing this app's cookies and showing the sign-in wall";

const std::string kMainLabel(kMainWindowLabel);

// Takes `marker` as the watermark when it is newer; true for the one caller whose swap won.
bool take_newer_marker(std::int64_t marker) {
  auto& watermark = signed_out_watermark();
  std::int64_t seen = watermark.load();
  while (marker > seen) {
    // A failed swap reloads `seen`: with marker 200 and watermark 100, a caller beaten by another
    // storing 200 finds 200 > 200 false and leaves.
    if (watermark.compare_exchange_weak(seen, marker)) return true;
  }
  return false;
}

}  // namespace

bool check_signed_out_elsewhere(SigninShell& shell, const std::string& start_address) {
  if (take_newer_marker(read_signed_out_at(signin_dir()))) {
    log_signin_line(kSignedOutElsewhereLine);
    const bool parses = url::parse(start_address).has_value();
    shell.clear_browsing_data_then_load(kMainLabel, parses ? start_address : "");
  }
  return shell.window_answers(kMainLabel);
}

// `thread_` is declared last, so the mutex, condition and flag exist before run() uses them.
SignoutWatch::SignoutWatch(SigninShell& shell, std::string start_address)
    : shell_(shell), start_address_(std::move(start_address)), thread_([this] { run(); }) {}

SignoutWatch::~SignoutWatch() { stop(); }

void SignoutWatch::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // The destructor calls stop() again after an explicit stop; joinable() is then false.
  if (thread_.joinable()) thread_.join();
}

void SignoutWatch::run() {
  while (true) {
    {
      std::unique_lock lock(mutex_);
      // The predicate is tested before sleeping, so an earlier stop is not missed.
      if (wake_.wait_for(lock, kSignoutWatchInterval, [this] { return stopping_; })) return;
    }
    if (!check_signed_out_elsewhere(shell_, start_address_)) return;
  }
}

std::unique_ptr<SignoutWatch> start_signout_watch(SigninShell* shell,
                                                  std::string_view start_address) {
  if (shell == nullptr || !shared_signin_enabled()) return nullptr;
  shell->on_window_activated(kMainLabel, [shell, address = std::string(start_address)] {
    (void)check_signed_out_elsewhere(*shell, address);
  });
  return std::make_unique<SignoutWatch>(*shell, std::string(start_address));
}

}  // namespace quillet::signin
