// Makes thread creation fail for real: while a ThreadLimit lives, this process sits in a pids
// control group of its own that allows only a given number of threads beyond those it has now.
// Needs root and the pids controller (cgroup v1, or v2 with pids enabled); where either is
// missing, available() is false and nothing was changed.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace quillet::testing {

class ThreadLimit {
 public:
  explicit ThreadLimit(int more_threads) {
    if (::geteuid() != 0 || !find_own_group()) return;
    group_ = home_ / ("quillet-thread-limit-" + std::to_string(::getpid()));
    std::error_code error;
    if (!std::filesystem::create_directory(group_, error)) return;
    created_ = true;
    const auto now = static_cast<int>(std::distance(
        std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator{}));
    moved_ = write(group_ / "pids.max", std::to_string(now + more_threads)) &&
             write(group_ / "cgroup.procs", std::to_string(::getpid()));
  }
  ThreadLimit(const ThreadLimit&) = delete;
  ThreadLimit& operator=(const ThreadLimit&) = delete;
  ~ThreadLimit() {
    if (moved_) write(home_ / "cgroup.procs", std::to_string(::getpid()));
    if (created_) {
      std::error_code ignored;
      std::filesystem::remove(group_, ignored);
    }
  }

  bool available() const { return moved_; }

 private:
  // The folder of the pids group this process is in now, from /proc/self/cgroup.
  bool find_own_group() {
    std::ifstream lines("/proc/self/cgroup");
    for (std::string line; std::getline(lines, line);) {
      const auto first = line.find(':');
      const auto second = line.find(':', first + 1);
      if (first == std::string::npos || second == std::string::npos) continue;
      const std::string controllers = line.substr(first + 1, second - first - 1);
      const std::string path = line.substr(second + 1);
      if (controllers == "pids") {
        home_ = std::filesystem::path("/sys/fs/cgroup/pids") / path.substr(1);
        return std::filesystem::is_directory(home_);
      }
      if (controllers.empty() && enabled_in_v2()) {
        home_ = std::filesystem::path("/sys/fs/cgroup") / path.substr(1);
        return std::filesystem::is_directory(home_);
      }
    }
    return false;
  }
  static bool enabled_in_v2() {
    std::ifstream in("/sys/fs/cgroup/cgroup.subtree_control");
    std::string word;
    while (in >> word) {
      if (word == "pids") return true;
    }
    return false;
  }
  static bool write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file);
    out << text << std::flush;
    return out.good();
  }

  std::filesystem::path home_;
  std::filesystem::path group_;
  bool created_ = false;
  bool moved_ = false;
};

}  // namespace quillet::testing
