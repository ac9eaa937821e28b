// The native side of tests/web/workbench_bench.cjs: the workbench that the
// page runs, on SDL's dummy video driver, timed on the same documents.
//
//   workbench_times [smoke] FILE...
//
// For each document file: "times | commands | open ms | first frame ms |
// median frame ms", where open is Document::open and the workbench taking
// the document, first frame the first runFrame after it (the pointer far
// from every square), and the median over 2 s of idle frames (a few with
// "smoke"). Then, when rule set 1 rewrites the whole word into one the page
// still holds (its budget), "rewrite | commands | result | ms | first frame
// ms": the rewrite through the workbench and the frame after it.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SDL.h"
#include "app/Frame.h"
#include "app/Workbench.h"
#include "app/web/PageExports.h"
#include "document/Document.h"
#include "support/DummyWindow.h"
#include "support/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// A motion far beyond the window's corner: no square is hovered.
void pointAway() {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = 2 * sprout::kWindowWidth;
  event.motion.y = 2 * sprout::kWindowHeight;
  SDL_PushEvent(&event);
}

}  // namespace

int main(int argc, char* argv[]) {
  bool smoke = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "smoke") {
      smoke = true;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: workbench_times [smoke] FILE...\n");
    return 2;
  }
  SDL_Surface* screen = sprout::testing::openDummyWindow();
  if (screen == nullptr) {
    std::fprintf(stderr, "workbench_times: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  const sprout::Colours colours = sprout::mapColours(screen->format);
  std::optional<sprout::Workbench> bench;
  for (const std::string& file : files) {
    std::string text = sprout::testing::readFile(file);
    std::string reason;
    const Clock::time_point start = Clock::now();
    std::optional<sprout::Document> document =
        sprout::Document::open(std::move(text), sprout::kWindowBudget, reason);
    if (!document) {
      std::fprintf(stderr, "workbench_times: %s: %s\n", file.c_str(),
                   reason.c_str());
      SDL_Quit();
      return 1;
    }
    if (bench) {
      bench->open(std::move(*document));
    } else {
      bench.emplace(std::move(*document), sprout::WorkbenchHost{});
    }
    const Clock::time_point opened = Clock::now();
    pointAway();
    bench->runFrame(screen, colours);
    const Clock::time_point drawn = Clock::now();
    std::vector<double> frames;
    const Clock::time_point until =
        drawn + (smoke ? Clock::duration{} : std::chrono::seconds(2));
    while (frames.size() < (smoke ? 3U : 40U) || Clock::now() < until) {
      const Clock::time_point begin = Clock::now();
      bench->runFrame(screen, colours);
      frames.push_back(milliseconds(Clock::now() - begin));
    }
    std::sort(frames.begin(), frames.end());
    std::printf("times | %zu | %.3f | %.3f | %.3f\n",
                bench->document().word().size(), milliseconds(opened - start),
                milliseconds(drawn - opened), frames[(frames.size() - 1) / 2]);
    const std::optional<std::uint64_t> rewritten =
        bench->document().rewrittenLength(0, 0);
    if (rewritten && *rewritten <= sprout::kPageBudget) {
      const std::size_t before = bench->document().word().size();
      const Clock::time_point asked = Clock::now();
      bench->rewrite(0);
      const Clock::time_point done = Clock::now();
      bench->runFrame(screen, colours);
      std::printf("rewrite | %zu | %zu | %.3f | %.3f\n", before,
                  bench->document().word().size(), milliseconds(done - asked),
                  milliseconds(Clock::now() - done));
    }
    std::fflush(stdout);
  }
  SDL_Quit();
  return 0;
}
