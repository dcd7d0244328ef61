// Starting other programs: with separate arguments, never through a shell, and never leaving a
// zombie behind.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace quillet::os {

struct ProcessOutput {
  // The exit code, or 128 plus the signal number when a signal ended the program (as a shell
  // reports it).
  int exit_status = 0;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// The most of each output stream that run_and_capture keeps; the rest is read and dropped.
inline constexpr std::size_t kCaptureLimit = 64 * 1024;

// Runs `program` (looked up on PATH as execvp does when it holds no "/") with `args` after it,
// standard input empty (/dev/null), and waits for it, collecting the first kCaptureLimit bytes
// of both output streams. With a `timeout`, the program and everything it started in its
// process group are killed and reaped when it runs out, however much it is still printing, and
// the result is std::errc::timed_out. A program that cannot be started gives the OS error of the
// start (ENOENT for a missing program).
std::expected<ProcessOutput, std::error_code> run_and_capture(
    std::string_view program, std::span<const std::string> args,
    std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// Starts the program at `path` (no PATH lookup) with `args`, inheriting standard input, output
// and error, and does not wait for it. The program is started from a short-lived intermediate
// process, so it is reparented at once and never becomes a zombie of ours. A failed exec (a
// missing file, no execute permission) is reported as its OS error.
std::expected<void, std::error_code> spawn_detached(const std::string& path,
                                                    std::span<const std::string> args);

// The display text of an OS error as the page reads it, e.g.
// "No such file or directory (os error 2)".
std::string io_error_text(std::error_code error);

// Where a started program's standard output and error go. Its standard input is always the
// shell's own.
enum class ChildOutput { null_device, inherited };

// Runs `program`, found on PATH by name as execvp finds it, with `args` after it, and waits at
// most `bound` for it to end. It runs in a process group of its own; when the bound runs out,
// the whole group is killed, the program is reaped, and the result is std::errc::timed_out.
// The wait watches the process itself, never a pipe that a daemon it started could hold open.
// Gives the exit status as run_and_capture does, or the OS error of the start (ENOENT when no
// PATH entry holds the program).
std::expected<int, std::error_code> run_bounded(std::string_view program,
                                                std::span<const std::string> args,
                                                ChildOutput output,
                                                std::chrono::milliseconds bound);

// Starts `program`, found on PATH by name as execvp finds it, with `args`, and does not wait for
// it. It is started from a short-lived intermediate process, so it is never a child (or a
// zombie) of ours. A failed exec is reported as its OS error.
std::expected<void, std::error_code> spawn_detached_on_path(std::string_view program,
                                                            std::span<const std::string> args,
                                                            ChildOutput output);

// Starts a downloaded installer by the kind its name ends with (letter case ignored): ".exe" and
// ".msi" through `cmd` with "/C", "start", an empty title, the path, "/S", "/UPDATE" and "/R";
// ".appimage" made executable for the user (0700) and run itself, by its absolute path, with no
// arguments; anything else handed to `xdg-open`. Standard input inherited, standard output and
// error on /dev/null, never waited for, never a zombie.
std::expected<void, std::error_code> launch_installer(const std::filesystem::path& path);

}  // namespace quillet::os
