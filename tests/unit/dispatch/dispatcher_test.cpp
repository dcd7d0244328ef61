/*
 * Exercises the path from a command name to its answer: lookup in the native command table,
 * dispatch of synchronous bodies on the calling thread, and asynchronous bodies that finish on a
 * run time's thread. Replies go into a shared record that outlives the call, so a test can check
 * their number, text and thread after the call is gone. Asynchronous tests pass their own command
 * entry to the runner directly, bypassing the lookup.
 */
#include "src/dispatch/dispatcher.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "platform/runtime/runtime.hpp"
#include "src/dispatch/arguments.hpp"
#include "src/dispatch/command_table.hpp"
#include "tests/unit/dispatch/fakes.hpp"

namespace quillet {
namespace {

using testing::CallSetup;
using testing::make_call;
using testing::ReplyRecord;
using testing::text_of;

TEST(FindNativeCommand, MatchesWholeNamesByteForByte) {
  for (const NativeCommand& command : native_commands()) {
    SCOPED_TRACE(command.name);
    // Comparing addresses shows that the table's own entry is returned. It also catches duplicate
    // names, since a lookup that yields one entry per name would miss the other.
    EXPECT_EQ(find_native_command(command.name), &command);
    // The two null tests must differ, so exactly one of the bodies is set.
    EXPECT_NE(command.sync == nullptr, command.async == nullptr) << "one body, sync or async";
  }
  // Same lengths as table names, other bytes; other lengths; case and blanks.
  for (std::string_view name :
       {"", "kelbo_gate_opem", "kelbo_app_readz", "KELBO_APP_READY", "Kelbo_gate_show",
        "kelbo_app_ready ", " kelbo_app_ready", "kelbo_app_read", "kelbo_open_app_windo",
        "kelbo_open_app_window_", "tavi_devtools", "TTS_STOP", "tts_stop ", "tts_stopp"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(find_native_command(name), nullptr);
  }
  EXPECT_EQ(find_native_command(std::string(200, 'k')), nullptr);
  // The explicit length of 16 keeps the zero byte in the view. Without it the view would end after
  // the 15 characters of `kelbo_app_ready` and match.
  EXPECT_EQ(find_native_command(std::string_view("kelbo_app_ready\0", 16)), nullptr);
}

TEST(DispatchNativeCommand, AnUnknownNameIsLeftUnansweredAndUntouched) {
  auto record = std::make_shared<ReplyRecord>();
  CommandCall call = make_call(CallSetup{.name = "tavi_devtools"}, record);
  // std::move is only a cast, so the call can still be inspected afterwards. The dispatcher must
  // take nothing out of it before it knows the name.
  EXPECT_FALSE(dispatch_native_command(std::move(call)));
  // Still whole, so that the caller can answer it itself.
  EXPECT_EQ(call.name, "tavi_devtools");
  ASSERT_NE(call.reply, nullptr);
  ASSERT_NE(call.caller, nullptr);
  EXPECT_TRUE(record->replies().empty());
}

TEST(DispatchNativeCommand, ASyncCommandIsAnsweredOnceBeforeItReturns) {
  for (const char* name : {"kelbo_app_ready", "kelbo_gate_open", "kelbo_open_app_window"}) {
    SCOPED_TRACE(name);
    auto record = std::make_shared<ReplyRecord>();
    // Foreign page: every one of them answers at once with an error.
    auto view = std::make_shared<testing::FakeWebView>("main");
    EXPECT_TRUE(dispatch_native_command(make_call(CallSetup{.name = name,
                                                            .args = {{"url", "nope"}},
                                                            .caller = view,
                                                            .document = "https://elsewhere.example/"},
                                                  record)));
    // The record is read without waiting: the reply has to be there when dispatch returns, and on
    // this same thread.
    ASSERT_EQ(record->replies().size(), 1u);
    EXPECT_EQ(record->threads().front(), std::this_thread::get_id());
  }
}

// The application owns its run time, so releasing the last handle to it also destroys the run
// time, on whichever thread that happens.
template <std::size_t kWorkers = 2, std::size_t kBlocking = 2>
class TestApp : public AppHandle {
 public:
  runtime::Runtime& runtime() override { return runtime_; }

 private:
  runtime::Runtime runtime_{kWorkers, kBlocking};
};

// The call is taken by reference and used across a suspension, so whoever starts this coroutine
// must keep the call alive until it ends.
runtime::Task<Reply> echo_after_blocking_job(CommandCall& call) {
  auto text = read_argument<std::string>(call, "text");
  if (!text) co_return std::unexpected(text.error());
  // The job owns a copy of the text, so it does not depend on the coroutine's frame while it runs
  // on another thread.
  auto job = [t = *text] { return t + "!"; };
  // The coroutine suspends here until the blocking job is done; a result without a value means the
  // job gave no answer, reported as `worker`.
  auto answer = co_await call.app->runtime().blocking(job);
  if (!answer) co_return std::unexpected("worker");
  co_return Json(*answer);
}

TEST(RunNativeCommand, AnAsyncCommandAnswersOnceFromTheRunTime) {
  // The null in the middle is the synchronous body, which marks this entry as asynchronous.
  const NativeCommand echo{"test_echo", nullptr, echo_after_blocking_job};
  auto app = std::make_shared<TestApp<>>();
  struct Expect {
    Json args;
    std::string reply;
  };
  const Expect cases[] = {
      {{{"text", "hi"}}, "ok \"hi!\""},
      {Json::object(),
       "error invalid args `text` for command `test_echo`: command test_echo missing required key "
       "text"},
  };
  for (const Expect& c : cases) {
    SCOPED_TRACE(c.reply);
    auto record = std::make_shared<ReplyRecord>();
    run_native_command(
        echo, make_call(CallSetup{.name = "test_echo", .args = c.args, .app = app}, record));
    // Unlike the synchronous case, the reply may arrive after the runner returns, so the test
    // waits for it with a time limit.
    auto replies = record->wait_for(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(text_of(replies[0]), c.reply);
    EXPECT_NE(record->threads()[0], std::this_thread::get_id());
    // Nothing further arrives.
    EXPECT_EQ(record->wait_for(2, std::chrono::milliseconds(50)).size(), 1u);
  }
}

// Each call's application handle is dropped as soon as the call is answered, so the task's own
// frame often holds the last reference to the run time when it ends on a worker.
TEST(RunNativeCommand, AnApplicationDroppedAfterItsReplyEndsCleanly) {
  const NativeCommand echo{"test_echo", nullptr, echo_after_blocking_job};
  constexpr int kCalls = 20000;
  int answered = 0;
  for (int i = 0; i < kCalls; ++i) {
    // A fresh record for each round keeps a late or doubled reply of one call from being counted
    // for another.
    auto record = std::make_shared<ReplyRecord>();
    // The smallest run time: what is tested is its end, and each call starts a new one.
    auto app = std::make_shared<TestApp<1, 1>>();
    run_native_command(
        echo,
        make_call(CallSetup{.name = "test_echo", .args = {{"text", "hi"}}, .app = app}, record));
    // Dropping the test's handle before waiting leaves the call's own handle as the one that keeps
    // the run time alive.
    app.reset();
    answered += record->wait_for(1).size() == 1 ? 1 : 0;
  }
  EXPECT_EQ(answered, kCalls);
}

TEST(RunNativeCommand, AnAsyncCommandRefusedByAStoppedRunTimeIsStillAnswered) {
  const NativeCommand echo{"test_echo", nullptr, echo_after_blocking_job};
  auto app = std::make_shared<TestApp<>>();
  // Shutdown comes before the call, so the work is refused at the start. The expected text differs
  // from the coroutine's own `worker`, which tells the two failures apart.
  app->runtime().shutdown();
  auto record = std::make_shared<ReplyRecord>();
  run_native_command(
      echo,
      make_call(CallSetup{.name = "test_echo", .args = {{"text", "hi"}}, .app = app}, record));
  auto replies = record->wait_for(1);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(text_of(replies[0]), "error the asynchronous run time is not available");
}

}  // namespace
}  // namespace quillet
