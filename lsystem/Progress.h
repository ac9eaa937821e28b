#ifndef SPROUT_LSYSTEM_PROGRESS_H
#define SPROUT_LSYSTEM_PROGRESS_H

// One line on standard error that follows a long run: the step, the symbols
// so far and the rate. Shown only when standard error is a terminal and the
// run has lasted a second, redrawn a few times a second and erased at the
// end, so that pipes, files and quick runs never see it; erased too while a
// word is written to a terminal, which would otherwise run through it.
//
// The counters are set from the working thread with plain atomic stores; a
// thread of its own draws the line, so that even one long rewriting step
// keeps it moving.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace sprout {

enum class ProgressPhase { kRewriting, kCounting, kDrawing, kWriting };

// What one progress line shows.
struct ProgressFigures {
  ProgressPhase phase = ProgressPhase::kRewriting;
  std::uint64_t step = 0;   // steps (or levels of a count) done
  std::uint64_t steps = 0;  // of these
  std::uint64_t wordSize = 0;
  std::uint64_t written = 0;  // symbols drawn or written in this phase
  double seconds = 0;         // since this phase began
  // Drawing only: the walk of the word under way, shown from the second on.
  unsigned walks = 0;
  // The symbols a walk holds, for the share done; 0 or not finite when
  // unknown.
  double expected = 0;
};

// The line, without the carriage return that starts it or the erasing that
// ends it: "lsystem: step 3/35, 12.3 M symbols written, 45.6 M symbols/s".
std::string formatProgress(const ProgressFigures& figures);

// " (37 %)": the share of `total` symbols that `done` makes, in whole
// percents, below 100 until the end.
std::string progressShare(std::uint64_t done, double total);

// A figure that reads at a glance: whole up to 9999, then with one decimal
// and a unit (k, M, G, ...): 12345678 is "12.3 M".
std::string formatFigure(double value);

class Progress {
 public:
  using Phase = ProgressPhase;

  explicit Progress(std::uint64_t steps);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // Stops drawing and erases the line.
  ~Progress();

  // Steps (or levels of a count) done, and the word's size after them.
  void step(std::uint64_t done, std::uint64_t wordSize) {
    step_.store(done, std::memory_order_relaxed);
    wordSize_.store(wordSize, std::memory_order_relaxed);
  }
  // A new phase counts its symbols and its rate afresh.
  void phase(Phase phase);
  // The symbols a walk of the word holds, for the share done; 0 or not
  // finite when unknown.
  void expect(double symbols) {
    expected_.store(symbols, std::memory_order_relaxed);
  }
  // A drawing walks the word once or more: each walk counts afresh.
  void walk();
  // Whether the line is drawn at all: standard error is a terminal.
  bool shows() const { return thread_.joinable(); }
  void wrote(std::uint64_t symbols) {
    written_.fetch_add(symbols, std::memory_order_relaxed);
  }

  // Erases the line and stops; throws Failure if a line could not be
  // written.
  void finish();

 private:
  // Erases the line, if shown, and ends the thread that draws it.
  void stop();
  void run();
  void draw(bool erase);
  // The symbols and the rate count afresh from now.
  void restart();

  const std::uint64_t steps_;
  const std::chrono::steady_clock::time_point started_;
  const std::chrono::milliseconds quiet_;   // before the line first shows
  const std::chrono::milliseconds redraw_;  // between two lines
  std::atomic<std::uint64_t> step_{0};
  std::atomic<std::uint64_t> wordSize_{0};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<double> expected_{0};
  std::atomic<unsigned> walks_{0};
  std::atomic<Phase> phase_{Phase::kRewriting};
  std::atomic<std::int64_t> phaseStarted_{0};  // nanoseconds after started_

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool shown_ = false;
  bool wordOnTerminal_ = false;  // standard output is a terminal too
  int error_ = 0;                // errno of a failed write of the line
  std::thread thread_;
};

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_PROGRESS_H
