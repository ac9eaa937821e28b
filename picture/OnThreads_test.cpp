#include "picture/OnThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "picture/PngFile.h"

namespace sprout {
namespace {

// Holds the calling thread's jobs until a worker has failed (or a few
// seconds have passed), so that the failure is a worker's: the caller
// takes jobs too and could otherwise run them all.
class WorkerFails {
 public:
  // Whether the job running now is to fail: each worker's is; the
  // caller's waits until one of them has.
  bool now() {
    if (std::this_thread::get_id() != caller_) {
      failed_ = true;
      return true;
    }
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!failed_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
    return false;
  }
  bool failed() const { return failed_; }

 private:
  const std::thread::id caller_ = std::this_thread::get_id();
  std::atomic<bool> failed_{false};
};

// A band that throws on a worker thread fails the whole call, once the
// other bands have run (each owns only its own): the first failure is the
// one the caller sees, none is lost.
TEST(OnThreadsTest, ABandThatThrowsOnAWorkerFailsTheCallAfterTheOthersRan) {
  constexpr std::size_t kBands = 24;
  WorkerFails fails;
  std::vector<std::atomic<int>> ran(kBands);
  std::atomic<int> thrown{0};
  try {
    onThreads(kBands, 4, [&](std::size_t i) {
      ++ran[i];
      if (fails.now()) {
        ++thrown;
        throw std::runtime_error("band " + std::to_string(i) + " failed");
      }
    });
    ADD_FAILURE() << "no band's failure came back";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("band ", 0), 0U) << error.what();
  }
  EXPECT_GT(thrown.load(), 0);
  for (std::size_t i = 0; i < kBands; ++i) {
    EXPECT_EQ(ran[i].load(), 1) << "band " << i;
  }
}

// A PNG in bands whose rows fail on a worker thread is not written: the
// failure comes back before a byte of the picture goes out.
TEST(OnThreadsTest, APngWhoseBandFailsOnAWorkerWritesNothing) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(),
                                                            &std::fclose);
  ASSERT_NE(out, nullptr);
  PngFormat format;
  format.width = 16;
  format.height = 64;
  format.colourType = 0;  // grey
  WorkerFails fails;
  EXPECT_THROW(writePngInBands(
                   out.get(), format,
                   [&](int y, unsigned char* into) {
                     // The first row of each band decides for the band.
                     if (y % 8 == 0 && fails.now()) {
                       throw std::runtime_error("a band's rows failed");
                     }
                     for (int x = 0; x < format.width; ++x) {
                       into[x] = static_cast<unsigned char>(x * y);
                     }
                   },
                   8, 4),
               std::runtime_error);
  // A worker's band failed; the caller's rows may not have run at all, as
  // the workers can take every band before the caller takes one.
  EXPECT_TRUE(fails.failed());
  EXPECT_EQ(std::fseek(out.get(), 0, SEEK_END), 0);
  EXPECT_EQ(std::ftell(out.get()), 0L);
}

}  // namespace
}  // namespace sprout
