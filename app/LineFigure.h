#ifndef SPROUT_APP_LINEFIGURE_H
#define SPROUT_APP_LINEFIGURE_H

// A document drawn with the line turtle, as `lsystem --turtle lines` draws
// it: the pointer within kHoverReach pixels of a line selects that line's
// command (the nearest line wins), the selected branch (from the selected
// command to its closing "]") is drawn marked, and a drag grows from the
// selected command a chain of bracketed branches toward the pointer, in the
// document's own step and angle, until the newest end is within a step of
// it.
//
// The hovering and growing are here, in the core, on the turtle's lines as
// values; the pixels are a LinePainter's, which the desktop makes with
// Cairo (app/DesktopLines.cpp) and the page with the browser's canvas
// (app/web/PageLines.cpp), so that the core never sees either.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SDL.h"
#include "app/FigureDrawing.h"
#include "app/Frame.h"
#include "figure/Figure.h"
#include "figure/ViewTransform.h"
#include "lines/LinePaths.h"
#include "lines/LineSegments.h"
#include "lines/LineSettings.h"
#include "walker/BranchWalker.h"

namespace sprout {

// What a painter draws in one frame.
struct LineScene {
  const std::vector<LineSegment>& segments;
  const LineStyle& style;
  // The plane's point (x, y) is drawn at window pixel
  // (x * scale + left, y * scale + top).
  ViewTransform view;
  // The segments or the view differ from the last frame's.
  bool figureChanged = true;
  // Otherwise: segments [addedFirst, addedLast) are new since the last
  // frame (a drag grew them), the others as they were.
  std::size_t addedFirst = 0;
  std::size_t addedLast = 0;
  // Segments [markFirst, markLast) are the selected branch's, drawn marked.
  std::size_t markFirst = 0;
  std::size_t markLast = 0;
  // The widths a word of modules' ! gave the segments, as lsystem draws
  // them; null for none.
  const LineWidths* widths = nullptr;
};

// The thinnest the marked branch is stroked, in window pixels: over white,
// a line of a pixel or less in the marked colour is hard to tell from the
// figure's own.
constexpr double kLineMarkedThinnest = 3;

// The pens of the scene's figure, and of its marked branch.
inline LinePens pensOf(const LineScene& scene, bool marked) {
  LinePens pens;
  if (scene.widths != nullptr) {
    pens.widths = &scene.widths->of;
    pens.widest = scene.widths->widest;
  }
  if (marked) pens.thinnest = kLineMarkedThinnest;
  return pens;
}

// Where the scene's view puts the plane's points: the one reading of the
// view that every painter makes.
inline LineTransform transformOf(const LineScene& scene) {
  return {scene.view.left, scene.view.top, scene.view.scale};
}

class LinePainter {
 public:
  virtual ~LinePainter() = default;
  // Draws the whole window: background, lines, the marked branch.
  virtual void paint(SDL_Surface* screen, const LineScene& scene) = 0;
};

// The desktop's painter (Cairo, app/DesktopLines.cpp); the page's, the
// browser's 2D canvas (app/web/PageLines.cpp).
std::unique_ptr<LinePainter> makeLinePainter();

// The colour of the marked branch: the squares' (figure/Figure.h).
constexpr Rgb kLineMarked{kMarked[0], kMarked[1], kMarked[2]};

// The parameters of the document's word, of which the line turtle reads
// each module's first: none where its notation gives none.
ModuleParameters moduleParametersOf(const Document& document);

class LineFigure : public FigureDrawing {
 public:
  // How near the pointer must come to a line to select its command.
  static constexpr double kHoverReach = 4;
  // The most branches one frame grows, so that a frame stays a frame
  // however far the pointer is.
  static constexpr int kMostGrownPerFrame = 4096;
  // Figures of fewer lines are hovered by a scan of them all, which costs
  // less than an index then.
  static constexpr std::size_t kIndexFrom = 4096;
  // The index is made again once more than this share of the lines are
  // looked at on every hover besides its grid's.
  static constexpr std::size_t kUnlistedShare = 64;

  LineFigure(const LineRequest& request, std::unique_ptr<LinePainter> painter);

  ViewTransform placement(const std::string& word) override;
  std::optional<PictureArea> area(const std::string& word) override;
  // Besides: the turtle's start on a pixel's centre, where lsystem starts
  // it, so that lines across the pixels at a scale of 1 stay as sharp as
  // in its pictures.
  std::optional<ViewTransform> fitting(const std::string& word, int width,
                                       int height) override;
  void draw(SDL_Surface* screen, const Input& input, BranchWalker& roots,
            const ViewTransform& view) override;
  // A word of modules (settings().parameters) is drawn with the
  // parameters that `document` holds for it.
  void follows(const Document& document) override {
    document_ = &document;
    traced_ = false;
  }

  // The lines of the word drawn last, from the window's start point.
  const std::vector<LineSegment>& segments() const { return segments_; }
  // Their widths, a word of modules' ! given.
  const LineWidths& widths() const { return widths_; }
  const TurtleSettings& settings() const { return settings_; }

 private:
  // Traces `word` unless it is the one traced last, with the same
  // parameters.
  void follow(const std::string& word);
  // Whether the document's parameters for `word` are those traced last.
  bool sameParameters(const std::string& word) const;
  // After a drag inserted commands [from, to) of the word, where `turtle`
  // stood before them.
  void followGrown(const std::string& word, std::size_t from, std::size_t to,
                   LineTurtle turtle);
  void hover(const Input& input, BranchWalker& roots,
             const ViewTransform& view);
  void grow(const Input& input, BranchWalker& roots, const ViewTransform& view);

  TurtleSettings settings_;
  LineStyle style_;
  std::unique_ptr<LinePainter> painter_;
  const Document* document_ = nullptr;
  std::string word_;
  // Of word_'s commands, as the document gave them and a drag grew them.
  ModuleParameters parameters_;
  // The document's revision they were read at; none when a drag's growth
  // or no document gave them.
  std::optional<std::uint64_t> tracedRevision_;
  bool traced_ = false;
  std::vector<LineSegment> segments_;
  LineWidths widths_;
  // Made on the first hover after the word changes; a drag's lines are
  // added to it as they grow.
  SegmentIndex index_;
  bool indexed_ = false;
  // The corners of the box of the segments' ends (low past high: none).
  LinePoint low_;
  LinePoint high_;
  bool changed_ = true;
  // Commands grown since the last frame, when only growth changed the word.
  std::size_t grownFrom_ = 0;
  std::size_t grownTo_ = 0;
  bool dragging_ = false;
  ViewTransform shownView_;
  // The pointer, word and view of the last hover: a still pointer over a
  // still figure selects nothing new.
  int hoverX_ = -1;
  int hoverY_ = -1;
  ViewTransform hoverView_;
  bool hoverFresh_ = false;
  // While a drag grows: the turtle after the selected command.
  std::optional<LineTurtle> grower_;
  std::int32_t growingFrom_ = 0;
};

}  // namespace sprout

#endif  // SPROUT_APP_LINEFIGURE_H
