// Costs of the streamed rewrite, each next to what it is judged against:
//  - Streaming the word after N steps into a writer that discards it, on the
//    branching rule of LSystem_bench (a to a[+a][-a]) and on a doubling one
//    (a to aa): at least 10^9 symbols a second, and at least half the
//    symbols a second of one rewrite in memory of a word of that rule.
//  - Counting the length: 10^6 steps of a linearly growing rule, 10^4 of
//    the doubling one (over 3,000 digits, printed in decimal): each under a
//    second.
// SPROUT_BENCH_SMOKE=1 shrinks every size so that the binary runs in moments.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "BenchReport.h"
#include "grammar/LSystem.h"
#include "grammar/StreamedRewrite.h"

namespace sprout::bench {

namespace {

const char* const kBranching = "{a:a[+a][-a];}a";
const char* const kDoubling = "{a:aa;}a";

// Steps that give the streamed words: 3^16 * 4 and 2^28, some 1.7 and 2.7
// * 10^8 symbols.
std::uint64_t streamSteps(bool branching) {
  if (smoke()) return branching ? 6 : 12;
  return branching ? 16 : 28;
}

class Discard : public WordSink {
 public:
  void write(std::string_view piece) override {
    benchmark::DoNotOptimize(piece.data());
    symbols += piece.size();
  }
  std::uint64_t symbols = 0;
};

void streamBench(benchmark::State& state, const char* text) {
  const bool branching = text == kBranching;
  const LSystem grammar(text);
  const std::optional<StreamedRewrite> stream =
      StreamedRewrite::plan(grammar, 0, 0, streamSteps(branching));
  if (!stream) {
    state.SkipWithError("the rule does not stream");
    return;
  }
  std::uint64_t symbols = 0;
  for (auto _ : state) {
    Discard sink;
    stream->write(sink);
    symbols = sink.symbols;
  }
  state.counters["symbols"] = static_cast<double>(symbols);
  state.counters["symbols_per_s"] =
      benchmark::Counter(static_cast<double>(symbols),
                         benchmark::Counter::kIsIterationInvariantRate);
}
void BM_StreamBranching(benchmark::State& state) {
  streamBench(state, kBranching);
}
void BM_StreamDoubling(benchmark::State& state) {
  streamBench(state, kDoubling);
}
BENCHMARK(BM_StreamBranching)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamDoubling)->Unit(benchmark::kMillisecond)->UseRealTime();

// One rewrite in memory, of the word a few steps before the streamed one,
// so that its output is some 10^7 symbols: the rate to stay within half of.
void memoryBench(benchmark::State& state, const char* text) {
  const bool branching = text == kBranching;
  LSystem grammar(text);
  const std::uint64_t before = streamSteps(branching) - (branching ? 2 : 4);
  for (std::uint64_t k = 0; k + 1 < before; ++k) grammar.rewrite(0, 0);
  const std::string input = grammar.word;
  for (auto _ : state) {
    state.PauseTiming();
    grammar.word = input;
    state.ResumeTiming();
    grammar.rewrite(0, 0);
    benchmark::DoNotOptimize(grammar.word.data());
  }
  state.counters["symbols"] = static_cast<double>(grammar.word.size());
  state.counters["symbols_per_s"] =
      benchmark::Counter(static_cast<double>(grammar.word.size()),
                         benchmark::Counter::kIsIterationInvariantRate);
}
void BM_InMemoryBranching(benchmark::State& state) {
  memoryBench(state, kBranching);
}
void BM_InMemoryDoubling(benchmark::State& state) {
  memoryBench(state, kDoubling);
}
BENCHMARK(BM_InMemoryBranching)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InMemoryDoubling)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library's own count (Natural) and its decimal digits; the command
// counts with GMP (lsystem/Length_bench.cpp).
void lengthBench(benchmark::State& state, const char* text,
                 std::uint64_t steps) {
  const LSystem grammar(text);
  const std::optional<StreamedRewrite> stream =
      StreamedRewrite::plan(grammar, 0, 0, steps);
  if (!stream) {
    state.SkipWithError("the rule does not stream");
    return;
  }
  std::size_t digits = 0;
  for (auto _ : state) {
    const std::string length = stream->length().toString();
    digits = length.size();
    benchmark::DoNotOptimize(length.data());
  }
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["digits"] = static_cast<double>(digits);
}
std::uint64_t linearSteps() { return smoke() ? 10000 : 1000000; }
std::uint64_t doublingSteps() { return smoke() ? 1000 : 10000; }
// a to ab: the word grows by one symbol a step.
void BM_LengthLinear(benchmark::State& state) {
  lengthBench(state, "{a:ab;}a", linearSteps());
}
void BM_LengthDoubling(benchmark::State& state) {
  lengthBench(state, kDoubling, doublingSteps());
}
BENCHMARK(BM_LengthLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LengthDoubling)->Unit(benchmark::kMillisecond);

}  // namespace

bool setUp() { return true; }

void judge(const MedianReporter& reporter) {
  char what[160];
  for (const char* rule : {"Branching", "Doubling"}) {
    const std::string stream = std::string("BM_Stream") + rule;
    const std::string memory = std::string("BM_InMemory") + rule;
    const double streamed = reporter.counter(stream, "symbols_per_s");
    const double inMemory = reporter.counter(memory, "symbols_per_s");
    if (std::isnan(streamed)) continue;
    std::snprintf(what, sizeof what,
                  "streamed, %s rule, 10^9 symbols/s (%.3g symbols in %.2f ms)",
                  rule, reporter.counter(stream, "symbols"),
                  reporter.nanoseconds(stream) / 1e6);
    printRatio(what, streamed / 1e9, "%.2f", ">= 1", streamed >= 1e9);
    if (std::isnan(inMemory)) continue;
    std::snprintf(what, sizeof what,
                  "streamed / in-memory rewrite, %s rule, symbols/s (%.3g / "
                  "%.3g)",
                  rule, streamed, inMemory);
    printRatio(what, streamed / inMemory, "%.2f", ">= 0.5",
               streamed / inMemory >= 0.5);
  }
  const struct {
    const char* name;
    const char* what;
  } lengths[] = {
      {"BM_LengthLinear", "linear rule"},
      {"BM_LengthDoubling", "doubling rule"},
  };
  for (const auto& length : lengths) {
    const double ns = reporter.nanoseconds(length.name);
    if (std::isnan(ns)) continue;
    std::snprintf(what, sizeof what,
                  "StreamedRewrite::length (Natural), %s, %.0f steps (%.0f "
                  "digits), seconds",
                  length.what, reporter.counter(length.name, "steps"),
                  reporter.counter(length.name, "digits"));
    printRatio(what, ns / 1e9, "%.4f", "< 1", ns < 1e9);
  }
}

}  // namespace sprout::bench
