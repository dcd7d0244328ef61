/*
 * Checks how the installer language number printed by `reg` becomes a short boot language text.
 * The first tests cover the pure steps, which are the list of candidate publishers and the parsing
 * of the output; the later ones run a shell script in place of `reg` and look at the arguments it
 * received. Output without a number moves the search on to the next candidate, while a number with
 * no matching language ends it with the empty text. The tests that run a command change PATH for
 * the whole process and put it back afterwards.
 */
#include "src/boot_language.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace quillet {
namespace {

namespace fs = std::filesystem;

TEST(BootLanguage, CandidatesArePublisherThenTheIdentifiersSecondSegment) {
  EXPECT_EQ(boot_language_candidates({std::nullopt, "example.kelbo.desktop.quillet", "P"}),
            std::vector<std::string>{"kelbo"});
  EXPECT_EQ(boot_language_candidates({"Pub", "example.kelbo", "P"}),
            (std::vector<std::string>{"Pub", "kelbo"}));
  // Without a dot there is no second segment and so no candidate, while "a..b" has a second
  // segment that is empty and still counts.
  EXPECT_EQ(boot_language_candidates({std::nullopt, "nodot", "P"}), std::vector<std::string>{});
  EXPECT_EQ(boot_language_candidates({std::nullopt, "a..b", "P"}), std::vector<std::string>{""});
}

TEST(BootLanguage, ReadsTheLastPieceOfRegOutputAsAnUnsignedNumber) {
  struct Case {
    std::string output;
    std::optional<std::string> language;  // nullopt: next candidate
  };
  // One leading plus is accepted, but a minus, a second plus or a hexadecimal prefix is not a
  // number. 4294967295 is the largest 32-bit value and parses, giving the empty text; one more
  // overflows and gives nullopt. 66601 is 65536 + 1065, so its low 16 bits equal those of 1065 and
  // the result is the same.
  const std::vector<Case> cases{
      {"\r\nHKEY_CURRENT_USER\\Software\\kelbo\\Kelbo-quillet\r\n"
       "    Installer Language    REG_SZ    1065\r\n\r\n",
       "fa"},
      {"1033", "en"},
      {"1025\n", "ar"},
      {"2052", ""},
      {"+1065", "fa"},
      {"0x429", std::nullopt},
      {"-1065", std::nullopt},
      {"", std::nullopt},
      {" \n\t ", std::nullopt},
      {"4294967295", ""},
      {"4294967296", std::nullopt},
      {"++1065", std::nullopt},
      {"1065\u3000", "fa"},  // ideographic space is white space too
      {"1065\xff", std::nullopt},
      {"66601", "fa"},  // 0x10429: the sub-language bits are ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(boot_language_from_reg_output(c.output), c.language);
  }
}

// A stand-in `reg` first on PATH that answers per key and records each run.
class StandInReg : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep runs that go on at the same time out of each other's
    // directory.
    dir_ = fs::temp_directory_path() /
           ("reg-standin-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // Copied into a string before PATH is replaced, because setenv may invalidate the pointer that
    // getenv returned.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // `answers`: shell `case` arms on the key, e.g. `*\\first\\*) echo 1065 ;;`.
  void write_reg(const std::string& answers) {
    // The script appends each argument followed by a bar and then a line end, so one run makes one
    // line in "calls". It picks its answer by the second argument, the registry key.
    const auto path = dir_ / "reg";
    std::ofstream script(path);
    script << "#!/bin/sh\n"
           << "printf '%s|' \"$@\" >> '" << (dir_ / "calls").string() << "'\n"
           << "echo >> '" << (dir_ / "calls").string() << "'\n"
           << "case \"$2\" in\n"
           << answers << "\n"
           << "esac\n";
    // Must come before the script is run: it flushes the text, and Linux refuses to execute a file
    // that is still open for writing.
    script.close();
    ::chmod(path.c_str(), 0755);
  }
  std::vector<std::string> calls() const {
    // If the script never ran there is no file, the stream fails to open and the list comes back
    // empty.
    std::ifstream in(dir_ / "calls");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path dir_;
  std::string old_path_;
};

TEST_F(StandInReg, RunsRegWithSeparateArgumentsPerCandidate) {
  struct Case {
    std::string first_output;
    std::string language;
    std::size_t runs;
  };
  const std::vector<Case> cases{
      {"1065", "fa", 1},
      {"1033", "en", 1},
      {"1025", "ar", 1},
      {"2052", "", 1},
      {"+1065", "fa", 1},
      // Not a number: the next candidate, whose value is English.
      {"0x429", "en", 2},
      {"-1065", "en", 2},
      {"", "en", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_output);
    // The script only appends, so lines from the case before would spoil the count of runs.
    fs::remove(dir_ / "calls");
    // Four backslashes here reach the shell as two, which its pattern reads as one literal
    // backslash. The first arm therefore matches the key under \First\, and any other key answers
    // 1033.
    write_reg("*\\\\First\\\\*) echo '    Installer Language    REG_SZ    " + c.first_output +
              "' ;;\n*) echo 1033 ;;");
    EXPECT_EQ(read_boot_language({"First", "example.kelbo.desktop.quillet", "Kelbo-quillet"}),
              c.language);
    const auto runs = calls();
    ASSERT_EQ(runs.size(), c.runs);
    EXPECT_EQ(runs[0], "query|HKCU\\Software\\First\\Kelbo-quillet|/v|Installer Language|");
    // The second run asks under "kelbo", the identifier's second segment, with the same product
    // name and value name.
    if (c.runs == 2) {
      EXPECT_EQ(runs[1], "query|HKCU\\Software\\kelbo\\Kelbo-quillet|/v|Installer Language|");
    }
  }
}

TEST_F(StandInReg, NoNumberFromAnyCandidateGivesTheEmptyText) {
  // The message goes to the error stream and the exit status is 1, so standard output holds
  // nothing to parse.
  write_reg(
      "*) echo 'ERROR: The system was unable to find the specified registry key' >&2; exit 1 ;;");
  EXPECT_EQ(read_boot_language({std::nullopt, "example.kelbo.desktop.quillet", "Kelbo-quillet"}),
            "");
  // No publisher is given, so the identifier's segment is the only candidate.
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(StandInReg, AnIdentifierWithoutADotRunsNothing) {
  // This answer would give "fa" if the script were run at all.
  write_reg("*) echo 1065 ;;");
  EXPECT_EQ(read_boot_language({std::nullopt, "nodot", "Kelbo-quillet"}), "");
  EXPECT_TRUE(calls().empty());
}

TEST(BootLanguage, AMissingRegGivesTheEmptyText) {
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent", 1);
  // With no `reg` to be found on PATH, the failure to start it ends like a missing value and not
  // as an error.
  EXPECT_EQ(read_boot_language({std::nullopt, "example.kelbo.desktop.quillet", "Kelbo-quillet"}),
            "");
  ::setenv("PATH", old_path.c_str(), 1);
}

}  // namespace
}  // namespace quillet
