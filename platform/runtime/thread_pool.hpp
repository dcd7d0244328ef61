// A fixed set of threads that run posted jobs in order of posting.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillet::runtime {

class ThreadPool {
 public:
  // std::function, not move_only_function: libc++ 16 (the fuzz build) has no move_only_function.
  using Job = std::function<void()>;

  explicit ThreadPool(std::size_t threads);
  // Shuts down (below).
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Queues `job`; false, with the job dropped unrun, once the pool is shutting down.
  bool post(Job job);
  // Refuses further jobs, lets the threads finish every job already queued, and joins them.
  // Called from one of the pool's own jobs, it only refuses further jobs; the destructor joins.
  void shutdown();
  // True on one of this pool's threads.
  bool runs_here() const;

 private:
  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::mutex join_mutex_;  // shutdown may be called from several threads at once
  std::vector<std::thread> threads_;
};

}  // namespace quillet::runtime
