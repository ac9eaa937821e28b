#ifndef SPROUT_APP_FIGUREDRAWING_H
#define SPROUT_APP_FIGUREDRAWING_H

// A document's figure drawn otherwise than in squares (in lines): the
// workbench hands it each frame's pointer, walker and view, and it hovers,
// grows and draws as the squares' drawing pass does for them.

#include <optional>
#include <string>

#include "SDL.h"
#include "app/Frame.h"
#include "document/Document.h"
#include "figure/ViewTransform.h"
#include "walker/BranchWalker.h"

namespace sprout {

class FigureDrawing {
 public:
  virtual ~FigureDrawing() = default;
  // The document whose word the walker is handed, told before anything
  // else when the workbench draws with this figure and when it opens
  // another document in its place (it stays where it is, the workbench's
  // own): the word's commands hold no parameters, and a figure that draws
  // them asks the document.
  virtual void follows(const Document& /*document*/) {}
  // Where the view stands when `word` opens: as the squares, the window's
  // own placement when the figure fits there, else its top left corner
  // kFitMargin pixels in.
  virtual ViewTransform placement(const std::string& word) = 0;
  // The box of the figure of `word` on whole pixels of its plane, its
  // lines' width included: none when it draws nothing.
  virtual std::optional<PictureArea> area(const std::string& word) = 0;
  // The view that shows the whole figure of `word` centred in a window of
  // width by height, as large as the window holds it with kFitMargin
  // pixels free around: none when it draws nothing.
  virtual std::optional<ViewTransform> fitting(const std::string& word,
                                               int width, int height) = 0;
  // One frame after the events: selects the command under the pointer,
  // grows roots.program toward it while input.drag holds, and draws the
  // whole window.
  virtual void draw(SDL_Surface* screen, const Input& input,
                    BranchWalker& roots, const ViewTransform& view) = 0;
};

}  // namespace sprout

#endif  // SPROUT_APP_FIGUREDRAWING_H
