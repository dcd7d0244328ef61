// The updater's commands on real files in a private TMPDIR, with stand-ins for the programs an
// install starts and a recording fake of the page events and the exit request.
#include "src/commands/updater.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/bridge/page_events.hpp"
#include "src/dispatch/dispatcher.hpp"
#include "src/update_slot.hpp"
#include "tests/unit/dispatch/fakes.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::CallSetup;
using testing::make_call;
using testing::ReplyRecord;
using testing::text_of;

// Keeps each emitted event as one line of text for later comparison. The lock lets an event be
// recorded on one thread while the test takes the list on another.
class RecordingEvents : public PageEvents {
 public:
  std::expected<std::uint64_t, std::string> listen(std::string_view, std::string,
                                                   std::optional<std::string>) override {
    return 1;
  }
  void unlisten(std::string_view, std::string_view, std::uint64_t) override {}
  std::expected<void, std::string> emit(std::string_view event, std::string_view payload,
                                        std::optional<std::string_view> target) override {
    std::lock_guard lock(mutex);
    // A targeted event gets " to" at its end, so an expected line without it also checks that the
    // event was not aimed at a single window.
    sent.push_back(std::string(event) + " " + std::string(payload) + (target ? " to" : ""));
    return {};
  }
  // Empties the list while returning it, so the next check sees only what was emitted since.
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return std::exchange(sent, {});
  }

 private:
  std::mutex mutex;
  std::vector<std::string> sent;
};

// Gives the commands an application with a real run time and a real update slot, but turns the
// exit request into a record, so the test process survives an install.
class UpdaterApp : public AppHandle {
 public:
  runtime::Runtime& runtime() override { return runtime_; }
  PageEvents* page_events() override { return &events; }
  UpdateSlot* update_slot() override { return &slot; }
  bool request_exit(int code) override {
    exit_code = code;
    // Stored before the counter goes up. The test reads this plain value only after it has seen
    // the counter change, which is what makes the read from another thread well defined.
    exit_at = std::chrono::steady_clock::now();
    exits.fetch_add(1);
    return true;
  }

  RecordingEvents events;
  UpdateSlot slot;
  std::atomic<int> exits{0};
  // -1 stands for no request yet, so an exit with code 0 can be told from none.
  std::atomic<int> exit_code{-1};
  std::chrono::steady_clock::time_point exit_at;

 private:
  // Declared last and so destroyed first, while the events, the slot and the counters that its
  // tasks may use still exist.
  runtime::Runtime runtime_{1, 1};
};

// An encoder independent of the code under test. Three bytes form a 24-bit number that is cut into
// four 6-bit indexes: "ABC" is 0x414243, which gives 16, 20, 9, 3 and so "QUJD".
std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte such as 0xFF would otherwise widen to a
    // negative number and fill the bits of its neighbours.
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) text += kAlphabet[(v >> shift) & 63];
  }
  // One byte left over gives two characters and two signs of padding ("A" becomes "QQ=="), two
  // bytes give three and one ("AB" becomes "QUI="). The missing low bits are zero.
  if (bytes.size() - i == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    text += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8;
    text += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return text;
}

// Binary mode and a plain copy of the buffer keep every byte. A file that cannot be opened reads
// as empty.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of its statement, so the script is complete before it
// becomes executable. PATH holds only the test's own folder, so a body can use shell built-ins
// such as printf and exit but no other program by bare name.
void write_script(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all);
}

TEST(SanitizeInstallerName, KeepsTheSafeBytesOfTheLastPart) {
  // Exactly 128 bytes, 124 and the extension. It is accepted as it stands, and one byte more is
  // refused instead of being cut.
  const std::string k128 = std::string(124, 'a') + ".deb";
  const struct {
    std::string name;
    std::string expected;  // "!" and the error text for a refusal
  } cases[] = {
      {"downloads/new/Setup 2 (1).EXE", "Setup21.EXE"},
      {"C:\\Users\\x\\setup.msi", "setup.msi"},
      {"Quillet-1.2_x86.AppImage", "Quillet-1.2_x86.AppImage"},
      {"../../.bashrc.deb", "bashrc.deb"},
      {"..kelbo..deb..", "kelbo..deb"},
      {"\xd9\x83\xd9\x88 setup.exe", "setup.exe"},
      {"tool.zip", "!unsupported installer kind"},
      {"setup.exe.zip", "!unsupported installer kind"},
      {"...", "!bad installer name"},
      {"setup.exe/", "!bad installer name"},
      {"", "!bad installer name"},
      {k128, k128},
      {"a" + k128, "!bad installer name"},
      {"exe", "!unsupported installer kind"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = sanitize_installer_name(c.name);
    // Folds value and error into one string so that a single comparison covers both outcomes; no
    // accepted name contains "!".
    EXPECT_EQ(got ? *got : "!" + got.error(), c.expected);
  }
}

TEST(DecodeBase64Chunk, FollowsItsGrammar) {
  const struct {
    std::string text;
    std::string expected;  // "!" for "bad base64"
  } cases[] = {
      {"", ""},
      {"QUJD", "ABC"},
      {"Q U\nJ\tD\r", "ABC"},
      {"QQ", "A"},
      {"QQ==", "A"},
      {"Q", ""},
      {"QUI", "AB"},
      {"QR", "A"},  // spare low bits may hold anything
      {"QUJD=!!not base64", "ABC"},
      {"=QUJD", ""},
      {"QU!D", "!"},
      {"QUJDQU!DQUJD", "!"},  // a bad character in a later group of a long run
      {"QUJDQQ==QUJD", "ABCA"},
      {"QUJD-_", "!"},
      {"QU\vJD", "!"},  // only the four kinds of white space are skipped
      {"QUJD\xc3\xa9", "!"},
      {"+/+/", "\xfb\xff\xbf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = decode_base64_chunk(c.text);
    EXPECT_EQ(got ? *got : "!", c.expected);
  }
}

TEST(DecodeBase64Chunk, WhiteSpaceAnywhereDecodesLikeNone) {
  // The decoder takes whole groups at once between group boundaries and single characters
  // elsewhere; white space at every offset crosses between the two.
  std::mt19937 random(7);
  // The lengths go through all three remainders of a division by three, so texts with no, one and
  // two signs of padding occur. The generator has a fixed seed, so a failure repeats.
  for (std::size_t length = 0; length < 200; ++length) {
    std::string bytes(length, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    std::string text = base64(bytes);
    // An empty text is left alone, since the offset is taken modulo its size. White space may also
    // land between two signs of padding.
    for (int k = 0; k < 3 && !text.empty(); ++k) {
      text.insert(random() % text.size(), 1, " \t\r\n"[random() % 4]);
    }
    SCOPED_TRACE(text);
    const auto got = decode_base64_chunk(text);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, bytes);
  }
}

TEST(UpdateProgress, PercentRoundsHalvesAwayAndKeepsItsKeyOrder) {
  // 1 of 8 is 12.5 and becomes 13; 1 of 200 is exactly 0.5 and becomes 1, while 1 of 201 falls
  // just short and becomes 0. More than the total stays at 100, and an unknown total, given as 0,
  // yields -1. The largest values would overflow a 64-bit multiplication by 100.
  const struct {
    std::uint64_t received, total;
    std::int32_t percent;
  } cases[] = {{1, 8, 13}, {8, 8, 100}, {10, 8, 100}, {0, 8, 0}, {5, 0, -1},
               {1, 200, 1}, {1, 201, 0}, {~0ull, ~0ull, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.received) + "/" + std::to_string(c.total));
    EXPECT_EQ(update_percent(c.received, c.total), c.percent);
  }
  // Compared as text because the order of the keys is part of what is checked; a comparison of
  // parsed objects would not notice it.
  EXPECT_EQ(update_progress_json({.received = 1, .total = 8, .percent = 13}),
            R"({"received":1,"total":8,"percent":13})");
}

TEST(UpdateSlotLock, AHolderThatFailsPoisonsTheSlot) {
  UpdateSlot slot;
  EXPECT_TRUE(slot.with_lock([](auto& download) { download.emplace(); }));
  // The exception still reaches the caller, but it marks the slot. The next with_lock then reports
  // failure, since the holder may have left the download half changed.
  EXPECT_THROW(slot.with_lock([](auto&) -> int { throw std::runtime_error("holder failed"); }),
               std::runtime_error);
  EXPECT_FALSE(slot.with_lock([](auto&) {}));
}

// Gives each test its own temporary folder, its own program folder as the whole of PATH, and a
// fresh application with an empty slot. An installer started by bare name can therefore only be a
// script that the test itself wrote.
class Updater : public ::testing::Test {
 protected:
  void SetUp() override {
    // Asked for before TMPDIR is changed, so the test's folder lies in the usual place and the
    // updater's temporary folder lies inside it.
    std::string pattern = (fs::temp_directory_path() / "updater-test-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    tmp_ = dir_ / "tmp";
    fs::create_directory(tmp_);
    bin_ = dir_ / "bin";
    fs::create_directory(bin_);
    saved_path_ = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("TMPDIR", tmp_.c_str(), 1);
    ::setenv("PATH", bin_.c_str(), 1);
    // Only named here and not created: the updater has to make it, and one test checks that
    // refused input leaves it missing.
    folder_ = tmp_ / "kelbo-update";
  }
  void TearDown() override {
    ::unsetenv("TMPDIR");
    ::setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(dir_);
  }

  // Dispatches one command on app_ and returns its reply as text. Since app_ stays the same
  // between calls, a begin, its chunks and the install work on one slot.
  std::string call(std::string name, Json args = Json::object(),
                   std::string page = testing::kPanelPage, std::string label = "main") {
    auto record = std::make_shared<ReplyRecord>();
    CommandCall c = make_call(CallSetup{.name = std::move(name),
                                        .args = std::move(args),
                                        .caller = std::make_shared<testing::FakeWebView>(label),
                                        .app = app_},
                              record);
    // Set after make_call, so that the page given by the test decides who is asking.
    c.caller_document_url = page;
    EXPECT_TRUE(dispatch_native_command(std::move(c)));
    auto replies = record->replies();
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? "" : text_of(replies[0]);
  }
  // Without a total the argument is sent as JSON null, which the command takes as unknown.
  std::string begin(std::string name, Json total = nullptr) {
    return call("kelbo_update_begin", {{"filename", std::move(name)}, {"total", std::move(total)}});
  }
  std::string chunk(std::string_view bytes) {
    return call("kelbo_update_chunk", {{"data", base64(bytes)}});
  }
  // The reply carries the path as a JSON string, so the expected text is quoted and escaped the
  // same way.
  std::string ok_path(const std::string& name) { return "ok " + Json((folder_ / name).string()).dump(); }
  std::string waited(const fs::path& path) {
    for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(10ms)) {
      // The shell creates the file for its redirection before printf writes to it, so existing is
      // not enough and an empty file is polled again. After ten seconds the text returned matches
      // no expectation.
      if (fs::exists(path) && fs::file_size(path) > 0) return read_file(path);
    }
    return "(nothing)";
  }

  std::shared_ptr<UpdaterApp> app_ = std::make_shared<UpdaterApp>();
  fs::path dir_, tmp_, bin_, folder_;
  std::string saved_path_;
};

TEST_F(Updater, StreamsAFileAndReportsProgressInOrder) {
  EXPECT_EQ(begin("dl/Setup 2 (1).EXE", 8), ok_path("Setup21.EXE"));
  EXPECT_EQ(chunk("A"), "ok 1");
  EXPECT_EQ(call("kelbo_update_chunk", {{"data", ""}}), "ok 1");  // still opens and reports
  // White space inside the chunk is skipped: "QkNERUZH" decodes to the six bytes "BCDEFG", which
  // brings the count from 1 to 7. 7 of 8 is 87.5 and is reported as 88.
  EXPECT_EQ(call("kelbo_update_chunk", {{"data", "QkN\nERUZH"}}), "ok 7");
  // Going beyond the announced total is not refused while streaming; the percentage just stays at
  // 100.
  EXPECT_EQ(chunk("HIJ"), "ok 10");
  EXPECT_EQ(read_file(folder_ / "Setup21.EXE"), "ABCDEFGHIJ");
  // Four events for four chunks: the empty one repeats the previous figures, and the begin reports
  // nothing.
  EXPECT_EQ(app_->events.taken(),
            (std::vector<std::string>{
                R"(kelbo://update-progress {"received":1,"total":8,"percent":13})",
                R"(kelbo://update-progress {"received":1,"total":8,"percent":13})",
                R"(kelbo://update-progress {"received":7,"total":8,"percent":88})",
                R"(kelbo://update-progress {"received":10,"total":8,"percent":100})",
            }));
  // A second begin starts over.
  EXPECT_EQ(begin("Setup21.EXE"), ok_path("Setup21.EXE"));
  // The ten bytes of the earlier download are gone at once, not only when the first new chunk
  // arrives.
  EXPECT_EQ(fs::file_size(folder_ / "Setup21.EXE"), 0u);
  EXPECT_EQ(chunk("xy"), "ok 2");
  EXPECT_EQ(app_->events.taken().back(),
            R"(kelbo://update-progress {"received":2,"total":0,"percent":-1})");
}

TEST_F(Updater, RefusesBadInputBeforeTouchingTheSlot) {
  const struct {
    std::string command;
    Json args;
    std::string expected;
  } cases[] = {
      {"kelbo_update_chunk", {{"data", "QU!D"}}, "error bad base64"},
      {"kelbo_update_chunk", {{"data", "QUJD"}}, "error no download in progress"},
      {"kelbo_update_install", Json::object(), "error no download in progress"},
      {"kelbo_update_begin", {{"filename", 5}},
       "error invalid args `filename` for command `kelbo_update_begin`: invalid type: integer "
       "`5`, expected a string"},
      {"kelbo_update_begin", {{"filename", "a.deb"}, {"total", -1}},
       "error invalid args `total` for command `kelbo_update_begin`: invalid value: integer "
       "`-1`, expected u64"},
      {"kelbo_update_begin", {{"filename", "a.deb"}, {"total", 1.5}},
       "error invalid args `total` for command `kelbo_update_begin`: invalid type: floating "
       "point `1.5`, expected u64"},
      {"kelbo_update_begin", {{"filename", "a.deb"}, {"total", 1e30}},
       "error invalid args `total` for command `kelbo_update_begin`: invalid type: floating "
       "point `1e+30`, expected u64"},
      {"kelbo_update_begin", {{"filename", "a.zip"}}, "error unsupported installer kind"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    EXPECT_EQ(call(c.command, c.args), c.expected);
  }
  // A refused begin creates neither the folder nor an event.
  EXPECT_FALSE(fs::exists(folder_));
  EXPECT_TRUE(app_->events.taken().empty());
}

TEST_F(Updater, OnlyTheOwnPageMayUpdate) {
  // A download is started first, so that the last check can show that the refused callers did not
  // disturb it.
  ASSERT_EQ(begin("a.deb"), ok_path("a.deb"));
  // Each caller fails for one reason: another host, another window, or a page served by the
  // application itself instead of the site.
  const struct {
    std::string page, label;
  } callers[] = {{"https://other.kelbo.example/app", "main"},
                 {testing::kPanelPage, "kelbo-battle-1"},
                 {"app://localhost/index.html", "main"}};
  for (const auto& caller : callers) {
    SCOPED_TRACE(caller.page + " in " + caller.label);
    for (const char* command : {"kelbo_update_begin", "kelbo_update_chunk", "kelbo_update_install"}) {
      // "!!" is not base64, yet the reply is about the page, so the caller is checked before the
      // data.
      EXPECT_EQ(call(command, {{"filename", "b.deb"}, {"data", "!!"}}, caller.page, caller.label),
                "error update: not the application's own page");
    }
  }
  EXPECT_FALSE(fs::exists(folder_ / "b.deb"));
  // The count starts from zero, so no refused chunk was added and no refused begin replaced the
  // download.
  EXPECT_EQ(chunk("1"), "ok 1");
}

TEST_F(Updater, InstallChecksTheFileAgainstReceivedThenTheTotal) {
  const struct {
    const char* what;
    std::uint64_t total;
    std::string sent;
    // Changes the file outside the updater between the last chunk and the install; null leaves it
    // alone.
    std::function<void(const fs::path&)> behind_the_back;
    std::string expected;
  } cases[] = {
      {"before any chunk", 0, "", nullptr, "error incomplete download"},
      {"shortened", 4, "abcd", [](const fs::path& p) { fs::resize_file(p, 2); },
       "error incomplete download"},
      {"deleted", 4, "abcd", [](const fs::path& p) { fs::remove(p); }, "error incomplete download"},
      {"grown", 4, "abcd", [](const fs::path& p) { std::ofstream(p, std::ios::app) << "e"; },
       "error incomplete download"},
      {"short of the total", 100, std::string(90, 'x'), nullptr, "error size mismatch"},
      {"shortened and short of the total", 100, std::string(90, 'x'),
       [](const fs::path& p) { fs::resize_file(p, 10); }, "error incomplete download"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row begins again on the same application, which works because a refused install does
    // not close the slot.
    ASSERT_EQ(begin("x.deb", c.total), ok_path("x.deb"));
    if (!c.sent.empty()) {
      ASSERT_EQ(chunk(c.sent), "ok " + std::to_string(c.sent.size()));
    }
    if (c.behind_the_back) c.behind_the_back(folder_ / "x.deb");
    EXPECT_EQ(call("kelbo_update_install"), c.expected);
  }
  EXPECT_EQ(app_->exits.load(), 0);
}

TEST_F(Updater, StartsEachInstallerKindAsItsOwnProgram) {
  // xdg-open and an AppImage record how they were started; there is no cmd.
  write_script(bin_ / "xdg-open", "printf '%s|' \"$0\" \"$@\" > \"" + (dir_ / "xdg").string() + "\"");
  // This script is the download itself: it is sent as the chunk and later run as the AppImage. It
  // records its own path and its number of arguments.
  const std::string appimage_script =
      "#!/bin/sh\nprintf '%s|%s|' \"$0\" \"$#\" > \"" + (dir_ / "appimage").string() + "\"\n";

  // An .msi is started through cmd, which PATH does not hold. The failed start is reported and
  // leaves the slot open, as the begin for the next file shows.
  ASSERT_EQ(begin("setup.msi"), ok_path("setup.msi"));
  ASSERT_EQ(chunk("MZ"), "ok 2");
  EXPECT_EQ(call("kelbo_update_install"),
            "error Failed to start installer: No such file or directory (os error 2)");

  ASSERT_EQ(begin("quillet.deb"), ok_path("quillet.deb"));
  ASSERT_EQ(chunk("!<arch>"), "ok 7");
  EXPECT_EQ(call("kelbo_update_install"), ok_path("quillet.deb"));
  // The format is repeated for each argument, so the record shows the program and then exactly one
  // argument, the path of the file.
  EXPECT_EQ(waited(dir_ / "xdg"), (bin_ / "xdg-open").string() + "|" + (folder_ / "quillet.deb").string() + "|");

  // Started once: the next install answers the same path, begin and chunk are refused.
  fs::remove(dir_ / "xdg");
  EXPECT_EQ(call("kelbo_update_install"), ok_path("quillet.deb"));
  EXPECT_EQ(begin("quillet.deb"), "error update: install in progress");
  EXPECT_EQ(chunk("more"), "error update: install in progress");
  // Gives a mistaken second start the time to leave its record; without the pause its absence
  // would prove nothing.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(fs::exists(dir_ / "xdg"));
  EXPECT_EQ(fs::file_size(folder_ / "quillet.deb"), 7u);

  // The first application's slot stays closed after its install, so the next kind needs a new one.
  // The folders are shared.
  auto other = std::make_shared<UpdaterApp>();
  app_ = other;
  ASSERT_EQ(begin("Quillet.AppImage"), ok_path("Quillet.AppImage"));
  ASSERT_EQ(chunk(appimage_script), "ok " + std::to_string(appimage_script.size()));
  // While downloading, the file cannot be executed. The install adds the execute bit just for this
  // kind, which is run directly.
  EXPECT_EQ(fs::status(folder_ / "Quillet.AppImage").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(call("kelbo_update_install"), ok_path("Quillet.AppImage"));
  EXPECT_EQ(waited(dir_ / "appimage"), (folder_ / "Quillet.AppImage").string() + "|0|");
  EXPECT_EQ(fs::status(folder_ / "Quillet.AppImage").permissions(), fs::perms::owner_all);
}

TEST_F(Updater, EndsTheApplicationAboutNineHundredMillisecondsAfterTheReply) {
  write_script(bin_ / "xdg-open", "exit 0");
  ASSERT_EQ(begin("q.deb"), ok_path("q.deb"));
  ASSERT_EQ(chunk("deb"), "ok 3");
  EXPECT_EQ(call("kelbo_update_install"), ok_path("q.deb"));
  // Taken after the reply has arrived, so the measured time can be a little shorter than the real
  // delay. That is why the lower bound is 850 and not 900.
  const auto replied = std::chrono::steady_clock::now();
  for (auto until = replied + 5s; app_->exits.load() == 0 && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(5ms);
  }
  // Checked before the code and the time are read, since both are meaningful only once the request
  // was made.
  ASSERT_EQ(app_->exits.load(), 1);
  EXPECT_EQ(app_->exit_code.load(), 0);
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(app_->exit_at - replied);
  EXPECT_GE(after.count(), 850);
  EXPECT_LE(after.count(), 1500);
}

TEST_F(Updater, KeepsTheDownloadFolderPrivateAndFollowsNoLink) {
  ASSERT_EQ(begin("a.deb"), ok_path("a.deb"));
  EXPECT_EQ(fs::status(folder_).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder_ / "a.deb").permissions(), fs::perms::owner_read | fs::perms::owner_write);

  // A planted link in the folder: neither followed nor written through.
  const fs::path victim = dir_ / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, folder_ / "b.deb");
  // The open refuses a link as the last part of the path, which the system reports as ELOOP,
  // instead of truncating the file behind it.
  EXPECT_EQ(begin("b.deb"), "error Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_file(victim), "keep");

  // A folder open to others, or a link in place of the folder, is not used.
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(begin("c.deb"), "error update: the download folder " + folder_.string() +
                                " is not a private folder of this user");
  // A chunk checks the folder again, so a change made after the begin is noticed as well.
  EXPECT_EQ(chunk("x"), "error update: the download folder " + folder_.string() +
                            " is not a private folder of this user");
  fs::remove_all(folder_);
  fs::create_directory(dir_ / "elsewhere");
  // Made private on purpose, so that being a link is the only thing wrong with it.
  fs::permissions(dir_ / "elsewhere", fs::perms::owner_all);
  fs::create_directory_symlink(dir_ / "elsewhere", folder_);
  EXPECT_EQ(begin("c.deb"), "error Not a directory (os error 20)");
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

TEST_F(Updater, AFailedWriteLeavesTheFileAtReceived) {
  ASSERT_EQ(begin("a.deb"), ok_path("a.deb"));
  ASSERT_EQ(chunk("0123"), "ok 4");
  // The file may not grow past 10 bytes: the next 16 are written in part, then refused.
  struct rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write fails
  // with an error that the updater can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, since an unprivileged process could not raise the hard one
  // again.
  small.rlim_cur = 10;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The limit holds for the whole process, so the reply is kept and checked only after it is
  // lifted; a log written by the test framework could be hit as well.
  const std::string failed = chunk("456789abcdefghij");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(failed, "error File too large (os error 27)");
  // 6 of the 16 bytes fitted below the limit. They are cut off again, so the size matches the
  // received count of 4 and the repeated chunk ends at 20.
  EXPECT_EQ(read_file(folder_ / "a.deb"), "0123");
  // Sent again, the chunk lands where it belongs.
  EXPECT_EQ(chunk("456789abcdefghij"), "ok 20");
  EXPECT_EQ(read_file(folder_ / "a.deb"), "0123456789abcdefghij");
}

TEST_F(Updater, AnswersPathsThatAreNotUnicodeWithReplacementCharacters) {
  // The byte 0xFF cannot occur in UTF-8, though Linux allows it in a file name.
  const fs::path odd = dir_ / "t\xff" "mp";
  fs::create_directory(odd);
  ::setenv("TMPDIR", odd.c_str(), 1);
  // The reply has to be valid JSON text, so the byte is shown as U+FFFD, the three bytes EF BF BD.
  EXPECT_EQ(begin("a.deb"), "ok " + Json((dir_ / "t\xef\xbf\xbdmp/kelbo-update/a.deb").string()).dump());
}

}  // namespace
}  // namespace quillet
