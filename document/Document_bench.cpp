// What a link costs to read, next to the second that the page may take:
//  - a crafted link of a few kilobytes, 23 doublings to eight million
//    commands and 300 rewrites that flip them all: refused, in well under
//    a second, within the history's budget;
//  - links of the page's largest size (what a link may unpack to), of tiny
//    changes on a one-command word and of flips of a word at the page's
//    budget: refused, each under a second;
//  - the link of a session at the page's budget whose history is full:
//    opened, under a second;
//  - links in the rule language whose rewrites read a whole word under a
//    context, or a long branch: refused, or opened at the budget's edge,
//    each under a second;
//  - a rule-language text of 60 MB over the budget: refused as soon as
//    a compact one of its size, under a second.
// SPROUT_BENCH_SMOKE=1 shrinks the largest link and words so that the
// binary runs in moments.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "BenchReport.h"
#include "document/Document.h"

namespace sprout::bench {

namespace {

// The page's budget and the most bytes it lets a link unpack to
// (app/web/PageExports.h and panel.js; the document does not see either).
constexpr std::uint64_t kPageBudget = std::uint64_t{1} << 20;
std::size_t largestLink() {
  return smoke() ? std::size_t{1} << 20 : std::size_t{64} << 20;
}

std::string linkOf(const std::string& text, const std::string& changes) {
  return "sprout document 1\ntext " + std::to_string(text.size()) + "\n" +
         text + "\n" + changes + "undone 0\n";
}

// `lines` after `before`, repeated until the link has `size` bytes.
std::string filled(const std::string& before, const std::string& lines,
                   std::size_t size) {
  std::string changes = before;
  while (changes.size() + lines.size() < size) changes += lines;
  return changes;
}

std::string repeated(const std::string& line, std::size_t count) {
  std::string lines;
  for (std::size_t i = 0; i < count; ++i) lines += line;
  return lines;
}

void readBench(benchmark::State& state, const std::string& link,
               std::uint64_t budget, bool opens) {
  std::string reason;
  for (auto _ : state) {
    const std::optional<Document> document =
        Document::deserialize(link, budget, reason);
    if (document.has_value() != opens) {
      state.SkipWithError(("unexpected: " + reason).c_str());
      return;
    }
    benchmark::DoNotOptimize(document.has_value());
  }
  state.counters["link_bytes"] = static_cast<double>(link.size());
}

void BM_CraftedLink(benchmark::State& state) {
  readBench(state,
            linkOf("{a:aa;}{a:b;b:a;}a", repeated("rewrite 0 0\n", 23) +
                                             repeated("rewrite 0 1\n", 300)),
            kWindowBudget, false);
}

void BM_LargestLinkOfTinyChanges(benchmark::State& state) {
  readBench(state,
            linkOf("{a:b;}{b:a;}a",
                   filled("", "rewrite 0 0\nrewrite 0 1\n", largestLink())),
            kPageBudget, false);
}

void BM_LargestLinkOfFlips(benchmark::State& state) {
  readBench(
      state,
      linkOf("{a:aa;}{a:b;b:a;}a", filled(repeated("rewrite 0 0\n", 20),
                                          "rewrite 0 1\n", largestLink())),
      kPageBudget, false);
}

// A session that flips a word at the page's budget until the history has
// let go of its oldest changes: its link holds as much as a link can.
void BM_FullHistoryLink(benchmark::State& state) {
  std::string reason;
  std::optional<Document> document = Document::open(
      "{a:b;}{b:a;}" + std::string(kPageBudget, 'a'), kPageBudget, reason);
  for (int set = 0; document && document->forgotten() == 0; set = 1 - set) {
    document->rewrite(0, set);
  }
  if (!document) {
    state.SkipWithError(reason.c_str());
    return;
  }
  state.counters["changes"] = static_cast<double>(document->history().size());
  readBench(state, document->serialize(), kPageBudget, true);
}

// The rule language: a grow of `modules` X between B and Y, then
// `rewrites` rewrites of the whole word that flip Y and Z while every X is
// matched against a left context (over #ignore'd X, or over its neighbour).
std::string contextLink(bool ignored, std::size_t modules,
                        std::size_t rewrites) {
  const std::string text = std::string(ignored ? "#ignore: X\n" : "") +
                           "axiom: B Y\nB < X : 0 -> X\nY -> Z\nZ -> Y\n";
  std::string changes = "grow 1 0 " + std::to_string(modules) + "\n" +
                        std::string(modules, 'X') + "\n";
  for (std::size_t step = 1; step <= rewrites; ++step) {
    changes += "rewrite -1 0 " + std::to_string(step) + "\n";
  }
  return linkOf(text, changes);
}

// A crafted link of a few kilobytes once compressed: 120,000 X, 333
// rewrites under a context over #ignore'd symbols; refused. Its time is that of
// the rewrites made before the budget is passed, so it follows the speed of
// context matching (modules/).
void BM_ContextLinkOverIgnored(benchmark::State& state) {
  readBench(state, contextLink(true, smoke() ? 2'000 : 120'000, 333),
            kWindowBudget, false);
}

// The same over a neighbour that is not ignored; refused.
void BM_ContextLink(benchmark::State& state) {
  readBench(state, contextLink(false, smoke() ? 2'000 : 120'000, 333),
            kWindowBudget, false);
}

// As many such rewrites as the budget lets a link make, 26 of 120,000
// modules under a context, and 3 rewrites of a branch of 120,000 modules
// with no context, in a word of a million: opened. What a full budget of a
// replay's work costs in the rule language.
void BM_ContextLinkAtTheBudget(benchmark::State& state) {
  readBench(state, contextLink(false, smoke() ? 2'000 : 120'000, 26),
            kWindowBudget, true);
}

void BM_BranchLinkAtTheBudget(benchmark::State& state) {
  const std::size_t branch = smoke() ? 2'000 : 120'000;
  const std::string text = "axiom: [B Y] C\nX -> X\nY -> Z\nZ -> Y\n";
  std::string changes =
      "grow 1 0 " + std::to_string(branch) + "\n" + std::string(branch, 'X') +
      "\n" + "grow " + std::to_string(branch + 4) + " 0 " +
      std::to_string(8 * branch) + "\n" + std::string(8 * branch, 'C') + "\n";
  for (int step = 1; step <= 3; ++step) {
    changes += "rewrite 1 0 " + std::to_string(step) + "\n";
  }
  readBench(state, linkOf(text, changes), kWindowBudget, true);
}

// A text in the rule language far over the budget (60 MB, an axiom of as
// many modules) is refused as soon as a compact one of the same size.
std::string oversized(const std::string& before) {
  const std::size_t size = smoke() ? std::size_t{1} << 20 : 60'000'000;
  return before + std::string(size, 'F') + "\n";
}

void openBench(benchmark::State& state, const std::string& text) {
  std::string reason;
  for (auto _ : state) {
    const std::optional<Document> document =
        Document::open(text, kWindowBudget, reason);
    if (document) {
      state.SkipWithError("unexpected: it opened");
      return;
    }
    benchmark::DoNotOptimize(reason.data());
  }
}

void BM_OversizedModuleText(benchmark::State& state) {
  openBench(state, oversized("axiom: "));
}

void BM_OversizedCompactText(benchmark::State& state) {
  openBench(state, oversized("{F:FF;}"));
}

BENCHMARK(BM_CraftedLink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ContextLinkOverIgnored)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ContextLink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ContextLinkAtTheBudget)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BranchLinkAtTheBudget)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OversizedModuleText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OversizedCompactText)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LargestLinkOfTinyChanges)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_LargestLinkOfFlips)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullHistoryLink)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

bool setUp() { return true; }

void judge(const MedianReporter& reporter) {
  const struct {
    const char* name;
    const char* what;
  } links[] = {
      {"BM_CraftedLink", "crafted link (23 doublings, 300 flips), refused"},
      {"BM_LargestLinkOfTinyChanges",
       "largest link, tiny changes on one command, refused"},
      {"BM_LargestLinkOfFlips",
       "largest link, flips of 2^20 commands, refused"},
      {"BM_FullHistoryLink", "link of a full history at 2^20 commands, opened"},
      {"BM_ContextLinkOverIgnored",
       "120,000 modules rewritten 333 times under a context over #ignore, "
       "refused"},
      {"BM_ContextLink",
       "120,000 modules rewritten 333 times under a context, refused"},
      {"BM_ContextLinkAtTheBudget",
       "120,000 modules rewritten under a context as often as the budget "
       "lets, opened"},
      {"BM_BranchLinkAtTheBudget",
       "a branch of 120,000 modules in a million rewritten as often as the "
       "budget lets, opened"},
  };
  char what[160];
  for (const auto& link : links) {
    const double ns = reporter.nanoseconds(link.name);
    if (std::isnan(ns)) continue;
    std::snprintf(what, sizeof what, "Document::deserialize, %s, seconds",
                  link.what);
    printRatio(what, ns / 1e9, "%.3f", "< 1", ns < 1e9);
  }
  const double modules = reporter.nanoseconds("BM_OversizedModuleText");
  if (!std::isnan(modules)) {
    printRatio(
        "Document::open, 60 MB rule-language text over the budget, refused, "
        "seconds",
        modules / 1e9, "%.3f", "< 1", modules < 1e9);
  }
}

}  // namespace sprout::bench
