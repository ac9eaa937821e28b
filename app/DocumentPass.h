#ifndef SPROUT_APP_DOCUMENTPASS_H
#define SPROUT_APP_DOCUMENTPASS_H

#include "SDL.h"
#include "app/Frame.h"
#include "figure/SquareBounds.h"
#include "figure/ViewTransform.h"
#include "walker/BranchWalker.h"

// The drawing pass of a document: the frame's three rules (hover, drag at
// the selection, normal) through a view that may zoom, and the branch that
// a key would act on shown marked. The program with no document never comes
// here: its pass is drawPass, as it always was.
namespace sprout {

// A square at figure corner (x, y) covers the window pixels from
// floor(x * scale + left) to floor(x * scale + left + 8 * scale), at least
// one pixel each way: at scale 1 with whole offsets, the 8 by 8 square at
// the corner shifted by the view, as drawPass draws it.
//
// The pointer is taken back into the figure's plane in full precision: a
// square is hovered when the pointer's figure point lies strictly inside
// it, and a drag measures and grows toward that point's whole part, so
// that growth takes the walker's own 20-pixel steps in figure coordinates
// and the same figure-point path grows the same word at every zoom.
//
// From the selected command to the end of its branch (the commands a prune
// erases: up to its closing "]", or to the end of the word) squares that
// neither rule colours red are drawn in `marked`.
//
// With `bounds`, also gathers there every square, drawn or off the window
// (a frame that needs them pays for them).
void drawDocumentPass(SDL_Surface* screen, const Colours& colours,
                      Uint32 marked, const Input& input, BranchWalker& roots,
                      const ViewTransform& view,
                      SquareBounds* bounds = nullptr);

}  // namespace sprout

#endif  // SPROUT_APP_DOCUMENTPASS_H
