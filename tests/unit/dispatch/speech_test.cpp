#include "src/commands/speech.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/dispatch/dispatcher.hpp"
#include "tests/unit/dispatch/fakes.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::CallSetup;
using testing::make_call;
using testing::ReplyRecord;
using testing::text_of;
using Strings = std::vector<std::string>;

// Reads where a descriptor of this process leads, for comparison with what a child recorded about
// its own. The error_code overload yields an empty path instead of throwing.
std::string link_of(int fd) {
  std::error_code error;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

// True for a running child as well as for an unreaped one; only ECHILD means that none is left. A
// zombie found here is reaped by the call.
bool have_children() {
  int status = 0;
  return ::waitpid(-1, &status, WNOHANG) != -1 || errno != ECHILD;
}

bool is_running(int pid) {
  // Signal 0 delivers nothing and only tests whether the process exists.
  if (::kill(pid, 0) != 0) return false;
  // A zombie (of whoever reaps it) no longer runs.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state letter follows the program name, which stands in parentheses and may itself contain
  // spaces or parentheses. Searching from the end finds the real closing one: in "42 (a) b) Z 1"
  // the letter two places on is Z. An empty read, when the process has just gone, finds nothing
  // and counts as not running.
  const auto state_at = text.rfind(") ");
  return state_at != std::string::npos && text[state_at + 2] != 'Z';
}

TEST(SpeechRateArgument, FloatArithmeticHeldToTheRange) {
  struct Case {
    float rate;
    int argument;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The argument is (rate - 1) * 100, rounded and held to -90..100: 1.5 gives 50, 0.333 gives
  // -66.7 and so -67, 0 gives -100 and is raised to -90. The two half cases, 12.5 and -12.5, are
  // exact in binary, so they test the rounding and not a representation error. NaN, which no range
  // check can order, becomes 0.
  const Case cases[] = {
      {1.0F, 0},
      {1.5F, 50},
      {2.0F, 100},
      {2.5F, 100},
      {inf, 100},
      {0.5F, -50},
      {0.333F, -67},
      {0.99F, -1},
      {0.1F, -90},
      {0.0F, -90},
      {-1.0F, -90},
      {-inf, -90},
      // Exact halves round away from zero.
      {1.125F, 13},
      {0.875F, -13},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(speech_rate_argument(c.rate), c.argument);
  }
}

// Stand-ins for `which` and `spd-say` alone on PATH; they record every start.
class SpeechCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "speech-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    // Both names link to one program, which tells from the name it was started under which role to
    // play.
    fs::create_symlink(SPEECH_STANDIN, dir_ / "which");
    install_speaker();
    // Copied into a string before setenv, since the pointer from getenv need not survive a change
    // of the environment.
    const char* path = ::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    ::setenv("PATH", dir_.c_str(), 1);
    ::setenv("SPEECH_STANDIN_DIR", dir_.c_str(), 1);
    // The cached answer outlives a test, so without this reset the result would depend on which
    // test ran first.
    speech_backend_cache() = {};
  }
  void TearDown() override {
    // Stand-ins left sleeping by a test of a hang.
    for (const Json& record : records()) {
      // Killed before the folder goes, because the process ids are known only from the log inside
      // it.
      if (is_running(record["pid"].get<int>())) ::kill(record["pid"].get<int>(), SIGKILL);
    }
    ::setenv("PATH", saved_path_.c_str(), 1);
    ::unsetenv("SPEECH_STANDIN_DIR");
    fs::remove_all(dir_);
  }

  void install_speaker() { fs::create_symlink(SPEECH_STANDIN, dir_ / "spd-say"); }
  void remove_speaker() { fs::remove(dir_ / "spd-say"); }
  void hang(const char* program) { std::ofstream(dir_ / ("hang-" + std::string(program))); }

  // Dispatches one command and returns its reply as text. The reply is read right after the
  // dispatch returns, so the command must have answered by then, and exactly once.
  std::string call(const char* name, Json args = Json::object()) {
    auto record = std::make_shared<ReplyRecord>();
    EXPECT_TRUE(dispatch_native_command(
        make_call(CallSetup{.name = name, .args = std::move(args)}, record)));
    auto replies = record->replies();
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? "" : text_of(replies[0]);
  }

  // Gives the starts in the order in which they were logged. A log that does not exist yet reads
  // as no starts.
  std::vector<Json> records() {
    std::vector<Json> lines;
    std::ifstream in(dir_ / "log");
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    return lines;
  }
  // The speak is not waited for: its record may come a little after the reply.
  std::vector<Json> wait_records(std::size_t count) {
    // At the deadline it returns what is there, so callers still have to check the count before
    // they index into the result.
    const auto until = steady_clock::now() + std::chrono::seconds(10);
    auto lines = records();
    while (lines.size() < count && steady_clock::now() < until) {
      std::this_thread::sleep_for(milliseconds(5));
      lines = records();
    }
    return lines;
  }
  // Each start as its program followed by its arguments.
  std::vector<Strings> command_lines() {
    // Does not wait, so it fits only commands whose programs have all ended by the time of the
    // reply.
    std::vector<Strings> lines;
    for (const Json& record : records()) {
      Strings line{record["program"].get<std::string>()};
      for (const Json& arg : record["args"]) line.push_back(arg.get<std::string>());
      lines.push_back(line);
    }
    return lines;
  }
  void clear_records() { fs::remove(dir_ / "log"); }

  fs::path dir_;
  std::string saved_path_;
};

TEST_F(SpeechCommands, SpeakRunsProbeCancelAndSpeakWithTheirStreams) {
  EXPECT_EQ(call("tts_speak", {{"text", "salaam"}, {"lang", "fa-IR"}, {"rate", 1.5}}), "ok null");
  auto lines = wait_records(3);
  ASSERT_EQ(lines.size(), 3u);
  const std::string in = link_of(0), out = link_of(1), err = link_of(2);
  struct Expected {
    Strings args;
    std::string out, err;
  };
  // The probe and the speech have their output and errors discarded, the cancel inherits both from
  // this process, and all three inherit standard input. The language tag is cut to "fa" and the
  // rate 1.5 becomes 50.
  const Expected expected[] = {
      {{"spd-say"}, "/dev/null", "/dev/null"},
      {{"-C"}, out, err},
      {{"-r", "50", "-l", "fa", "--", "salaam"}, "/dev/null", "/dev/null"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(lines[i].dump());
    EXPECT_EQ(lines[i]["args"].get<Strings>(), expected[i].args);
    EXPECT_EQ(lines[i]["stdin"], in);
    EXPECT_EQ(lines[i]["stdout"], expected[i].out);
    EXPECT_EQ(lines[i]["stderr"], expected[i].err);
  }
  // The speech outlives the call, but never as a child of ours.
  EXPECT_NE(lines[2]["ppid"].get<int>(), ::getpid());
  EXPECT_FALSE(have_children());
}

TEST_F(SpeechCommands, SpeakArgumentsFromTheRateLanguageAndText) {
  struct Case {
    Json args;
    Strings speak;
  };
  // The letters take 2000 bytes in all, and the expected 800 bytes are 400 of them. Together with
  // the 400 x's kept from the million-byte text, this shows that the limit counts characters and
  // never splits one.
  const std::string persian_1000 = [] {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "\u0633";  // س, two bytes in UTF-8
    return text;
  }();
  // A missing or null language leaves out -l, while an empty one keeps it with an empty value. The
  // tag ends at the first "-" or "_", so "en_US" gives "en" and "-x" gives nothing. 1e39 lies
  // beyond the range of a float and is treated as infinity, which ends at the limit of 100.
  const Case cases[] = {
      {{{"text", "a"}}, {"-r", "0", "--", "a"}},
      {{{"text", "a"}, {"lang", nullptr}, {"rate", nullptr}}, {"-r", "0", "--", "a"}},
      {{{"text", "a"}, {"lang", "en_US"}, {"rate", 2}}, {"-r", "100", "-l", "en", "--", "a"}},
      {{{"text", "a"}, {"lang", ""}, {"rate", 0.5}}, {"-r", "-50", "-l", "", "--", "a"}},
      {{{"text", "a"}, {"lang", "-x"}, {"rate", 0}}, {"-r", "-90", "-l", "", "--", "a"}},
      {{{"text", "a"}, {"lang", "de"}, {"rate", 1e39}}, {"-r", "100", "-l", "de", "--", "a"}},
      {{{"text", "a"}, {"rate", -1e39}}, {"-r", "-90", "--", "a"}},
      {{{"text", "a"}, {"rate", 0.333}}, {"-r", "-67", "--", "a"}},
      // Taken as text, not as spd-say's own options.
      {{{"text", "-C --help"}}, {"-r", "0", "--", "-C --help"}},
      // The blanks around a text go with it; the trim only decides whether there is any.
      {{{"text", "  hi\n"}}, {"-r", "0", "--", "  hi\n"}},
      // A NUL would end the C-string argument there and lose the rest.
      {{{"text", std::string("a\0b", 3)}, {"lang", std::string("f\0a-IR", 6)}},
       {"-r", "0", "-l", "fa", "--", "ab"}},
      {{{"text", persian_1000}}, {"-r", "0", "--", persian_1000.substr(0, 800)}},
      {{{"text", std::string(1'000'000, 'x')}}, {"-r", "0", "--", std::string(400, 'x')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump().substr(0, 100));
    clear_records();
    EXPECT_EQ(call("tts_speak", c.args), "ok null");
    // Waiting for all three also keeps a late speech record from landing in the log of the next
    // case.
    auto lines = wait_records(3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2]["args"].get<Strings>(), c.speak);
  }
}

TEST_F(SpeechCommands, ABlankTextStartsNothingAfterTheProbe) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL, at which a plain C string would end. The set covers ASCII
  // and Unicode blanks, and the last text is blank once its NUL is dropped.
  for (const std::string& text : {""s, " "s, "\n\t \r\n"s, "\u3000\u2028\u00a0\u0085"s, " \0 "s}) {
    SCOPED_TRACE(Json(text).dump());
    clear_records();
    EXPECT_EQ(call("tts_speak", {{"text", text}}), "ok null");
    EXPECT_EQ(command_lines(), (std::vector<Strings>{{"which", "spd-say"}}));
  }
}

TEST_F(SpeechCommands, BadArgumentsAreRefusedBeforeAnythingRuns) {
  struct Case {
    Json args;
    const char* reply;
  };
  // Missing, null and wrongly typed values get different texts. An optional argument of the wrong
  // type is refused too, not ignored.
  const Case cases[] = {
      {Json::object(),
       "error invalid args `text` for command `tts_speak`: command tts_speak missing required key "
       "text"},
      {{{"text", nullptr}},
       "error invalid args `text` for command `tts_speak`: invalid type: null, expected a string"},
      {{{"text", 5}},
       "error invalid args `text` for command `tts_speak`: invalid type: integer `5`, expected a "
       "string"},
      {{{"text", "a"}, {"lang", 5}},
       "error invalid args `lang` for command `tts_speak`: invalid type: integer `5`, expected a "
       "string"},
      {{{"text", "a"}, {"rate", "fast"}},
       "error invalid args `rate` for command `tts_speak`: invalid type: string \"fast\", "
       "expected f32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(call("tts_speak", c.args), c.reply);
  }
  // Arguments are checked before the probe, so not even `which` was started.
  EXPECT_TRUE(records().empty());
}

TEST_F(SpeechCommands, WithoutTheBackEnd) {
  remove_speaker();
  EXPECT_EQ(call("tts_available"), "ok false");
  EXPECT_EQ(call("tts_speak", {{"text", "a"}}), "error no tts backend");
  // The probe comes before the check for a blank text, so a blank text also reports the missing
  // back end.
  EXPECT_EQ(call("tts_speak", {{"text", " "}}), "error no tts backend");
  EXPECT_EQ(call("tts_stop"), "ok null");
  // One probe for each of the four calls and nothing else: without a back end neither a cancel nor
  // a speech is tried, and only the availability answer is cached.
  EXPECT_EQ(command_lines(), (std::vector<Strings>(4, Strings{"which", "spd-say"})));

  // No `which` either, as on a system without it.
  fs::remove(dir_ / "which");
  EXPECT_EQ(call("tts_speak", {{"text", "a"}}), "error no tts backend");
  EXPECT_EQ(call("tts_stop"), "ok null");
}

TEST_F(SpeechCommands, OnlyAvailabilityKeepsItsFirstAnswer) {
  remove_speaker();
  EXPECT_EQ(call("tts_available"), "ok false");
  install_speaker();
  EXPECT_EQ(call("tts_available"), "ok false");
  // One probe for the whole process.
  EXPECT_EQ(records().size(), 1u);

  clear_records();
  // Speaking works although availability still answers false, because tts_speak probes afresh and
  // ignores the cached answer.
  EXPECT_EQ(call("tts_speak", {{"text", "a"}}), "ok null");
  EXPECT_EQ(wait_records(3).size(), 3u);
  clear_records();
  EXPECT_EQ(call("tts_stop"), "ok null");
  EXPECT_EQ(command_lines(), (std::vector<Strings>{{"which", "spd-say"}, {"spd-say", "-C"}}));

  // After a reset the next question probes again. The answer true then sticks just as false did,
  // even with the speaker gone.
  speech_backend_cache() = {};
  EXPECT_EQ(call("tts_available"), "ok true");
  remove_speaker();
  EXPECT_EQ(call("tts_available"), "ok true");
}

TEST_F(SpeechCommands, ASpeakerThatCannotStartIsTheOsErrorText) {
  // `which` finds it, but it is no program.
  remove_speaker();
  std::ofstream(dir_ / "spd-say") << "not a program\n";
  ::chmod((dir_ / "spd-say").c_str(), 0644);
  EXPECT_EQ(call("tts_speak", {{"text", "a"}}), "error Permission denied (os error 13)");
  // A stop is best effort, so the same failed start is not reported here.
  EXPECT_EQ(call("tts_stop"), "ok null");

  // An argument beyond the kernel's limit for one argument.
  remove_speaker();
  install_speaker();
  // Linux limits one argument to 128 KiB with 4 KiB pages, and this one has 204800 bytes. The
  // language is not shortened the way the text is, so it reaches exec whole and the kernel's
  // refusal becomes the reply.
  EXPECT_EQ(call("tts_speak", {{"text", "a"}, {"lang", std::string(200 * 1024, 'e')}}),
            "error Argument list too long (os error 7)");
  EXPECT_FALSE(have_children());
}

TEST_F(SpeechCommands, AHangingProgramIsKilledAtTheBound) {
  struct Case {
    const char* hanging;
    const char* command;
    Json args;
    const char* reply;
    std::size_t starts;  // of which the first hangs and is waited for
  };
  const Case cases[] = {
      {"which", "tts_available", Json::object(), "ok false", 1},
      {"which", "tts_speak", {{"text", "a"}}, "error no tts backend", 1},
      {"which", "tts_stop", Json::object(), "ok null", 1},
      {"spd-say", "tts_stop", Json::object(), "ok null", 2},
      // The cancel hangs and is given up; the speech is still started.
      {"spd-say", "tts_speak", {{"text", "a"}}, "ok null", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hanging) + " in " + c.command);
    clear_records();
    // Removing a file that is not there is no error, so the marks of the previous case can be
    // cleared without asking which one was set.
    fs::remove(dir_ / "hang-which");
    fs::remove(dir_ / "hang-spd-say");
    hang(c.hanging);
    const auto started = steady_clock::now();
    EXPECT_EQ(call(c.command, c.args), c.reply);
    const auto took = steady_clock::now() - started;
    // The lower bound shows that the hanging program was waited for, the upper one that it was
    // given up and not waited for twice.
    EXPECT_GE(took, kSpeechWaitBound);
    EXPECT_LT(took, kSpeechWaitBound + milliseconds(1500));
    auto lines = wait_records(c.starts);
    ASSERT_EQ(lines.size(), c.starts);
    // Picks the start that was waited for. With one or two starts it is the last, index 0 or 1;
    // with three it is the cancel at index 1, since the speech at index 2 also sleeps but is left
    // running until TearDown kills it.
    const Json& waited = lines[c.starts == 3 ? 1 : c.starts - 1];
    EXPECT_EQ(waited["program"], c.hanging);
    EXPECT_FALSE(is_running(waited["pid"].get<int>()));
    EXPECT_FALSE(have_children());
  }
}

TEST_F(SpeechCommands, NoZombieAfterManySpeaks) {
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(call("tts_speak", {{"text", "text " + std::to_string(i)}}), "ok null");
  }
  auto lines = wait_records(60);
  ASSERT_EQ(lines.size(), 60u);
  EXPECT_FALSE(have_children());
  int speaks = 0;
  for (const Json& record : lines) {
    // Speeches are not waited for, so records of neighbouring rounds may mix and position says
    // nothing. The first argument tells them apart: "spd-say" for a probe, "-C" for a cancel, "-r"
    // for a speech.
    if (record["args"][0] != "-r") continue;
    ++speaks;
    EXPECT_NE(record["ppid"].get<int>(), ::getpid());
  }
  EXPECT_EQ(speaks, 20);
}

}  // namespace
}  // namespace quillet
