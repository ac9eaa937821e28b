// Derivation throughput of the rule language, each next to its yardstick:
// Throughput counts the modules that every step writes (for the streamed
// word, those of every level it passes through).
//  - a parametric tree (the monopodial tree with constants) and a stochastic
//    bush, derived in memory, each step into a new word and (Stepped) two
//    words stepped in turn as derive() does: modules a second, against
//    1.8 * 10^7, a published figure for a compiled library of the field on
//    context-sensitive parametric rules (the JS peer's figures on the same
//    rules come from lindenmayer_peer.cjs beside this file);
//  - a context-sensitive parametric signal, the kind that figure is for;
//  - the same tree streamed into a writer that discards it, against the
//    in-memory derivation: streaming must not cost more than it saves;
//  - contexts far away: a left context over 2^19 ignored symbols and a
//    right context "]" at the end of a word of 2^19 modules, derived in
//    memory (19 steps), each within a second;
//  - the module count of a text of 1,000 kinds, each "k -> k k+1", over
//    2^31 - 1 steps, within 5 seconds.
// SPROUT_BENCH_SMOKE=1 shrinks every size so that the binary runs in moments.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "BenchReport.h"
#include "modules/Derivation.h"
#include "modules/Modules.h"

namespace sprout::bench {

namespace {

using namespace sprout::modules;

const char* const kTree =
    "#define r1 0.9\n#define r2 0.6\n#define a0 45\n#define a2 45\n"
    "#define d 137.5\n#define wr 0.707\n"
    "axiom: A(1,10)\n"
    "A(l,w) -> !(w)F(l)[&(a0)B(l*r2,w*wr)]/(d)A(l*r1,w*wr)\n"
    "B(l,w) -> !(w)F(l)[-(a2)$C(l*r2,w*wr)]C(l*r1,w*wr)\n"
    "C(l,w) -> !(w)F(l)[+(a2)$B(l*r2,w*wr)]B(l*r1,w*wr)\n";

const char* const kBush =
    "axiom: X\n"
    "X -> F[+X]F[-X]+X : 1\n"
    "X -> F[-X]F[-X]+X : 1\n"
    "X -> F[-X]F+X : 1\n"
    "F -> FF\n";

// A signal (its parameter counting up) running along a row of cells that
// each also grow.
const char* const kSignal =
    "axiom: B(0)A(0)A(0)A(0)A(0)A(0)A(0)A(0)\n"
    "B(s) < A(x) -> B(s+1)A(x)\n"
    "A(x) < B(s) -> A(x+s)\n"
    "A(x) : x > 100 -> A(0)\n";

std::uint64_t treeSteps() { return smoke() ? 8 : 18; }
std::uint64_t bushSteps() { return smoke() ? 4 : 11; }
std::uint64_t signalSteps() { return smoke() ? 10 : 600; }

class Discard : public TextSink {
 public:
  void write(std::string_view piece) override {
    bytes += piece.size();
    benchmark::DoNotOptimize(piece.data());
  }
  std::size_t bytes = 0;
};

// Each step into a new word (`stepped` false), as rewrite() returns it, or
// two words stepped in turn, as derive() steps them (`stepped` true): each
// step writes into the room of the word before the last, and a grown word
// allocates nothing more.
void inMemory(benchmark::State& state, const char* text, std::uint64_t steps,
              std::uint64_t seed, bool stepped = false) {
  const ModuleText t = parse(text);
  Derive how;
  how.seed = seed;
  how.budget = std::size_t{1} << 30;
  // Every module each step writes: the work of a derivation, whatever the
  // shape of its growth.
  std::size_t modules = 0;
  Word word;
  Word next;
  for (auto _ : state) {
    modules = 0;
    word = t.axiom;
    for (std::uint64_t k = 1; k <= steps; ++k) {
      if (stepped) {
        rewrite(t, word, how, k, next);
        std::swap(word, next);
      } else {
        word = rewrite(t, word, how, k);
      }
      modules += word.size();
    }
    benchmark::DoNotOptimize(word.symbols.data());
  }
  state.counters["modules"] = static_cast<double>(modules);
  state.counters["modules_per_s"] =
      benchmark::Counter(static_cast<double>(modules),
                         benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TreeInMemory(benchmark::State& state) {
  inMemory(state, kTree, treeSteps(), 0);
}
void BM_BushInMemory(benchmark::State& state) {
  inMemory(state, kBush, bushSteps(), 7);
}
void BM_SignalInMemory(benchmark::State& state) {
  inMemory(state, kSignal, signalSteps(), 0);
}
void BM_TreeStepped(benchmark::State& state) {
  inMemory(state, kTree, treeSteps(), 0, true);
}
void BM_BushStepped(benchmark::State& state) {
  inMemory(state, kBush, bushSteps(), 7, true);
}

void BM_TreeStreamed(benchmark::State& state) {
  const ModuleText t = parse(kTree);
  std::uint64_t modules = 0;
  for (std::uint64_t k = 1; k <= treeSteps(); ++k) {
    modules += *moduleCount(t, t.axiom, {}, k);
  }
  for (auto _ : state) {
    Discard sink;
    stream(t, t.axiom, {}, treeSteps(), sink);
    benchmark::DoNotOptimize(sink.bytes);
  }
  state.counters["modules"] = static_cast<double>(modules);
  state.counters["modules_per_s"] =
      benchmark::Counter(static_cast<double>(modules),
                         benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_TreeInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BushInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SignalInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeStepped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BushStepped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeStreamed)->Unit(benchmark::kMillisecond)->UseRealTime();

std::uint64_t contextSteps() { return smoke() ? 12 : 19; }

void contexts(benchmark::State& state, const char* text) {
  const ModuleText t = parse(text);
  std::size_t modules = 0;
  for (auto _ : state) {
    const Word word = derive(t, {}, contextSteps());
    modules = word.size();
    benchmark::DoNotOptimize(word.symbols.data());
  }
  state.counters["modules"] = static_cast<double>(modules);
}

void BM_LeftContextOverIgnored(benchmark::State& state) {
  contexts(state, "#ignore: X\naxiom: B X\np1: B < X : 0 -> X\np2: X -> X X\n");
}
void BM_RightContextClose(benchmark::State& state) {
  contexts(state, "axiom: X\nX > ] : 0 -> X\nX -> X X\n");
}

// Kinds 0 .. n - 1 as symbol and parameter count (20 counts a symbol),
// each rewritten into itself and the next.
std::string manyKinds(std::size_t n) {
  const auto kind = [](std::size_t k, bool names) {
    std::string s(
        1, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"[k / 20 % 52]);
    if (k % 20 == 0) return s;
    s += "(";
    for (std::size_t i = 0; i < k % 20; ++i) {
      s += (i > 0 ? "," : "") + (names ? "x" + std::to_string(i) : "0");
    }
    return s + ")";
  };
  std::string text = "axiom: " + kind(0, false) + "\n";
  for (std::size_t k = 0; k < n; ++k) {
    text += kind(k, true) + " -> " + kind(k, false) + kind(k + 1, false) + "\n";
  }
  return text;
}

// The most steps the command takes.
constexpr std::uint64_t kManySteps = 2147483647;

void BM_LengthOfManyKinds(benchmark::State& state) {
  const ModuleText t = parse(manyKinds(smoke() ? 100 : 1000));
  bool saturated = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        moduleCount(t, t.axiom, {}, kManySteps, &saturated));
  }
  state.counters["saturated"] = saturated ? 1 : 0;
}

BENCHMARK(BM_LeftContextOverIgnored)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RightContextClose)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LengthOfManyKinds)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer's modules a second by rule ("parametric tree", "stochastic
// bush"), from lindenmayer_peer.cjs run now; empty without node or the
// package (build/npm, which the web stage installs), or in the smoke run.
std::map<std::string, double> peerRates() {
  std::map<std::string, double> rates;
#ifdef SPROUT_MODULES_PEER
  if (smoke()) return rates;
  const std::string command = "node " SPROUT_MODULES_PEER " " +
                              std::to_string(treeSteps()) + " " +
                              std::to_string(bushSteps()) + " 2>/dev/null";
  std::FILE* const pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return rates;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char name[64];
    double modules = 0;
    double seconds = 0;
    double rate = 0;
    if (std::sscanf(line, "peer | %63[^|] | %lf | %lf | %lf", name, &modules,
                    &seconds, &rate) == 4) {
      std::string key(name);
      while (!key.empty() && key.back() == ' ') key.pop_back();
      rates[key] = rate;
    }
  }
  pclose(pipe);
#endif
  return rates;
}

}  // namespace

bool setUp() { return true; }

void judge(const MedianReporter& reporter) {
  constexpr double kPublished = 1.8e7;
  char what[160];
  for (const char* name : {"BM_TreeInMemory", "BM_BushInMemory",
                           "BM_SignalInMemory", "BM_TreeStreamed"}) {
    const double rate = reporter.counter(name, "modules_per_s");
    if (std::isnan(rate)) continue;
    std::snprintf(what, sizeof what,
                  "%s, modules/s over 1.8e7 (%.3g modules, %.3g a second)",
                  name, reporter.counter(name, "modules"), rate);
    printRatio(what, rate / kPublished, "%.2f", ">= 2", rate >= 2 * kPublished);
  }
  const std::map<std::string, double> peer = peerRates();
  const struct {
    const char* benchmark;
    const char* rule;
  } peered[] = {{"BM_TreeInMemory", "parametric tree"},
                {"BM_BushInMemory", "stochastic bush"},
                {"BM_TreeStepped", "parametric tree"},
                {"BM_BushStepped", "stochastic bush"}};
  for (const auto& p : peered) {
    const auto found = peer.find(p.rule);
    const double rate = reporter.counter(p.benchmark, "modules_per_s");
    if (found == peer.end() || std::isnan(rate)) continue;
    std::snprintf(what, sizeof what,
                  "%s (%s), modules/s against the JS lindenmayer peer "
                  "(%.3g / %.3g)",
                  p.rule, p.benchmark, rate, found->second);
    printRatio(what, rate / found->second, "%.1f", ">= 10",
               rate >= 10 * found->second);
  }
  for (const char* name :
       {"BM_LeftContextOverIgnored", "BM_RightContextClose"}) {
    const double seconds = reporter.nanoseconds(name) * 1e-9;
    if (std::isnan(seconds)) continue;
    std::snprintf(what, sizeof what, "%s, seconds for %.0f modules", name,
                  reporter.counter(name, "modules"));
    printRatio(what, seconds, "%.3f", "< 1", seconds < 1.0);
  }
  const double length = reporter.nanoseconds("BM_LengthOfManyKinds") * 1e-9;
  if (!std::isnan(length)) {
    printRatio("module count of 1,000 kinds over 2^31 - 1 steps, seconds",
               length, "%.3f", "< 5", length < 5.0);
  }
  const double streamed = reporter.counter("BM_TreeStreamed", "modules_per_s");
  const double memory = reporter.counter("BM_TreeInMemory", "modules_per_s");
  if (!std::isnan(streamed) && !std::isnan(memory)) {
    printRatio("tree streamed / in memory, modules/s", streamed / memory,
               "%.2f", ">= 0.5", streamed / memory >= 0.5);
  }
}

}  // namespace sprout::bench
