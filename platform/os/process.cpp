#include "platform/os/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/os/files.hpp"

extern char** environ;

namespace quillet::os {
namespace {

using std::chrono::milliseconds;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

std::expected<Pipe, std::error_code> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_os_error());
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// execv wants mutable pointers; the strings outlive the call, and exec never writes to them.
std::vector<char*> make_argv(const std::string& program, std::span<const std::string> args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

void wait_for_exit(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The whole process group goes: what the program started would otherwise keep the output pipes
// open, or go on running unseen.
void kill_group_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  wait_for_exit(pid, status);
}

int exit_status_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Starts `program` (found on PATH) with `actions` in a process group of its own, so that a
// time-out ends everything it started too; signal mask and dispositions start from default.
std::expected<pid_t, std::error_code> spawn_in_own_group(std::string_view program,
                                                         std::span<const std::string> args,
                                                         SpawnActions& actions) {
  SpawnAttributes attributes;
  sigset_t signals;
  ::sigemptyset(&signals);
  ::posix_spawnattr_setsigmask(attributes.get(), &signals);
  ::sigfillset(&signals);
  ::posix_spawnattr_setsigdefault(attributes.get(), &signals);
  ::posix_spawnattr_setpgroup(attributes.get(), 0);
  ::posix_spawnattr_setflags(
      attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  const std::string program_text(program);
  std::vector<char*> argv = make_argv(program_text, args);
  pid_t pid = 0;
  if (int rc = ::posix_spawnp(&pid, program_text.c_str(), actions.get(), attributes.get(),
                              argv.data(), environ);
      rc != 0) {
    return std::unexpected(std::error_code(rc, std::system_category()));
  }
  return pid;
}

}  // namespace

std::expected<ProcessOutput, std::error_code> run_and_capture(
    std::string_view program, std::span<const std::string> args,
    std::optional<std::chrono::milliseconds> timeout) {
  // A plain time point beside a flag: an optional one trips g++ 12's uninitialized warning.
  const bool has_deadline = timeout.has_value();
  const auto deadline = std::chrono::steady_clock::now() + timeout.value_or(milliseconds(0));
  auto out = make_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = make_pipe();
  if (!err) return std::unexpected(err.error());

  SpawnActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), out->write.get(), STDOUT_FILENO);
  ::posix_spawn_file_actions_adddup2(actions.get(), err->write.get(), STDERR_FILENO);
  // Descriptors the shell opened without close-on-exec (GTK, WebKit) are none of its business.
  ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

  const auto spawned = spawn_in_own_group(program, args, actions);
  if (!spawned) return std::unexpected(spawned.error());
  const pid_t pid = *spawned;
  out->write.reset();
  err->write.reset();
  // Through syscall(): glibc 2.36 declares pidfd_open without C linkage for C++.
  UniqueFd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

  ProcessOutput result;
  std::array<pollfd, 3> watched{
      {{out->read.get(), POLLIN, 0}, {err->read.get(), POLLIN, 0}, {exited.get(), POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&result.stdout_bytes, &result.stderr_bytes};
  auto open_count = [&] {
    int n = 0;
    for (const pollfd& p : watched) n += p.fd >= 0;
    return n;
  };
  while (open_count() > 0) {
    int wait_ms = -1;
    // Checked on every pass, not only when poll times out: a program that prints without a
    // pause keeps a pipe readable and poll never does.
    if (has_deadline) {
      const auto left =
          std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        kill_group_and_reap(pid);
        return std::unexpected(std::make_error_code(std::errc::timed_out));
      }
      wait_ms = static_cast<int>(left.count());
    }
    int ready = ::poll(watched.data(), watched.size(), wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      const std::error_code error = last_os_error();
      kill_group_and_reap(pid);
      return std::unexpected(error);
    }
    for (std::size_t i = 0; i < sinks.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      char buffer[16384];
      ssize_t n = ::read(watched[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        // Past the cap the bytes are still read, so that the program is not blocked on a full
        // pipe, but not kept.
        const std::size_t room = kCaptureLimit - std::min(kCaptureLimit, sinks[i]->size());
        sinks[i]->append(buffer, std::min(room, static_cast<std::size_t>(n)));
      } else if (n == 0 || errno != EINTR) {
        watched[i].fd = -1;
      }
    }
    if (watched[2].fd >= 0 && watched[2].revents != 0) watched[2].fd = -1;
  }
  int status = 0;
  wait_for_exit(pid, status);
  result.exit_status = exit_status_of(status);
  return result;
}

std::string io_error_text(std::error_code error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
  }
  return error.message();
}

namespace {

// The programs exec would try for `program`, in PATH order, as execvp searches: a name with a
// "/" is taken as it is, an empty PATH entry is the working folder, and with no PATH at all the
// C library's default folders are searched. Worked out before fork, since the child may only
// make async-signal-safe calls.
std::vector<std::string> exec_candidates(std::string_view program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string_view::npos) return {std::string(program)};
  const char* path = ::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/bin:/usr/bin";
  std::vector<std::string> candidates;
  while (true) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    candidates.push_back(folder.empty() ? std::string(program)
                                        : std::string(folder) + "/" + std::string(program));
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return candidates;
}

// The same policy as execvp's search: a folder where the program is missing or not a
// program moves on to the next; a program found but not executable is remembered, so that
// EACCES wins over ENOENT; any other failure ends the search. Async-signal-safe.
int exec_first(const std::vector<char*>& candidates, char* const* argv) {
  bool denied = false;
  int last = ENOENT;
  for (char* candidate : candidates) {
    ::execv(candidate, argv);
    last = errno;
    if (last == EACCES) {
      denied = true;
    } else if (last != ENOENT && last != ENOTDIR && last != ESTALE && last != ENODEV &&
               last != ETIMEDOUT) {
      return last;
    }
  }
  return denied ? EACCES : last;
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::expected<int, std::error_code> run_bounded(std::string_view program,
                                                std::span<const std::string> args,
                                                ChildOutput output,
                                                std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  SpawnActions actions;
  if (output == ChildOutput::null_device) {
    ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO);
  }
  ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);

  const auto spawned = spawn_in_own_group(program, args, actions);
  if (!spawned) return std::unexpected(spawned.error());
  const pid_t pid = *spawned;
  // The process itself, as a descriptor poll can wait on with a time-out.
  UniqueFd exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!exited) {
    const std::error_code error = last_os_error();
    kill_group_and_reap(pid);
    return std::unexpected(error);
  }
  while (true) {
    auto left = std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd watched{exited.get(), POLLIN, 0};
    const int ready =
        ::poll(&watched, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT32_MAX)));
    if (ready > 0) break;
    if (ready < 0 && errno == EINTR) continue;
    // Taken before the kill and the reap can overwrite errno.
    const std::error_code error =
        ready == 0 ? std::make_error_code(std::errc::timed_out) : last_os_error();
    kill_group_and_reap(pid);
    return std::unexpected(error);
  }
  int status = 0;
  wait_for_exit(pid, status);
  return exit_status_of(status);
}

namespace {

// Starts the first of `candidates` that exec accepts, from a short-lived intermediate process, and
// reports a failed exec as its OS error. `argv0` is the program's own name in its arguments.
std::expected<void, std::error_code> spawn_detached_first(std::vector<std::string> candidates,
                                                          const std::string& argv0,
                                                          std::span<const std::string> args,
                                                          ChildOutput output) {
  if (candidates.empty()) return std::unexpected(std::error_code(ENOENT, std::system_category()));
  std::vector<char*> candidate_pointers;
  for (std::string& candidate : candidates) candidate_pointers.push_back(candidate.data());
  std::vector<char*> argv = make_argv(argv0, args);

  UniqueFd null_device;
  if (output == ChildOutput::null_device) {
    auto opened = open_at(AT_FDCWD, "/dev/null", O_WRONLY | O_CLOEXEC);
    if (!opened) return std::unexpected(opened.error());
    null_device = std::move(*opened);
  }
  auto report = make_pipe();
  if (!report) return std::unexpected(report.error());
  const int report_fd = report->write.get();
  const int null_fd = null_device.get();

  // Between fork and exec only async-signal-safe calls: the parent has other threads whose
  // locks the copy may have inherited held.
  pid_t middle = ::fork();
  if (middle < 0) return std::unexpected(last_os_error());
  if (middle == 0) {
    pid_t child = ::_Fork();
    if (child < 0) {
      int e = errno;
      (void)!::write(report_fd, &e, sizeof e);
      ::_exit(1);
    }
    if (child > 0) ::_exit(0);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &default_action, nullptr);
    if (null_fd >= 0 &&
        (::dup2(null_fd, STDOUT_FILENO) < 0 || ::dup2(null_fd, STDERR_FILENO) < 0)) {
      int e = errno;
      (void)!::write(report_fd, &e, sizeof e);
      ::_exit(127);
    }
    // Every other descriptor but the report pipe, which closes itself on exec.
    if (report_fd > STDERR_FILENO + 1) {
      ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(report_fd) - 1, 0);
    }
    ::close_range(static_cast<unsigned>(report_fd) + 1, ~0U, 0);
    int e = exec_first(candidate_pointers, argv.data());
    (void)!::write(report_fd, &e, sizeof e);
    ::_exit(127);
  }
  report->write.reset();
  int status = 0;
  wait_for_exit(middle, status);
  // The report pipe closes on a successful exec; an errno arrives in its place otherwise.
  int child_errno = 0;
  ssize_t got = 0;
  do {
    got = ::read(report->read.get(), &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    return std::unexpected(std::error_code(child_errno, std::system_category()));
  }
  return {};
}

}  // namespace

std::expected<void, std::error_code> spawn_detached(const std::string& path,
                                                    std::span<const std::string> args) {
  return spawn_detached_first({path}, path, args, ChildOutput::inherited);
}

std::expected<void, std::error_code> spawn_detached_on_path(std::string_view program,
                                                            std::span<const std::string> args,
                                                            ChildOutput output) {
  return spawn_detached_first(exec_candidates(program), std::string(program), args, output);
}

std::expected<void, std::error_code> launch_installer(const std::filesystem::path& path) {
  const std::string name = lower_ascii(path.filename().string());
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return std::unexpected(error);
  if (name.size() >= 4 && (name.ends_with(".exe") || name.ends_with(".msi"))) {
    const std::string args[] = {"/C", "start", "", absolute.string(), "/S", "/UPDATE", "/R"};
    return spawn_detached_on_path("cmd", args, ChildOutput::null_device);
  }
  if (name.size() >= 9 && name.ends_with(".appimage")) {
    auto file = open_at(AT_FDCWD, absolute, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!file) return std::unexpected(file.error());
    if (::fchmod(file->get(), 0700) != 0) return std::unexpected(last_os_error());
    file->reset();
    return spawn_detached_on_path(absolute.string(), {}, ChildOutput::null_device);
  }
  const std::string args[] = {absolute.string()};
  return spawn_detached_on_path("xdg-open", args, ChildOutput::null_device);
}

}  // namespace quillet::os
