#ifndef SPROUT_PICTURE_ONTHREADS_H
#define SPROUT_PICTURE_ONTHREADS_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace sprout {

// Runs job(i) for every i below `count` on up to `threads` threads (0: one
// a core), the calling thread among them, each taking the next i left until
// none is: a picture's bands are seldom equally busy, so they are handed
// out one at a time rather than split in advance. The first exception a
// job throws is rethrown once every thread has stopped; the other jobs
// still run, each owning only its own band.
template <typename Job>
void onThreads(std::size_t count, unsigned threads, const Job& job) {
  std::atomic<std::size_t> next{0};
  std::mutex failed;
  std::exception_ptr failure;
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        job(i);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failed);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  if (threads == 0) threads = std::max(1U, std::thread::hardware_concurrency());
  const std::size_t helpers =
      std::min<std::size_t>(threads, std::max<std::size_t>(count, 1)) - 1;
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(work);
  work();
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace sprout

#endif  // SPROUT_PICTURE_ONTHREADS_H
