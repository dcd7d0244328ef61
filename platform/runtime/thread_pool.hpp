// A fixed set of threads that run posted jobs in order of posting.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quillet::runtime {

class ThreadPool {
 public:
  // std::function, not move_only_function: libc++ 16 (the fuzz build) has no move_only_function.
  using Job = std::function<void()>;

  // Starts the threads. When one cannot be started, those that did are stopped and joined again
  // and the pool refuses every job; started() tells why.
  explicit ThreadPool(std::size_t threads);
  // Shuts down (below). May run on one of the pool's own threads (a job that held the last
  // reference to the pool's owner): that thread is then left to end by itself.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Whether every thread started; otherwise the OS error of the one that did not.
  std::expected<void, std::error_code> started() const;

  // Queues `job`; false, with the job dropped unrun, once the pool is shutting down or when it
  // never started.
  bool post(Job job);
  // Refuses further jobs, lets the threads finish every job already queued, and joins them.
  // Called from one of the pool's own jobs, it only refuses further jobs; the destructor joins.
  void shutdown();
  // What the destructor does: as shutdown, but on one of the pool's own threads the others are
  // joined all the same and that one is detached, to end by itself once its job returns.
  void finish();
  // True on one of this pool's threads.
  bool runs_here() const;

 private:
  // What the threads share with the pool. Each thread holds it too, so that a thread whose job
  // destroyed the pool can still finish its loop.
  struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
  };
  static void run(Queue& queue);

  std::shared_ptr<Queue> queue_;
  std::error_code start_error_;
  std::mutex join_mutex_;  // shutdown may be called from several threads at once
  std::vector<std::thread> threads_;
};

}  // namespace quillet::runtime
