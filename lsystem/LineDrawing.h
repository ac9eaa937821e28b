#ifndef SPROUT_LSYSTEM_LINEDRAWING_H
#define SPROUT_LSYSTEM_LINEDRAWING_H

#include <ostream>

#include "grammar/LSystem.h"
#include "grammar/StreamedRewrite.h"
#include "lines/LineBlocks.h"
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

// Draws the pictures asked for with the line turtle, each through an
// AtomicFile.
//
// PNGs alone, of a word whose `production` is known, are drawn by blocks
// (lines/LineBlocks.h) unless `lines` asks for --exact: the bounds come from
// the blocks and the word is not walked. Otherwise all of them are drawn in
// one walk of the word; a first walk finds the bounds with `fit` and counts
// the runs of lines for an SVG or PDF, which fails (status 1) past
// LineCanvas::kMaxVectorRuns before anything is drawn. A picture scaled
// down to fit says so on `notes`. Throws Failure.
void drawLinePictures(const WordWalk& word, const PictureRequest& pictures,
                      const LineRequest& lines, std::ostream& notes,
                      const LineProduction* production = nullptr);

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_LINEDRAWING_H
