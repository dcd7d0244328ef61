#include "platform/runtime/thread_pool.hpp"

#include <algorithm>

namespace quillet::runtime {

ThreadPool::ThreadPool(std::size_t threads) : queue_(std::make_shared<Queue>()) {
  const std::size_t count = std::max<std::size_t>(threads, 1);
  threads_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    try {
      threads_.emplace_back([queue = queue_] { run(*queue); });
    } catch (const std::system_error& error) {
      start_error_ = error.code();
      // A half-built pool is no pool: the threads that did start must not outlive it, nor be
      // destroyed while joinable.
      finish();
      return;
    }
  }
}

ThreadPool::~ThreadPool() { finish(); }

std::expected<void, std::error_code> ThreadPool::started() const {
  if (start_error_) return std::unexpected(start_error_);
  return {};
}

bool ThreadPool::post(Job job) {
  std::lock_guard lock(queue_->mutex);
  if (queue_->stopping || start_error_) return false;
  queue_->jobs.push_back(std::move(job));
  // Under the lock: once it is released, a thread may run a job that destroys this pool.
  queue_->wake.notify_one();
  return true;
}

void ThreadPool::shutdown() {
  if (runs_here()) {
    std::lock_guard lock(queue_->mutex);
    queue_->stopping = true;
    queue_->wake.notify_all();
    return;
  }
  finish();
}

void ThreadPool::finish() {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->stopping = true;
    queue_->wake.notify_all();
  }
  const auto self = std::this_thread::get_id();
  std::lock_guard join_lock(join_mutex_);
  for (std::thread& thread : threads_) {
    if (!thread.joinable()) continue;
    // A thread cannot join itself. It holds the queue, so it finishes its job and its loop
    // safely after the pool is gone.
    if (thread.get_id() == self) {
      thread.detach();
    } else {
      thread.join();
    }
  }
}

bool ThreadPool::runs_here() const {
  const auto self = std::this_thread::get_id();
  return std::ranges::any_of(threads_, [&](const std::thread& t) { return t.get_id() == self; });
}

void ThreadPool::run(Queue& queue) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(queue.mutex);
      queue.wake.wait(lock, [&] { return queue.stopping || !queue.jobs.empty(); });
      if (queue.jobs.empty()) return;  // stopping, and nothing left to finish
      job = std::move(queue.jobs.front());
      queue.jobs.pop_front();
    }
    job();
  }
}

}  // namespace quillet::runtime
