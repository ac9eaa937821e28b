#ifndef SPROUT_LSYSTEM_LINEDRAWING_H
#define SPROUT_LSYSTEM_LINEDRAWING_H

#include <ostream>

#include "lsystem/Drawing.h"
#include "lsystem/LineOptions.h"

namespace sprout {

// Where the line turtle starts when the picture does not fit its figure:
// where the window starts it too.
constexpr LinePoint kLineStart = kLineWindowStart;

// Draws the pictures asked for with the line turtle, each through an
// AtomicFile, all of them in one walk of the word; a first walk finds the
// bounds with `fit` and counts the runs of lines for an SVG or PDF, which
// fails (status 1) past LineCanvas::kMaxVectorRuns before anything is
// drawn. A picture scaled down to fit says so on `notes`. Throws Failure.
void drawLinePictures(const WordWalk& word, const PictureRequest& pictures,
                      const LineRequest& lines, std::ostream& notes);

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_LINEDRAWING_H
