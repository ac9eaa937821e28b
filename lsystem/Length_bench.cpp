// lsystem --length on exponential growth, each next to what it is judged
// against:
//  - N steps of a to a[+a][-a] (4 * 3^N - 3), for answers of 10^4, 10^5 and
//    10^6 digits, counted and printed in decimal: each under a second, and
//    against Python's integers doing the same (powers of the same matrix,
//    then str()), timed by bench/length_python.py in the same run.
//  - The same size of answer from eight changing symbols: under a second.
//  - A length too long to print (2^31 - 1 doubling steps, 646,456,993
//    digits): its one line, under a millisecond.
//  - The rule language's twins of the branching rule and of the line too
//    long to print, A -> A[+A][-A] and A -> AA, counted from the parsed
//    text (its kinds, then the same GMP count): within 10 % of the compact
//    notation's time for the same answer.
// SPROUT_BENCH_SMOKE=1 keeps the small answers and skips Python.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "grammar/LSystem.h"
#include "grammar/StreamedRewrite.h"
#include "lsystem/Failure.h"
#include "lsystem/Length.h"
#include "modules/Derivation.h"
#include "modules/Modules.h"

namespace sprout::bench {

namespace {

// Steps of the branching rule that give 10^4, 10^5 and 10^6 digits (the
// last one exactly 10^6, the most printed).
constexpr std::int64_t kSteps[] = {20959, 209590, 2095900};

LengthCounts countsOf(const char* text, std::uint64_t steps) {
  const LSystem grammar(text);
  const std::optional<StreamedRewrite> stream =
      StreamedRewrite::plan(grammar, 0, 0, steps);
  return stream->counts();
}

void BM_LengthBranching(benchmark::State& state) {
  const auto steps = static_cast<std::uint64_t>(state.range(0));
  if (smoke() && steps > 300000) {
    state.SkipWithError("skipped in the smoke run");
    return;
  }
  const LengthCounts counts = countsOf("{a:a[+a][-a];}a", steps);
  std::size_t digits = 0;
  for (auto _ : state) {
    const std::string text = lengthText(counts);
    digits = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["digits"] = static_cast<double>(digits);
}
BENCHMARK(BM_LengthBranching)
    ->Arg(kSteps[0])
    ->Arg(kSteps[1])
    ->Arg(kSteps[2])
    ->Unit(benchmark::kMillisecond);

// Eight changing symbols, 999,838 digits: the cost of the count grows with
// the square of their number.
void BM_LengthEightSymbols(benchmark::State& state) {
  const std::uint64_t steps = smoke() ? 3109 : 3109000;
  const LengthCounts counts =
      countsOf("{a:ab[+c];b:bc;c:cd;d:de;e:ef;f:fg;g:gh;h:ha;}a", steps);
  std::size_t digits = 0;
  for (auto _ : state) {
    const std::string text = lengthText(counts);
    digits = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["digits"] = static_cast<double>(digits);
}
BENCHMARK(BM_LengthEightSymbols)->Unit(benchmark::kMillisecond);

void BM_LengthTooLong(benchmark::State& state) {
  const LengthCounts counts = countsOf("{a:aa;}a", 2147483647);
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(lengthText(counts));
      state.SkipWithError("the length was printed");
      return;
    } catch (const Failure& failure) {
      benchmark::DoNotOptimize(failure.message.data());
    }
  }
}
BENCHMARK(BM_LengthTooLong)->Unit(benchmark::kMicrosecond);

// The rule language's length as --length finds it: the kinds of the
// parsed text, then the compact notation's count.
std::string moduleLengthText(const modules::ModuleText& text,
                             std::uint64_t steps) {
  const auto kinds = modules::kindCounts(text, text.axiom, {}, steps);
  return lengthText(lengthCounts(*kinds));
}

void BM_ModuleLengthBranching(benchmark::State& state) {
  const auto steps = static_cast<std::uint64_t>(state.range(0));
  if (smoke() && steps > 300000) {
    state.SkipWithError("skipped in the smoke run");
    return;
  }
  const modules::ModuleText text = modules::parse("axiom: A\nA -> A[+A][-A]\n");
  std::size_t digits = 0;
  for (auto _ : state) {
    const std::string length = moduleLengthText(text, steps);
    digits = length.size();
    benchmark::DoNotOptimize(length.data());
  }
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["digits"] = static_cast<double>(digits);
}
BENCHMARK(BM_ModuleLengthBranching)
    ->Arg(kSteps[0])
    ->Arg(kSteps[1])
    ->Arg(kSteps[2])
    ->Unit(benchmark::kMillisecond);

void BM_ModuleLengthTooLong(benchmark::State& state) {
  const modules::ModuleText text = modules::parse("axiom: A\nA -> AA\n");
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(moduleLengthText(text, 2147483647));
      state.SkipWithError("the length was printed");
      return;
    } catch (const Failure& failure) {
      benchmark::DoNotOptimize(failure.message.data());
    }
  }
}
BENCHMARK(BM_ModuleLengthTooLong)->Unit(benchmark::kMicrosecond);

// Python's medians of the count and of str() for each number of steps.
struct PythonTimes {
  double count;
  double text;
};
std::map<std::int64_t, PythonTimes> pythonTimes(
    const std::vector<std::int64_t>& steps) {
  if (steps.empty()) return {};
  std::string command = "python3 " SPROUT_LENGTH_PYTHON " --repetitions 3";
  for (const std::int64_t n : steps) command += " " + std::to_string(n);
  std::map<std::int64_t, PythonTimes> times;
  std::FILE* const pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return times;
  long long n = 0;  // fscanf's %lld
  unsigned long long digits = 0;
  PythonTimes t{};
  while (std::fscanf(pipe, "%lld %llu %lf %lf", &n, &digits, &t.count,
                     &t.text) == 4) {
    times[n] = t;
  }
  pclose(pipe);
  return times;
}

}  // namespace

bool setUp() { return true; }

void judge(const MedianReporter& reporter) {
  char what[200];
  // Python on the cases that ran (it takes some 16 s on 10^6 digits).
  std::vector<std::int64_t> ran;
  for (const std::int64_t steps : kSteps) {
    const std::string name = "BM_LengthBranching/" + std::to_string(steps);
    if (!std::isnan(reporter.nanoseconds(name))) ran.push_back(steps);
  }
  const auto python =
      smoke() ? std::map<std::int64_t, PythonTimes>{} : pythonTimes(ran);
  for (const std::int64_t steps : kSteps) {
    const std::string name = "BM_LengthBranching/" + std::to_string(steps);
    const double ns = reporter.nanoseconds(name);
    if (std::isnan(ns)) continue;
    const double digits = reporter.counter(name, "digits");
    std::snprintf(what, sizeof what,
                  "--length, a[+a][-a], %lld steps (%.0f digits), seconds",
                  static_cast<long long>(steps), digits);
    printRatio(what, ns / 1e9, "%.4f", "< 1", ns < 1e9);
    const auto found = python.find(steps);
    if (found == python.end()) continue;
    const double pythonNs = (found->second.count + found->second.text) * 1e9;
    std::snprintf(what, sizeof what,
                  "  Python / --length, %.0f digits (Python: count %.4f s, "
                  "str() %.4f s)",
                  digits, found->second.count, found->second.text);
    printRatio(what, pythonNs / ns, "%.1f", "> 1", pythonNs > ns);
  }
  const double eight = reporter.nanoseconds("BM_LengthEightSymbols");
  if (!std::isnan(eight)) {
    std::snprintf(what, sizeof what,
                  "--length, eight changing symbols (%.0f digits), seconds",
                  reporter.counter("BM_LengthEightSymbols", "digits"));
    printRatio(what, eight / 1e9, "%.4f", "< 1", eight < 1e9);
  }
  // The rule language beside the compact notation, the same answers.
  for (const std::int64_t steps : kSteps) {
    const std::string tail = "/" + std::to_string(steps);
    const double compact = reporter.nanoseconds("BM_LengthBranching" + tail);
    const double ruled =
        reporter.nanoseconds("BM_ModuleLengthBranching" + tail);
    if (std::isnan(compact) || std::isnan(ruled)) continue;
    std::snprintf(what, sizeof what,
                  "--length, A -> A[+A][-A] / a[+a][-a], %lld steps "
                  "(%.3f ms / %.3f ms)",
                  static_cast<long long>(steps), ruled / 1e6, compact / 1e6);
    printRatio(what, ruled / compact, "%.3f", "< 1.1", ruled < 1.1 * compact);
  }
  const double ruledTooLong = reporter.nanoseconds("BM_ModuleLengthTooLong");
  const double compactTooLong = reporter.nanoseconds("BM_LengthTooLong");
  if (!std::isnan(ruledTooLong) && !std::isnan(compactTooLong)) {
    std::snprintf(what, sizeof what,
                  "--length past 10^6 digits, A -> AA / a:aa (%.4f ms / "
                  "%.4f ms)",
                  ruledTooLong / 1e6, compactTooLong / 1e6);
    printRatio(what, ruledTooLong / compactTooLong, "%.3f", "< 1.1",
               ruledTooLong < 1.1 * compactTooLong);
  }
  const double tooLong = reporter.nanoseconds("BM_LengthTooLong");
  if (!std::isnan(tooLong)) {
    printRatio("--length past 10^6 digits (2^31 - 1 doubling steps), ms",
               tooLong / 1e6, "%.4f", "< 1", tooLong < 1e6);
  }
}

}  // namespace sprout::bench
