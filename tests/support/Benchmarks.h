#ifndef SPROUT_TESTS_SUPPORT_BENCHMARKS_H
#define SPROUT_TESTS_SUPPORT_BENCHMARKS_H

// What the benchmark programs share beyond bench/'s main and reporter: the
// registering of their benchmarks in setUp(), and the timing of two pieces
// of work side by side (a program that draws opens its window with
// support/DummyWindow.h).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace sprout::testing {

using NamedBenchmark = std::pair<const char*, void (*)(benchmark::State&)>;

// Registers every benchmark of `benchmarks` once for each of `arguments`
// (with none, once without an argument), timed on the wall clock and shown
// in `unit`. All of one argument come one after the other, in the order
// given: neighbours in a run share the machine's spells of speed.
inline void registerEach(std::initializer_list<NamedBenchmark> benchmarks,
                         const std::vector<std::int64_t>& arguments,
                         benchmark::TimeUnit unit) {
  const auto add = [&benchmarks, unit](const std::int64_t* argument) {
    for (const auto& [name, function] : benchmarks) {
      benchmark::internal::Benchmark* const added =
          benchmark::RegisterBenchmark(name, function);
      if (argument != nullptr) {
        added->Arg(*argument);
      }
      added->UseRealTime()->Unit(unit);
    }
  };
  if (arguments.empty()) {
    add(nullptr);
  }
  for (const std::int64_t& argument : arguments) {
    add(&argument);
  }
}

// Seconds spent in each of two pieces of work timed back to back.
struct BackToBack {
  double first = 0;
  double second = 0;
};

// Runs `first` and `second` back to back in every iteration of `state`, in
// alternating order, `first` first at the start: on a shared machine two
// benchmarks run apart in time can land in spells of different speed, while
// the two halves of one iteration share theirs.
template <typename First, typename Second>
BackToBack backToBack(benchmark::State& state, First&& first, Second&& second) {
  using Clock = std::chrono::steady_clock;
  Clock::duration firstTime{};
  Clock::duration secondTime{};
  bool firstFirst = true;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (firstFirst) {
      first();
    } else {
      second();
    }
    const Clock::time_point middle = Clock::now();
    if (firstFirst) {
      second();
    } else {
      first();
    }
    const Clock::time_point end = Clock::now();
    firstTime += firstFirst ? middle - start : end - middle;
    secondTime += firstFirst ? end - middle : middle - start;
    firstFirst = !firstFirst;
  }
  return {std::chrono::duration<double>(firstTime).count(),
          std::chrono::duration<double>(secondTime).count()};
}

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_BENCHMARKS_H
