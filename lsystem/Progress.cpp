/*
 * Keeps one status line on standard error current from a background thread while another thread
 * does the work. The working thread publishes its figures through relaxed atomics; at each redraw
 * interval run() wakes and has draw() copy them, format them and write over the last line. The
 * mutex guards the stop flag and the waiting, not the figures. stop() raises the flag and joins
 * the thread, and only then does finish() look at error_. Without a terminal no thread starts, and
 * the updates are mere stores.
 */
#include "lsystem/Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lsystem/Failure.h"

namespace sprout {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kQuiet = std::chrono::milliseconds(1000);
constexpr auto kRedraw = std::chrono::milliseconds(250);

// The quiet period and the redraw interval, both, from the environment's
// LSYSTEM_PROGRESS_MS if set: the tests see the line of a run of any length,
// not only of one that happens to outlast a second.
std::chrono::milliseconds fromEnvironment(std::chrono::milliseconds normal) {
  const char* const text = std::getenv("LSYSTEM_PROGRESS_MS");
  if (text == nullptr || *text == '\0') return normal;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // Text without digits leaves `end` at its start, and "250ms" leaves it at the m, so both fall
  // back to the normal period, as do 0 and negative numbers.
  return *end == '\0' && value > 0 ? std::chrono::milliseconds(value) : normal;
}

}  // namespace

std::string formatFigure(double value) {
  static const char* const kUnits[] = {"", " k", " M", " G", " T", " P", " E"};
  std::size_t unit = 0;
  // 9999 stays whole, while 10000 becomes "10.0 k". The bound on `unit` ends the loop for
  // infinity, which no division makes smaller.
  while (value >= 10000.0 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    value /= 1000.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f%s" : "%.1f%s", value,
                kUnits[unit]);
  return text;
}

std::string formatProgress(const ProgressFigures& figures) {
  std::string line = "lsystem: step " + std::to_string(figures.step) + "/" +
                     std::to_string(figures.steps);
  switch (figures.phase) {
    case ProgressPhase::kRewriting:
      line += ", rewriting a word of " +
              formatFigure(static_cast<double>(figures.wordSize)) + " symbols";
      break;
    case ProgressPhase::kCounting:
      line += ", counting the length";
      break;
    case ProgressPhase::kDrawing:
    case ProgressPhase::kWriting: {
      const bool drawing = figures.phase == ProgressPhase::kDrawing;
      if (drawing && figures.walks > 1) {
        line += ", walk " + std::to_string(figures.walks);
      }
      // An `expected` of 0 or infinity drops both the total and the share, so progressShare()
      // never divides by zero here.
      const bool known =
          figures.expected > 0 && std::isfinite(figures.expected);
      const auto written = static_cast<double>(figures.written);
      line += ", " + formatFigure(written);
      if (known) line += " of " + formatFigure(figures.expected);
      line += drawing ? " symbols drawn" : " symbols written";
      if (known) line += progressShare(figures.written, figures.expected);
      // A redraw just after restart() sees almost no time gone; the floor of a millisecond keeps
      // the rate finite.
      line += ", " + formatFigure(written / std::max(figures.seconds, 1e-3)) +
              " symbols/s";
      break;
    }
  }
  return line;
}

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
    : steps_(steps),
      started_(Clock::now()),
      quiet_(fromEnvironment(kQuiet)),
      redraw_(fromEnvironment(kRedraw)) {
  wordOnTerminal_ = ::isatty(STDOUT_FILENO) == 1;
  // Started last, because run() reads quiet_, redraw_ and wordOnTerminal_ at once.
  if (::isatty(STDERR_FILENO) == 1) thread_ = std::thread([this] { run(); });
}

Progress::~Progress() { stop(); }

// Forgets the expected total, so expect() has to follow this call, not precede it.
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
  stop();
  // The thread has been joined by now, so error_ is read without the lock.
  if (error_ != 0) {
    throw Failure{kRuntimeError,
                  std::string("cannot write to standard error: ") +
                      std::strerror(error_)};
  }
}

void Progress::stop() {
  {
    // Set under the mutex, the flag cannot slip in between run()'s test of it and its sleep, which
    // would lose the wake-up. The lock is released before the join, since run() needs it to leave
    // its wait.
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Progress::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  // True means stopped within the quiet period: nothing was drawn, so nothing needs erasing.
  if (wake_.wait_until(lock, started_ + quiet_, [this] { return stop_; })) {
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
      // Has to follow draw(true), which sets shown_ itself; cleared, it keeps the erasing from
      // being repeated at every interval.
      shown_ = false;
    }
    wake_.wait_for(lock, redraw_, [this] { return stop_; });
  }
  if (shown_ && error_ == 0) draw(true);
}

void Progress::draw(bool erase) {
  std::string line = "\r";
  if (!erase) {
    ProgressFigures figures;
    figures.phase = phase_.load(std::memory_order_relaxed);
    figures.step = step_.load(std::memory_order_relaxed);
    figures.steps = steps_;
    figures.wordSize = wordSize_.load(std::memory_order_relaxed);
    figures.written = written_.load(std::memory_order_relaxed);
    figures.walks = walks_.load(std::memory_order_relaxed);
    figures.expected = expected_.load(std::memory_order_relaxed);
    figures.seconds =
        std::chrono::duration<double>(Clock::now() - started_).count() -
        static_cast<double>(phaseStarted_.load(std::memory_order_relaxed)) /
            1e9;
    line += formatProgress(figures);
  }
  // Clears what a longer line left behind.
  line += "\033[K";
  const char* data = line.data();
  std::size_t size = line.size();
  while (size > 0) {
    // A terminal may take only part of the line, so the rest is sent again. An error other than an
    // interruption is kept for finish() and ends run()'s loop.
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
