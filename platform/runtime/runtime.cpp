#include "platform/runtime/runtime.hpp"

namespace quillet::runtime {
namespace {

// The detached frame that owns a spawned task: it starts on a worker and frees itself at the end.
struct Detached {
  struct promise_type {
    Detached get_return_object() {
      return {std::coroutine_handle<promise_type>::from_promise(*this)};
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
  std::coroutine_handle<promise_type> handle;
};

Detached run_detached(Task<void> task) { co_await std::move(task); }

}  // namespace

Runtime::Runtime(std::size_t worker_threads, std::size_t blocking_threads)
    : workers_(worker_threads), blocking_(blocking_threads) {
  if (!started()) shutdown();
}

std::expected<void, std::error_code> Runtime::started() const {
  if (auto workers = workers_.started(); !workers) return workers;
  return blocking_.started();
}

Runtime::~Runtime() {
  // Workers first, as in shutdown: a task they still run may queue a blocking job. On a worker of
  // its own, shutdown would leave the other workers running past the blocking pool's end.
  workers_.finish();
  blocking_.finish();
}

bool Runtime::spawn(Task<void> task) {
  auto frame = run_detached(std::move(task)).handle;
  if (workers_.post([frame] { frame.resume(); })) return true;
  frame.destroy();
  return false;
}

void Runtime::resume_on_worker(std::coroutine_handle<> task) {
  if (!workers_.post([task] { task.resume(); })) task.resume();
}

void Runtime::shutdown() {
  workers_.shutdown();
  blocking_.shutdown();
}

}  // namespace quillet::runtime
