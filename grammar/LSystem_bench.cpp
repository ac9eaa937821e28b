// Costs of the grammar's hot paths, each next to the baseline it is judged
// against:
//  - Rewrite of a bracketed figure of >= 1e7 symbols, each "a" becoming the
//    9-symbol text a[+a][-a], next to a plain memcpy of the output's size
//    (and, for reference, allocating and filling a fresh string that size,
//    which rewrite cannot avoid since it builds the new word aside).
//  - Parse of one block of 1e5 and of 1e6 pairs: the larger should cost about
//    ten times the smaller.
//  - BranchLength and EraseBranch on a 1e7-symbol word for branches of
//    growing length: the time should follow the branch, not the word.
// SPROUT_BENCH_SMOKE=1 shrinks every size so that the binary runs in moments.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BenchReport.h"
#include "grammar/LSystem.h"

using sprout::LSystem;

namespace {

using sprout::bench::smoke;

const char* const kBranchText = "a[+a][-a]";

// The figure after enough steps from "a" to reach `minSymbols`.
const std::string& figure() {
  static const std::string word = [] {
    const std::size_t minSymbols = smoke() ? 20000 : 10000000;
    LSystem l(std::string("{a:") + kBranchText + ";}a");
    while (l.wordLength() < minSymbols) l.rewrite(0, 0);
    return l.word;
  }();
  return word;
}

std::size_t rewrittenSize() {
  static const std::size_t size = [] {
    LSystem l(std::string("{a:") + kBranchText + ";}");
    l.word = figure();
    l.rewrite(0, 0);
    return l.word.size();
  }();
  return size;
}

void BM_Rewrite(benchmark::State& state) {
  LSystem l(std::string("{a:") + kBranchText + ";}");
  const std::string& input = figure();
  for (auto _ : state) {
    state.PauseTiming();
    l.word = input;
    state.ResumeTiming();
    l.rewrite(0, 0);
    benchmark::DoNotOptimize(l.word.data());
  }
  state.counters["in_symbols"] = static_cast<double>(input.size());
  state.counters["out_symbols"] = static_cast<double>(l.word.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(l.word.size()));
}
BENCHMARK(BM_Rewrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: copying the output's bytes between two buffers already mapped.
void BM_MemcpyOutputSize(benchmark::State& state) {
  const std::size_t n = rewrittenSize();
  std::vector<char> from(n, 'a');
  std::vector<char> to(n, 'b');
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), n);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(n));
}
BENCHMARK(BM_MemcpyOutputSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// A fresh string of the output's size, as any rewrite that keeps the old word
// until the end must allocate (and the system must map) each time.
void BM_FreshCopyOutputSize(benchmark::State& state) {
  const std::string from(rewrittenSize(), 'a');
  for (auto _ : state) {
    std::string to(from);
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(from.size()));
}
BENCHMARK(BM_FreshCopyOutputSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// One block of `pairs` pairs with distinct keys, in ascending order or
// shuffled, followed by a short word.
std::string ruleText(std::size_t pairs, bool shuffled) {
  std::vector<std::size_t> order(pairs);
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(1));
  std::string text = "{";
  char key[16];
  for (const std::size_t k : order) {
    // Fixed width so that ascending numbers are ascending strings too.
    std::snprintf(key, sizeof key, "k%07zu", k);
    text += key;
    text += ":a[+a]a;";
  }
  text += "}a[-a]a";
  return text;
}

void parseBench(benchmark::State& state, bool shuffled) {
  const auto pairs = static_cast<std::size_t>(state.range(0));
  const std::string text = ruleText(pairs, shuffled);
  std::optional<LSystem> l;
  for (auto _ : state) {
    l.emplace(text);
    benchmark::DoNotOptimize(l->ruleSets.data());
    // Freeing a million map nodes is the map's cost, not the reader's.
    state.PauseTiming();
    l.reset();
    state.ResumeTiming();
  }
  state.counters["pairs"] = static_cast<double>(pairs);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
void BM_ParseAscendingKeys(benchmark::State& state) {
  parseBench(state, false);
}
void BM_ParseShuffledKeys(benchmark::State& state) { parseBench(state, true); }

std::int64_t smallParse() { return smoke() ? 1000 : 100000; }
std::int64_t largeParse() { return smoke() ? 10000 : 1000000; }

void parseSizes(benchmark::internal::Benchmark* b) {
  b->Arg(smallParse())->Arg(largeParse());
}
BENCHMARK(BM_ParseAscendingKeys)
    ->Apply(parseSizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseShuffledKeys)
    ->Apply(parseSizes)
    ->Unit(benchmark::kMillisecond);

std::size_t branchWordSize() { return smoke() ? 100000 : 10000000; }

// Balanced figure text of exactly `n` symbols.
std::string branchBody(std::size_t n) {
  std::string body;
  body.reserve(n);
  while (body.size() + 5 <= n) body += "a[+a]";
  body.append(n - body.size(), 'a');
  return body;
}

// "a[" body "]" then filler up to the word size: the branch from 2 is the
// body, and the rest of the word lies past its closing bracket.
void BM_BranchLength(benchmark::State& state) {
  const auto branch = static_cast<std::size_t>(state.range(0));
  LSystem l;
  l.word = "a[" + branchBody(branch) + "]";
  l.word += branchBody(branchWordSize() - l.word.size());
  std::size_t length = 0;
  for (auto _ : state) {
    length = l.branchLength(2);
    benchmark::DoNotOptimize(length);
  }
  state.counters["branch"] = static_cast<double>(length);
  state.counters["word"] = static_cast<double>(l.word.size());
}

// Filler, then "[" body "]" at the very end: erasing the body moves only the
// closing bracket, so the cost is the branch scan plus putting it back.
void BM_EraseBranch(benchmark::State& state) {
  const auto branch = static_cast<std::size_t>(state.range(0));
  const std::string body = branchBody(branch);
  LSystem l;
  l.word = branchBody(branchWordSize() - branch - 2) + "[" + body + "]";
  const std::size_t pos = l.word.size() - branch - 1;
  for (auto _ : state) {
    l.eraseBranch(pos);
    l.word.insert(pos, body);
    benchmark::DoNotOptimize(l.word.data());
  }
  state.counters["branch"] = static_cast<double>(branch);
  state.counters["word"] = static_cast<double>(l.word.size());
}

std::vector<std::int64_t> branchArgs() {
  if (smoke()) {
    return {100, 10000};
  }
  return {1000, 100000, 9000000};
}

void branchSizes(benchmark::internal::Benchmark* b) {
  for (const std::int64_t size : branchArgs()) {
    b->Arg(size);
  }
}
BENCHMARK(BM_BranchLength)->Apply(branchSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EraseBranch)->Apply(branchSizes)->Unit(benchmark::kMicrosecond);

using sprout::bench::MedianReporter;
using sprout::bench::printRatio;

void printRatios(const MedianReporter& reporter) {
  char what[128];
  const double rewrite = reporter.nanoseconds("BM_Rewrite");
  const double copy = reporter.nanoseconds("BM_MemcpyOutputSize");
  const double fresh = reporter.nanoseconds("BM_FreshCopyOutputSize");
  if (!std::isnan(rewrite) && !std::isnan(copy)) {
    std::snprintf(what, sizeof what,
                  "rewrite / memcpy of the output (%.2f / %.2f ms; a fresh "
                  "string of that size %.2f ms)",
                  rewrite / 1e6, copy / 1e6, fresh / 1e6);
    printRatio(what, rewrite / copy, "%.2f", "<= 4", rewrite / copy <= 4.0);
  }
  for (const char* keys : {"Ascending", "Shuffled"}) {
    const std::string name = std::string("BM_Parse") + keys + "Keys/";
    const double small =
        reporter.nanoseconds(name + std::to_string(smallParse()));
    const double large =
        reporter.nanoseconds(name + std::to_string(largeParse()));
    if (std::isnan(small) || std::isnan(large)) {
      continue;
    }
    std::snprintf(
        what, sizeof what, "parse, %s keys, %lld / %lld pairs (%.1f / %.1f ms)",
        keys, static_cast<long long>(largeParse()),
        static_cast<long long>(smallParse()), large / 1e6, small / 1e6);
    printRatio(what, large / small, "%.1f", "<= 12", large / small <= 12.0);
  }
  // Linear in the branch: the cost per symbol of the longest branch is no
  // more than twice that of the next, though both lie in the same long word.
  const std::vector<std::int64_t> sizes = branchArgs();
  for (const char* operation : {"BranchLength", "EraseBranch"}) {
    const std::string name = std::string("BM_") + operation + "/";
    const std::int64_t longer = sizes.back();
    const std::int64_t shorter = sizes[sizes.size() - 2];
    const double a = reporter.nanoseconds(name + std::to_string(longer)) /
                     static_cast<double>(longer);
    const double b = reporter.nanoseconds(name + std::to_string(shorter)) /
                     static_cast<double>(shorter);
    if (std::isnan(a) || std::isnan(b)) {
      continue;
    }
    std::snprintf(what, sizeof what,
                  "%s ns per branch symbol, %lld / %lld (%.3f / %.3f)",
                  operation, static_cast<long long>(longer),
                  static_cast<long long>(shorter), a, b);
    printRatio(what, a / b, "%.2f", "<= 2", a / b <= 2.0);
  }
}

}  // namespace

namespace sprout::bench {

bool setUp() { return true; }

void judge(const MedianReporter& reporter) { printRatios(reporter); }

}  // namespace sprout::bench
