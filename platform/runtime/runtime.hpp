// The asynchronous run time: a small worker pool that runs command tasks, and a separate pool
// for blocking jobs. A task that awaits a blocking job is suspended, not parked on a worker: the
// worker goes on with other tasks, and the task resumes on a worker when the job has ended.
#pragma once

#include <coroutine>
#include <cstddef>
#include <exception>
#include <expected>
#include <memory>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/runtime/task.hpp"
#include "platform/runtime/thread_pool.hpp"

namespace quillet::runtime {

// A blocking job that could not be run (the run time is shutting down) or that ended by
// throwing; the awaiting task learns only that the job could not be joined.
struct BlockingJobFailed {};

class Runtime {
 public:
  // Starts both pools. A run time whose threads cannot all be started runs nothing: started()
  // gives the OS error, and spawn refuses every task.
  Runtime(std::size_t worker_threads, std::size_t blocking_threads);
  // Shuts down as below. A task's frame may hold the last reference to the run time's owner, so
  // this may run on one of the run time's own threads; that thread is then left to end by itself.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Whether every thread of both pools started; otherwise the OS error of the one that did not.
  std::expected<void, std::error_code> started() const;

  // Starts `task` on a worker thread and keeps no handle to it; the task's frame frees itself
  // when it ends. False, with the task destroyed unrun, once the run time is shutting down.
  bool spawn(Task<void> task);

  // `co_await runtime.blocking(job)` runs `job` on the blocking pool and gives
  // std::expected<R, BlockingJobFailed>, R being what `job` returns. `job` is moved from.
  //
  // The job must be a named object: g++ 12 builds a lambda temporary inside a co_await operand
  // bytewise, which corrupts an init-capture that points into itself (a short std::string), so
  // `co_await runtime.blocking([s = text] {...})` would free a bad pointer. Write
  // `auto job = [s = text] {...}; co_await runtime.blocking(job);` instead.
  template <class Job>
  auto blocking(Job& job);
  template <class Job>
  auto blocking(Job&& job) = delete;

  // Refuses new tasks, lets the queued ones run, then finishes the blocking jobs. A task that
  // awaited a job when the workers stopped resumes on the blocking thread that ran its job; a job
  // asked for after that fails at once, so every task reaches its end. Call it from neither
  // pool, and only once nothing a task may wait for (the event loop) depends on the caller.
  void shutdown();

 private:
  template <class Job>
  class BlockingAwaiter;

  // Resumes `task` on a worker, or here when the workers have stopped.
  void resume_on_worker(std::coroutine_handle<> task);

  ThreadPool workers_;
  ThreadPool blocking_;
};

template <class Job>
class Runtime::BlockingAwaiter {
 public:
  using Value = std::invoke_result_t<Job&>;

  template <class J>
  BlockingAwaiter(Runtime& runtime, J&& job)
      : runtime_(&runtime), state_(std::make_unique<State>(std::forward<J>(job))) {}

  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> task) {
    // Nothing here may touch the awaiter after resume_on_worker: the task's frame, which holds
    // it, may be gone by then.
    return runtime_->blocking_.post([runtime = runtime_, state = state_.get(), task] {
      try {
        if constexpr (std::is_void_v<Value>) {
          state->job();
          state->result.emplace();
        } else {
          state->result.emplace(state->job());
        }
      } catch (...) {
        state->result.emplace(std::unexpected(BlockingJobFailed{}));
      }
      runtime->resume_on_worker(task);
    });
  }
  std::expected<Value, BlockingJobFailed> await_resume() {
    if (!state_->result) return std::unexpected(BlockingJobFailed{});
    return std::move(*state_->result);
  }

 private:
  // On the heap: the awaiter is a temporary of the co_await operand, which g++ 12 may relocate
  // bytewise; a pointer to the state survives that.
  struct State {
    template <class J>
    explicit State(J&& j) : job(std::forward<J>(j)) {}
    Job job;
    std::optional<std::expected<Value, BlockingJobFailed>> result;
  };
  Runtime* runtime_;
  std::unique_ptr<State> state_;
};

template <class Job>
auto Runtime::blocking(Job& job) {
  return BlockingAwaiter<std::remove_const_t<Job>>(*this, std::move(job));
}

}  // namespace quillet::runtime
