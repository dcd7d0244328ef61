/*
 * Runs run_and_capture and spawn_detached against real programs and checks what comes back as a
 * value or as an error code. The capture tests read exit status and both streams from the result;
 * the detached tests have no result to read, so the started shell writes a file that the test
 * polls. Many of the tests end by asking the kernel whether this process still has a child,
 * because a start that leaves a zombie behind would otherwise go unnoticed. Time-outs are checked
 * by measuring elapsed time around the call.
 */
#include "platform/os/process.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quillet::os {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Args = std::vector<std::string>;

class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // and not a temporary or a literal.
    std::string pattern = (fs::temp_directory_path() / "process-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Polls for up to ten seconds and returns the text only once it ends in a newline. The writer puts
// the newline last, so a file that exists but is still empty or half written is read again; a
// time-out yields an empty string.
std::string read_when_written(const fs::path& file) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty() && text.back() == '\n') return text;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return {};
}

// With WNOHANG, waitpid gives 0 while a child runs, a process id when it has just reaped one, and
// -1 with ECHILD only when there is no child. So both a running child and a zombie count as one.
// It looks at the whole process, not at one start.
bool have_children() {
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) != -1 || errno != ECHILD;
}

TEST(RunAndCapture, CollectsBothStreamsAndTheExitStatus) {
  // Distinct text on each stream and a status other than 0 and 1 show that the streams are not
  // swapped or merged and that the status is the script's own.
  auto out = run_and_capture("sh", Args{"-c", "printf out; printf err >&2; exit 3"});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(out->exit_status, 3);
  EXPECT_EQ(out->stdout_bytes, "out");
  EXPECT_EQ(out->stderr_bytes, "err");
  EXPECT_FALSE(have_children());
}

TEST(RunAndCapture, PassesArgumentsVerbatimWithoutAShell) {
  // printf reuses its format for each further argument, so the bars mark where arguments end. Five
  // arguments give five bars, and the empty last one shows as a bar with nothing before it.
  Args args{"%s|", "a b", "$(echo no)", ";", "*", ""};
  auto out = run_and_capture("printf", args);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->stdout_bytes, "a b|$(echo no)|;|*||");
}

TEST(RunAndCapture, StandardInputIsEmpty) {
  // cat without arguments copies its input until end of file. If it inherited an open input it
  // would block and the call would end as a time-out.
  auto out = run_and_capture("cat", Args{}, milliseconds(5000));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->exit_status, 0);
  EXPECT_EQ(out->stdout_bytes, "");
}

// Past the cap the output is still read, so the program runs to its end instead of blocking on
// a full pipe, but no more of it is kept.
TEST(RunAndCapture, LargeOutputOnBothStreamsIsCappedWithoutDeadlock) {
  // Standard output is filled first and stays open while standard error fills. A reader that
  // drained one stream to its end before the other would hang here, and status 4 shows that the
  // last command was reached.
  auto out = run_and_capture(
      "sh", Args{"-c", "head -c 300000 /dev/zero; head -c 300000 /dev/zero >&2; exit 4"},
      milliseconds(10000));
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->exit_status, 4);
  EXPECT_EQ(out->stdout_bytes.size(), kCaptureLimit);
  EXPECT_EQ(out->stderr_bytes.size(), kCaptureLimit);
}

TEST(RunAndCapture, ASignalShowsAsShellStyleStatus) {
  // The shell expands $$ to its own process id, so it kills itself and no exit status exists; the
  // result is 128 plus the signal number, here 137.
  auto out = run_and_capture("sh", Args{"-c", "kill -9 $$"});
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->exit_status, 128 + 9);
}

TEST(RunAndCapture, AMissingProgramIsAnOsError) {
  // A bare name is searched for on PATH, a name with a slash is used as it stands; both must end
  // in the same error.
  for (const char* program : {"no-such-program-quillet", "/nonexistent/dir/prog"}) {
    SCOPED_TRACE(program);
    auto out = run_and_capture(program, Args{});
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), std::error_code(ENOENT, std::system_category()));
    EXPECT_EQ(io_error_text(out.error()), "No such file or directory (os error 2)");
  }
}

TEST(RunAndCapture, ATimeoutEndsTheProgramAndWhatItStarted) {
  auto started = std::chrono::steady_clock::now();
  // The background sleep keeps the output pipe open: the time-out must not wait for it.
  auto out = run_and_capture("sh", Args{"-c", "sleep 30 & sleep 30"}, milliseconds(200));
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error(), std::make_error_code(std::errc::timed_out));
  // Far below the 30 seconds of either sleep, so waiting for one of them to end would fail here.
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_FALSE(have_children());
}

// A program that never stops printing keeps the output pipe readable on every pass: the
// deadline must still end it, and what it printed must not pile up meanwhile.
TEST(RunAndCapture, ATimeoutEndsAProgramThatPrintsWithoutEnd) {
  // The flood goes to standard output, to standard error, and to both at once from two processes.
  for (const char* script : {"yes", "yes >&2", "yes & yes >&2"}) {
    SCOPED_TRACE(script);
    auto started = std::chrono::steady_clock::now();
    auto out = run_and_capture("sh", Args{"-c", script}, milliseconds(300));
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), std::make_error_code(std::errc::timed_out));
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_FALSE(have_children());
  }
}

TEST(SpawnDetached, StartsTheProgramWithItsArgumentsAndLeavesNoChild) {
  TempDir dir;
  fs::path record = dir.path() / "record";
  // With sh -c, the first argument after the script becomes $0 and the next one $1. The record
  // path is therefore $0, the text is $1, and $# is 1, giving a line such as "one arg with
  // spaces|812|1".
  Args args{"-c", "printf '%s|%s|%s\\n' \"$1\" \"$PPID\" \"$#\" > \"$0\"", record.string(),
            "one arg with spaces"};
  auto started = spawn_detached("/bin/sh", args);
  ASSERT_TRUE(started.has_value()) << io_error_text(started.error());
  std::string text = read_when_written(record);
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(text.starts_with("one arg with spaces|"));
  // Reparented away from us at once: nothing of ours is left to reap.
  EXPECT_EQ(text.find('|' + std::to_string(::getpid()) + '|'), std::string::npos);
  EXPECT_FALSE(have_children());
}

TEST(SpawnDetached, ReportsAFailedExec) {
  TempDir dir;
  fs::path plain = dir.path() / "not-executable";
  std::ofstream(plain) << "#!/bin/sh\n";
  ::chmod(plain.c_str(), 0644);
  struct Case {
    std::string path;
    int error;
  };
  // Without an execute bit the exec fails with EACCES even for root. A failure that occurs while
  // starting must come back as the call's own error, with no half-started child left.
  for (const Case& c : {Case{(dir.path() / "missing").string(), ENOENT},
                        Case{plain.string(), EACCES}, Case{"relative-name", ENOENT}}) {
    SCOPED_TRACE(c.path);
    auto started = spawn_detached(c.path, Args{});
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().value(), c.error);
    EXPECT_FALSE(have_children());
  }
}

}  // namespace
}  // namespace quillet::os
