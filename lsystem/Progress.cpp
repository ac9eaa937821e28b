#include "lsystem/Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "lsystem/Failure.h"

namespace sprout {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kQuiet = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(250);

// 1234 as "1234", 12345678 as "12.3 M": a figure that reads at a glance.
std::string human(double value) {
  static const char* const kUnits[] = {"", " k", " M", " G", " T", " P", " E"};
  std::size_t unit = 0;
  while (value >= 10000.0 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    value /= 1000.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f%s" : "%.1f%s", value,
                kUnits[unit]);
  return text;
}

}  // namespace

std::string progressShare(std::uint64_t done, double total) {
  const double percent =
      std::min(100.0, 100.0 * static_cast<double>(done) / total);
  char text[16];
  // Whole percents, never 100 before the end.
  const double shown = static_cast<double>(done) < total
                           ? std::min(std::floor(percent), 99.0)
                           : 100.0;
  std::snprintf(text, sizeof text, " (%.0f %%)", shown);
  return text;
}

Progress::Progress(std::uint64_t steps)
    : steps_(steps), started_(Clock::now()) {
  wordOnTerminal_ = ::isatty(STDOUT_FILENO) == 1;
  if (::isatty(STDERR_FILENO) == 1) thread_ = std::thread([this] { run(); });
}

Progress::~Progress() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Progress::phase(Phase phase) {
  walks_.store(0, std::memory_order_relaxed);
  expected_.store(0, std::memory_order_relaxed);
  restart();
  phase_.store(phase, std::memory_order_relaxed);
}

void Progress::walk() {
  walks_.fetch_add(1, std::memory_order_relaxed);
  restart();
}

void Progress::restart() {
  written_.store(0, std::memory_order_relaxed);
  phaseStarted_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                          Clock::now() - started_)
                          .count(),
                      std::memory_order_relaxed);
}

void Progress::finish() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (error_ != 0) {
    throw Failure{kRuntimeError,
                  std::string("cannot write to standard error: ") +
                      std::strerror(error_)};
  }
}

void Progress::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (wake_.wait_until(lock, started_ + kQuiet, [this] { return stop_; })) {
    return;
  }
  while (!stop_ && error_ == 0) {
    // A word written to the same terminal would run through the line:
    // while it is written, the line gives way.
    const bool giveWay =
        wordOnTerminal_ &&
        phase_.load(std::memory_order_relaxed) == Phase::kWriting;
    if (!giveWay) {
      draw(false);
    } else if (shown_) {
      draw(true);
      shown_ = false;
    }
    wake_.wait_for(lock, kRedraw, [this] { return stop_; });
  }
  if (shown_ && error_ == 0) draw(true);
}

void Progress::draw(bool erase) {
  std::string line = "\r";
  if (!erase) {
    const double seconds =
        std::chrono::duration<double>(Clock::now() - started_).count() -
        static_cast<double>(phaseStarted_.load(std::memory_order_relaxed)) /
            1e9;
    const auto step = step_.load(std::memory_order_relaxed);
    const auto written = written_.load(std::memory_order_relaxed);
    line +=
        "lsystem: step " + std::to_string(step) + "/" + std::to_string(steps_);
    switch (phase_.load(std::memory_order_relaxed)) {
      case Phase::kRewriting:
        line += ", rewriting a word of " +
                human(static_cast<double>(
                    wordSize_.load(std::memory_order_relaxed))) +
                " symbols";
        break;
      case Phase::kCounting:
        line += ", counting the length";
        break;
      case Phase::kDrawing:
      case Phase::kWriting: {
        const bool drawing =
            phase_.load(std::memory_order_relaxed) == Phase::kDrawing;
        const unsigned walks = walks_.load(std::memory_order_relaxed);
        if (drawing && walks > 1) line += ", walk " + std::to_string(walks);
        const double expected = expected_.load(std::memory_order_relaxed);
        const bool known = expected > 0 && std::isfinite(expected);
        line += ", " + human(static_cast<double>(written));
        if (known) line += " of " + human(expected);
        line += drawing ? " symbols drawn" : " symbols written";
        if (known) line += progressShare(written, expected);
        line += ", " +
                human(static_cast<double>(written) / std::max(seconds, 1e-3)) +
                " symbols/s";
        break;
      }
    }
  }
  // Clears what a longer line left behind.
  line += "\033[K";
  const char* data = line.data();
  std::size_t size = line.size();
  while (size > 0) {
    const ssize_t done = ::write(STDERR_FILENO, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  shown_ = true;
}

}  // namespace sprout
