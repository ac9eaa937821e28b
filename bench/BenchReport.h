#ifndef SPROUT_BENCH_BENCHREPORT_H
#define SPROUT_BENCH_BENCHREPORT_H

// Shared by the benchmark programs: a reporter that keeps the medians of a
// run, and the one-line verdicts that scripts/bench gathers into its table:
//
//   ratio | what | value | target | ok or MISSED
//
// Each program judges its own targets from medians of the same run, so the
// ratios hold on a shared machine where absolute times do not. The programs
// share one main (BenchMain.cpp); each defines the two hooks it calls,
// setUp() and judge(), declared at the end.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace sprout::bench {

// True in ctest's smoke run (SPROUT_BENCH_SMOKE=1), where each program only
// has to show that it still builds and runs: the largest sizes are skipped.
inline bool smoke() {
  const char* const value = std::getenv("SPROUT_BENCH_SMOKE");
  return value != nullptr && std::string(value) == "1";
}

// Keeps, by "function/arguments" ("BM_Pass/1000", or "BM_Rewrite" with no
// arguments), the median time of one iteration in nanoseconds and the median
// of each counter; without repetitions, the only run's.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the lines are read by scripts as often as by people.
  MedianReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool single =
          run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median =
          run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || !(single || median)) {
        continue;
      }
      std::string key = run.run_name.function_name;
      if (!run.run_name.args.empty()) {
        key += "/" + run.run_name.args;
      }
      Result& result = results_[key];
      result.nanoseconds = run.GetAdjustedRealTime() * 1e9 /
                           benchmark::GetTimeUnitMultiplier(run.time_unit);
      for (const auto& [name, counter] : run.counters) {
        result.counters[name] = counter.value;
      }
    }
  }

  // Median nanoseconds per iteration, or NaN when the benchmark did not run
  // (filtered out, say).
  double nanoseconds(const std::string& benchmark) const {
    const auto found = results_.find(benchmark);
    return found == results_.end() ? std::nan("") : found->second.nanoseconds;
  }

  // Median of one counter, or NaN.
  double counter(const std::string& benchmark, const std::string& name) const {
    const auto found = results_.find(benchmark);
    if (found == results_.end()) {
      return std::nan("");
    }
    const auto value = found->second.counters.find(name);
    return value == found->second.counters.end() ? std::nan("") : value->second;
  }

 private:
  struct Result {
    double nanoseconds = 0.0;
    std::map<std::string, double> counters;
  };
  std::map<std::string, Result> results_;
};

// One verdict line; `format` shows the value (e.g. "%.3f").
inline void printRatio(const std::string& what, double value,
                       const char* format, const char* target, bool met) {
  char shown[32];
  std::snprintf(shown, sizeof shown, format, value);
  std::printf("ratio | %s | %s | %s | %s\n", what.c_str(), shown, target,
              met ? "ok" : "MISSED");
}

// Defined by each benchmark program. setUp() runs after Google Benchmark has
// read its options and before any benchmark: it registers the benchmarks
// that depend on the options or on resources, and returns false, having said
// why on stderr, when the program cannot run. judge() runs after them all
// and prints the program's verdicts from the medians.
bool setUp();
void judge(const MedianReporter& reporter);

}  // namespace sprout::bench

#endif  // SPROUT_BENCH_BENCHREPORT_H
