// The sign-out watch: notices a sign-out everywhere made by another shell, the command line or
// this shell's own page, by comparing the `signed-out-at` marker with the signed-out watermark,
// every 1.5 s and whenever the main window becomes active. On news it drops the browsing data
// and loads the start address again, so that the page shows its sign-in wall.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/bridge/signin_shell.hpp"

namespace quillet::signin {

inline constexpr std::chrono::milliseconds kSignoutWatchInterval{1500};

// One check of the main window. A marker newer than the watermark is acted on once, however
// many checks see it at the same time. Gives whether the main window still answers.
bool check_signed_out_elsewhere(SigninShell& shell, const std::string& start_address);

// The watch thread, checking every kSignoutWatchInterval until a check finds the main window
// gone or the watch is stopped.
class SignoutWatch {
 public:
  SignoutWatch(SigninShell& shell, std::string start_address);
  // Stops and joins the thread.
  ~SignoutWatch();
  SignoutWatch(const SignoutWatch&) = delete;
  SignoutWatch& operator=(const SignoutWatch&) = delete;

  // Wakes the thread from its sleep and waits for it to end. Call it once the event loop has
  // ended: a check in progress then gets no answer from the loop and ends at once.
  void stop();

 private:
  void run();

  SigninShell& shell_;
  const std::string start_address_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

// With the shared sign-in on (read again here): registers the focus check of the main window
// and starts the watch thread. Nothing, and no watch, with it off or without a shell.
std::unique_ptr<SignoutWatch> start_signout_watch(SigninShell* shell,
                                                  std::string_view start_address);

}  // namespace quillet::signin
