#ifndef SPROUT_APP_WEB_PAGEEXPORTS_H
#define SPROUT_APP_WEB_PAGEEXPORTS_H

#include <cstdint>

#include "app/Run.h"
#include "app/Workbench.h"

// The page's side of the run: the panel's exported functions
// (PageExports.cpp) act on the workbench of the run that main draws frame
// after frame.
namespace sprout {

// The longest word the page opens or lets a rewrite make. The page draws
// the whole figure every frame; at this length a frame still takes a few
// tens of milliseconds (tests/web/workbench_bench.cjs), so the pointer
// stays live. The window's budget is kWindowBudget.
constexpr std::uint64_t kPageBudget = std::uint64_t{1} << 20;

// Gives `run` the seed figure as its document, with the panel as the
// workbench's host, and the panel's functions the run to act on.
void servePanel(Run& run);

}  // namespace sprout

#endif  // SPROUT_APP_WEB_PAGEEXPORTS_H
