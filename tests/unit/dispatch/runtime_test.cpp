#include "platform/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <system_error>
#include <thread>

#include "tests/unit/os/thread_limit.hpp"

namespace quillet::runtime {
namespace {

using namespace std::chrono_literals;

TEST(Runtime, ATaskAwaitingABlockingJobHoldsNoWorker) {
  Runtime runtime(/*worker_threads=*/1, /*blocking_threads=*/1);
  std::promise<void> release_job;
  std::shared_future<void> job_may_end = release_job.get_future().share();
  std::promise<std::thread::id> other_ran;
  std::promise<int> waiter_result;

  auto waiter = [&]() -> Task<void> {
    auto job = [job_may_end] {
      job_may_end.wait();
      return 42;
    };
    auto value = co_await runtime.blocking(job);
    waiter_result.set_value(value.value_or(-1));
  };
  auto other = [&]() -> Task<void> {
    other_ran.set_value(std::this_thread::get_id());
    co_return;
  };
  ASSERT_TRUE(runtime.spawn(waiter()));
  ASSERT_TRUE(runtime.spawn(other()));
  // The one worker runs the second task while the first one's job is still blocked.
  auto ran = other_ran.get_future();
  ASSERT_EQ(ran.wait_for(5s), std::future_status::ready);
  release_job.set_value();
  auto result = waiter_result.get_future();
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(result.get(), 42);
}

TEST(Runtime, TasksChainThroughAwaitedSubtasksAndVoidJobs) {
  Runtime runtime(2, 2);
  std::promise<std::string> done;
  std::atomic<int> side_effect = 0;
  auto inner = [&](int n) -> Task<int> {
    auto job = [&side_effect, n] { side_effect += n; };
    auto r = co_await runtime.blocking(job);
    co_return r.has_value() ? n * 2 : -1;
  };
  auto outer = [&]() -> Task<void> {
    int a = co_await inner(1);
    int b = co_await inner(20);
    done.set_value(std::to_string(a + b));
  };
  ASSERT_TRUE(runtime.spawn(outer()));
  auto f = done.get_future();
  ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(f.get(), "42");
  EXPECT_EQ(side_effect.load(), 21);
}

// A job that owns a short string: the case that a lambda temporary in the co_await operand
// would corrupt, so the job is named first.
TEST(Runtime, AJobOwningItsDataRunsIntact) {
  Runtime runtime(1, 1);
  std::promise<std::string> done;
  auto task = [&](std::string text) -> Task<void> {
    auto job = [t = text] { return t + "!"; };
    auto r = co_await runtime.blocking(job);
    done.set_value(r.value_or("failed"));
  };
  ASSERT_TRUE(runtime.spawn(task("hi")));
  auto f = done.get_future();
  ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(f.get(), "hi!");
}

TEST(Runtime, AThrowingJobIsAFailedJoin) {
  Runtime runtime(1, 1);
  std::promise<bool> failed;
  auto task = [&]() -> Task<void> {
    auto job = []() -> int { throw std::runtime_error("boom"); };
    auto r = co_await runtime.blocking(job);
    failed.set_value(!r.has_value());
  };
  ASSERT_TRUE(runtime.spawn(task()));
  auto f = failed.get_future();
  ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(f.get());
}

TEST(Runtime, ShutdownLetsEveryTaskReachItsEnd) {
  std::atomic<int> ended = 0;
  std::atomic<int> joined = 0;
  {
    Runtime runtime(1, 1);
    auto task = [&]() -> Task<void> {
      auto slow = [] {
        std::this_thread::sleep_for(20ms);
        return 1;
      };
      auto first = co_await runtime.blocking(slow);
      // Asked for after the run time began shutting down, or not: either way it settles.
      auto quick = [] { return 2; };
      auto second = co_await runtime.blocking(quick);
      joined += first.has_value() + second.has_value();
      ++ended;
    };
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(runtime.spawn(task()));
    runtime.shutdown();
    EXPECT_EQ(ended.load(), 5);
    auto refused = [&]() -> Task<void> {
      ++ended;
      co_return;
    };
    EXPECT_FALSE(runtime.spawn(refused()));
  }
  EXPECT_EQ(ended.load(), 5);
  EXPECT_GE(joined.load(), 5);
}

// A task may hold the last reference to its own run time: the run time then ends on one of its
// own workers, which must not join itself.
TEST(Runtime, MayEndOnItsOwnWorker) {
  auto runtime = std::make_shared<Runtime>(2, 2);
  std::weak_ptr<Runtime> watch = runtime;
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  auto task = [](std::shared_ptr<Runtime> self, std::shared_future<void> open) -> Task<void> {
    auto job = [open] { open.wait(); };
    co_await self->blocking(job);
  };
  ASSERT_TRUE(runtime->spawn(task(runtime, open)));
  runtime.reset();  // the task's frame now holds the only reference
  gate.set_value();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!watch.expired() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(watch.expired());
}

// Threads that cannot be created are a failure the owner can see and act on, not an exception
// out of a constructor, and the threads that did start are stopped and joined.
TEST(Runtime, ThreadsThatCannotStartAreAFailureOfTheRunTime) {
  struct Case {
    int more_threads;
    const char* what;
  };
  for (const Case c : {Case{0, "no worker"}, Case{1, "half the workers"},
                       Case{3, "every worker, half the blocking pool"}}) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Runtime> runtime;
    {
      quillet::testing::ThreadLimit limit(c.more_threads);
      if (!limit.available()) GTEST_SKIP() << "needs root and a pids control group";
      runtime = std::make_unique<Runtime>(2, 2);
    }
    auto started = runtime->started();
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().value(), EAGAIN);
    bool ran = false;
    auto task = [&]() -> Task<void> {
      ran = true;
      co_return;
    };
    EXPECT_FALSE(runtime->spawn(task()));
    runtime.reset();
    EXPECT_FALSE(ran);
  }
  EXPECT_TRUE(Runtime(1, 1).started().has_value());
}

}  // namespace
}  // namespace quillet::runtime
