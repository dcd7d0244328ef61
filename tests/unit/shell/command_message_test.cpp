// What the invoke bridge reads of a relay message, and when it reads nothing: no display needed.
#include "platform/shell/command_message.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/shell/dropped_message_log.hpp"

// While armed, every allocation of at least this many bytes fails, as it would for a page that
// sends more than the memory the shell is allowed. Zero: allocations behave as usual.
std::atomic<std::size_t> g_fail_allocations_from{0};

void* allocate(std::size_t size) {
  const std::size_t limit = g_fail_allocations_from.load(std::memory_order_relaxed);
  if (limit != 0 && size >= limit) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace quillet::shell {
namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";

std::string message(std::string_view command, std::string_view address = "https://h.example/") {
  return kKey + "\n" + std::string(address) + "\n" + std::string(command);
}

std::string fault_name(const std::expected<CommandMessage, MessageFault>& read) {
  if (read) return "read";
  switch (read.error()) {
    case MessageFault::NotOurs:
      return "not ours";
    case MessageFault::Invalid:
      return "invalid";
    case MessageFault::OutOfMemory:
      return "out of memory";
  }
  return "?";
}

TEST(CommandMessage, OnlyTheKeyedRelayFormIsRead) {
  std::string wrong_last = kKey;
  wrong_last.back() = 'e';
  struct Case {
    std::string text;
    const char* outcome;
  };
  const Case cases[] = {
      {"", "not ours"},
      {kKey, "not ours"},
      {kKey + " \n\n{\"cmd\":\"x\"}", "not ours"},
      {wrong_last + "\nhttps://h.example/\n{\"cmd\":\"x\"}", "not ours"},
      {kKey.substr(1) + "\nhttps://h.example/\n{\"cmd\":\"x\"}", "not ours"},
      // The page API's earlier form, with the key inside the JSON, is no message of the relay.
      {"{\"key\":\"" + kKey + "\",\"cmd\":\"x\",\"args\":{}}", "not ours"},
      {std::string(1 << 20, '['), "not ours"},
      {kKey + "\nhttps://h.example/", "invalid"},
      {message(""), "invalid"},
      {message("[\"cmd\"]"), "invalid"},
      {message("{\"cmd\":1}"), "invalid"},
      {message("{\"args\":{}}"), "invalid"},
      {message("{\"cmd\":\"x\",\"bytes\":[1]}"), "invalid"},
      {message("{\"cmd\":\"x\""), "invalid"},
      {message("{\"cmd\":\"x\",\"args\":\"\\ud800\"}"), "invalid"},  // a lone surrogate
      {message("{\"cmd\":\"x\"}"), "read"},
      {message("{\"cmd\":\"x\"}", ""), "read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 120));
    EXPECT_EQ(fault_name(read_command_message(c.text, kKey)), c.outcome);
  }
}

TEST(CommandMessage, GivesTheSendersAddressTheNameAndTheArguments) {
  auto read = read_command_message(
      message(R"({"cmd":"echo","args":{"a":[1,"x\n"]}})", "https://h.example/p?q#f"), kKey);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->document_url, "https://h.example/p?q#f");
  EXPECT_EQ(read->name, "echo");
  EXPECT_EQ(std::get<Json>(read->args), Json::parse(R"({"a":[1,"x\n"]})"));

  read = read_command_message(message(R"({"cmd":"none"})"), kKey);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::get<Json>(read->args), Json::object());

  read = read_command_message(message(R"({"cmd":"b","bytes":"AQACAQ=="})"), kKey);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::get<BytesPayload>(read->args).bytes, (std::vector<std::uint8_t>{1, 0, 2, 1}));
}

// A flood of brackets is refused past the nesting bound without being parsed; brackets inside
// strings are text. The bound is on the whole message, its own object included.
TEST(CommandMessage, NestingAndSizeAreBounded) {
  auto nested = [](std::size_t depth) {
    return R"({"cmd":"x","args":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
           "}";
  };
  EXPECT_TRUE(read_command_message(message(nested(kMaxNesting)), kKey));
  EXPECT_EQ(fault_name(read_command_message(message(nested(kMaxNesting + 1)), kKey)), "invalid");
  const std::string in_strings = R"({"cmd":"x","args":[")" + std::string(5000, '[') + R"(\"[["]})";
  EXPECT_TRUE(read_command_message(message(in_strings), kKey));
  // An escaped backslash before a quote ends the string like any other: what follows counts.
  const std::string after_backslash = R"({"cmd":"x","args":["\\",)" +
                                      std::string(kMaxNesting, '[') +
                                      std::string(kMaxNesting, ']') + "]}";
  EXPECT_EQ(fault_name(read_command_message(message(after_backslash), kKey)), "invalid");
  EXPECT_EQ(fault_name(read_command_message(message(std::string(100 << 20, '[')), kKey)),
            "invalid");

  std::string largest = R"({"cmd":"x","args":")";
  largest.resize(kMaxCommandText - 2, 'a');
  largest += "\"}";
  EXPECT_TRUE(read_command_message(message(largest), kKey));
  largest.insert(largest.size() - 2, "a");
  EXPECT_EQ(fault_name(read_command_message(message(largest), kKey)), "invalid");
}

// Running out of memory while reading a message of ours is an answer for the page, not an
// exception out of the event loop (which would end the shell).
TEST(CommandMessage, RunningOutOfMemoryIsAFaultNotAnException) {
  const std::string big = message(R"({"cmd":"x","args":[")" + std::string(4 << 20, 'a') + "\"]}");
  const std::string small = message(R"({"cmd":"x","args":[1]})");
  g_fail_allocations_from = 1 << 20;
  const auto starved = read_command_message(big, kKey);
  const auto fits = read_command_message(small, kKey);
  g_fail_allocations_from = 0;
  EXPECT_EQ(fault_name(starved), "out of memory");
  EXPECT_EQ(fault_name(fits), "read");
}

TEST(SameOrigin, SchemeHostAndPortWithAHost) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"https://h.example/a", "https://h.example/b?q#f", true},  // history.pushState moves here
      {"https://h.example:443/", "https://H.EXAMPLE/", true},
      {"app://localhost/", "app://localhost/index.html", true},
      {"https://h.example/", "https://g.example/", false},
      {"https://h.example/", "http://h.example/", false},
      {"https://h.example/", "https://h.example:8443/", false},
      {"https://h.example/", "https://sub.h.example/", false},
      {"app://localhost/", "app://LOCALHOST/", false},
      {"about:blank", "about:blank", false},
      {"", "", false},
      {"https://h.example/", "not an address", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(same_origin(c.a, c.b), c.same);
    EXPECT_EQ(same_origin(c.b, c.a), c.same);
  }
}

TEST(DroppedMessageLog, AFewLinesASecondThenACountOfTheRest) {
  using namespace std::chrono_literals;
  DroppedMessageLog log;
  const auto start = DroppedMessageLog::Clock::time_point{} + 100s;
  const std::string line =
      "[kelbo-shell] dropped a command message without this run's invocation key (window `main`)";
  std::vector<std::optional<std::string>> got;
  for (int i = 0; i < 10; ++i) got.push_back(log.line_for("main", start + i * 10ms));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(got[i], i < 3 ? std::optional(line + "\n") : std::nullopt) << i;
  }
  // Within the same second still nothing; the next second's first line counts the eight.
  EXPECT_EQ(log.line_for("main", start + 999ms), std::nullopt);
  EXPECT_EQ(log.line_for("main", start + 1s),
            line + "; 8 more dropped before it were not logged\n");
  EXPECT_EQ(log.line_for("main", start + 1s), line + "\n");
}

TEST(DroppedMessageLog, LabelsCannotForgeALine) {
  EXPECT_EQ(escape_for_log("kelbo-battle-1_x"), "kelbo-battle-1_x");
  EXPECT_EQ(escape_for_log("a\nb\rc\x1b[31m\x7f\\"), "a\\x0ab\\x0dc\\x1b[31m\\x7f\\x5c");
  EXPECT_EQ(escape_for_log(std::string("a\0b", 3)), "a\\x00b");
  EXPECT_EQ(escape_for_log("sm\xc3\xa9"), "sm\xc3\xa9");  // UTF-8 text is left as it is
}

}  // namespace
}  // namespace quillet::shell
