#ifndef SPROUT_LSYSTEM_LINEDRAWING_H
#define SPROUT_LSYSTEM_LINEDRAWING_H

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "grammar/LSystem.h"
#include "grammar/StreamedRewrite.h"
#include "lines/LineBlocks.h"
#include "lines/LineCanvas.h"
#include "lsystem/Drawing.h"
#include "lsystem/LineOptions.h"

namespace sprout {

// Where the line turtle starts when the picture does not fit its figure:
// where the window starts it too.
constexpr LinePoint kLineStart = kLineWindowStart;

// What the streamed word `stream` of `grammar` is made of, rewritten by rule
// set `ruleSet`, for a picture drawn by blocks.
LineProduction lineProduction(const LSystem& grammar,
                              const StreamedRewrite& stream, int ruleSet);

// Draws the PNG of `area` by `blocks` into `out`, in bands of 256 rows
// shared by `threads` threads (0: one a core), and deflates it in bands on
// them: the same bytes whatever their number. Without blocks, the canvas
// alone, painted and encoded: the picture's fixed cost. Returns its first
// band, which knows the picture's size. Throws as LineCanvas does.
std::unique_ptr<LineCanvas> drawBlocksPng(const LineBlocks* blocks,
                                          std::FILE* out, const LineArea& area,
                                          const LineStyle& style,
                                          unsigned threads);

// Draws the pictures asked for with the line turtle, each through an
// AtomicFile.
//
// PNGs and SVGs, of a word whose `production` is known and with no PDF
// beside them, are drawn by blocks (lines/LineBlocks.h) unless `lines`
// asks for --exact or reads modules with parameters (their !(w) widths
// included; the rule language plans its own, below): the bounds come from
// the blocks and the word is not walked. An SVG
// is drawn by blocks only where that makes the smaller file
// (lines/LineBlockSvg.h). Otherwise all of them are drawn in one walk of
// the word; a first walk finds the bounds with `fit` and counts the runs of
// lines for a flat SVG or a PDF, which fails (status 1) past
// LineCanvas::kMaxVectorRuns before anything is drawn. A picture scaled
// down to fit says so on `notes`. Throws Failure.
void drawLinePictures(const WordWalk& word, const PictureRequest& pictures,
                      const LineRequest& lines, std::ostream& notes,
                      const LineProduction* production = nullptr);

// The blocks of the word for the turtle's settings, or nothing where it is
// to be walked line by line.
using BlockPlan =
    std::function<std::optional<LineBlocks>(const TurtleSettings& settings)>;

// The same, with the blocks (if any) that `plan` makes: a text of the rule
// language's (lsystem/ModuleBlocks.h) gives its own, whose modules may
// carry parameters.
void drawLinePictures(const WordWalk& word, const PictureRequest& pictures,
                      const LineRequest& lines, std::ostream& notes,
                      const BlockPlan& plan);

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_LINEDRAWING_H
