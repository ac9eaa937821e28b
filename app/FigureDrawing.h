#ifndef SPROUT_APP_FIGUREDRAWING_H
#define SPROUT_APP_FIGUREDRAWING_H

// A document's figure drawn otherwise than in squares (in lines): the
// workbench hands it each frame's pointer, walker and view, and it hovers,
// grows and draws as the squares' drawing pass does for them.

#include <string>

#include "SDL.h"
#include "app/Frame.h"
#include "figure/ViewTransform.h"
#include "walker/BranchWalker.h"

namespace sprout {

class FigureDrawing {
 public:
  virtual ~FigureDrawing() = default;
  // Where the view stands when `word` opens: as the squares, the window's
  // own placement when the figure fits there, else its top left corner
  // kFitMargin pixels in.
  virtual ViewTransform placement(const std::string& word) = 0;
  // One frame after the events: selects the command under the pointer,
  // grows roots.program toward it while input.drag holds, and draws the
  // whole window.
  virtual void draw(SDL_Surface* screen, const Input& input,
                    BranchWalker& roots, const ViewTransform& view) = 0;
};

}  // namespace sprout

#endif  // SPROUT_APP_FIGUREDRAWING_H
