// What a link costs to read, next to the second that the page may take:
//  - a crafted link of a few kilobytes, 23 doublings to eight million
//    commands and 300 rewrites that flip them all: refused, in well under
//    a second, within the history's budget;
//  - links of the page's largest size (what a link may unpack to), of tiny
//    changes on a one-command word and of flips of a word at the page's
//    budget: refused, each under a second;
//  - the link of a session at the page's budget whose history is full:
//    opened, under a second.
// SPROUT_BENCH_SMOKE=1 shrinks the largest link so that the binary runs in
// moments.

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

BENCHMARK(BM_CraftedLink)->Unit(benchmark::kMillisecond)->UseRealTime();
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
  };
  char what[160];
  for (const auto& link : links) {
    const double ns = reporter.nanoseconds(link.name);
    if (std::isnan(ns)) continue;
    std::snprintf(what, sizeof what, "Document::deserialize, %s, seconds",
                  link.what);
    printRatio(what, ns / 1e9, "%.3f", "< 1", ns < 1e9);
  }
}

}  // namespace sprout::bench
