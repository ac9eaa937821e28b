#include "app/LineFigure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "figure/Figure.h"

namespace sprout {

namespace {

double squaredDistance(const LinePoint& a, const LinePoint& b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  return dx * dx + dy * dy;
}

bool sameView(const ViewTransform& a, const ViewTransform& b) {
  return a.scale == b.scale && a.left == b.left && a.top == b.top;
}

// The figure point at the centre of the window's pixel (x, y): lines are
// drawn from the plane's point, and the pixel covers the square from
// there, its centre half a pixel on.
LinePoint figurePoint(const ViewTransform& view, int x, int y) {
  return {view.figureX(x + 0.5), view.figureY(y + 0.5)};
}

}  // namespace

LineFigure::LineFigure(const LineRequest& request,
                       std::unique_ptr<LinePainter> painter)
    : settings_(request.turtle),
      style_(request.style),
      painter_(std::move(painter)) {
  settings_.start = kLineWindowStart;
}

void LineFigure::follow(const std::string& word) {
  word_ = word;
  segments_ = traceSegments(word_, settings_);
  changed_ = true;
  hoverFresh_ = false;
}

void LineFigure::followGrown(const std::string& word, std::size_t from,
                             std::size_t to, LineTurtle turtle) {
  // The grown branches are bracketed: the lines after them stay as they
  // were, their commands further on, and only the first of them no longer
  // continues a line straight on. So the new lines alone are traced, which
  // a drag on a large figure would otherwise pay for the whole word every
  // frame.
  std::vector<LineSegment> grown;
  appendSegments(turtle, std::string_view(word).substr(from, to - from), from,
                 grown);
  const std::size_t at = firstSegmentFrom(segments_, from);
  for (std::size_t i = at; i < segments_.size(); ++i) {
    segments_[i].command += to - from;
  }
  if (at < segments_.size()) segments_[at].straightOn = false;
  segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(at),
                   grown.begin(), grown.end());
  word_ = word;
  hoverFresh_ = false;
  // Every branch a frame grows goes inside the one before, so the commands
  // it grew are one run of the word.
  if (!changed_) {
    grownFrom_ = from;
    grownTo_ = to;
  }
}

ViewTransform LineFigure::placement(const std::string& word) {
  follow(word);
  if (segments_.empty()) return ViewTransform{};
  double left = std::numeric_limits<double>::infinity();
  double top = left;
  double right = -left;
  double bottom = -left;
  for (const LineSegment& s : segments_) {
    left = std::min({left, s.from.x, s.to.x});
    top = std::min({top, s.from.y, s.to.y});
    right = std::max({right, s.from.x, s.to.x});
    bottom = std::max({bottom, s.from.y, s.to.y});
  }
  const double reach = style_.width / 2;
  if (left - reach >= 0 && top - reach >= 0 && right + reach <= kWindowWidth &&
      bottom + reach <= kWindowHeight) {
    return ViewTransform{};
  }
  // The corner that lsystem --fit gives its picture: the figure's box and
  // the margin, on whole pixels.
  const double margin = kFitMargin + reach;
  const double viewX = -std::floor(left - margin);
  const double viewY = -std::floor(top - margin);
  constexpr double kFar = 1 << 30;
  ViewTransform home;
  home.left = std::clamp(viewX, -kFar, kFar);
  home.top = std::clamp(viewY, -kFar, kFar);
  return home;
}

void LineFigure::hover(const Input& input, BranchWalker& roots,
                       const ViewTransform& view) {
  if (hoverFresh_ && input.px == hoverX_ && input.py == hoverY_ &&
      sameView(view, hoverView_)) {
    return;
  }
  hoverX_ = input.px;
  hoverY_ = input.py;
  hoverView_ = view;
  hoverFresh_ = true;
  // The reach is the window's pixels, whatever the zoom.
  const std::optional<std::size_t> nearest =
      nearestSegment(segments_, figurePoint(view, input.px, input.py),
                     kHoverReach / view.scale);
  // Command 0 is never selected, as the squares' first square.
  if (nearest && segments_[*nearest].command != 0) {
    roots.selection = static_cast<std::int32_t>(segments_[*nearest].command);
  }
}

void LineFigure::grow(const Input& input, BranchWalker& roots,
                      const ViewTransform& view) {
  const LinePoint target = figurePoint(view, input.px, input.py);
  std::int32_t at = roots.selection;
  if (!grower_ || growingFrom_ != at) {
    grower_ =
        turtleAfter(roots.program, static_cast<std::size_t>(at), settings_);
    growingFrom_ = at;
  }
  const double reach = settings_.step * settings_.step;
  const auto grownFrom = static_cast<std::size_t>(at) + 1;
  const LineTurtle before = *grower_;
  std::size_t grownCount = 0;
  for (int n = 0; n < kMostGrownPerFrame; ++n) {
    if (squaredDistance(grower_->position(), target) <= reach) break;
    const std::optional<std::string> branch =
        branchToward(*grower_, settings_, target);
    if (!branch) break;
    // The turtle goes into the branch and stays after its F, the command
    // the next one grows from.
    struct Ignore {
      void line(const LinePoint&, const LinePoint&, std::size_t, bool) {}
    } ignore;
    grower_->feed(std::string_view(*branch).substr(0, branch->size() - 1),
                  ignore);
    roots.program.insert(static_cast<std::size_t>(at) + 1, *branch);
    at += static_cast<std::int32_t>(branch->size()) - 1;
    grownCount += branch->size();
  }
  roots.selection = at;
  growingFrom_ = at;
  if (grownCount > 0) {
    followGrown(roots.program, grownFrom, grownFrom + grownCount, before);
  }
}

void LineFigure::draw(SDL_Surface* screen, const Input& input,
                      BranchWalker& roots, const ViewTransform& view) {
  if (roots.program.size() != word_.size() || roots.program != word_) {
    follow(roots.program);
  }
  if (input.drag && roots.hasSelection()) {
    grow(input, roots, view);
  } else {
    grower_.reset();
    hover(input, roots, view);
  }
  if (!sameView(view, shownView_)) changed_ = true;
  // A drag's branches were drawn over the figure as they grew; once it
  // ends, the figure is drawn anew in the word's order, as a picture of the
  // word draws it.
  if (dragging_ && !input.drag) changed_ = true;
  dragging_ = input.drag;
  LineScene scene{segments_, style_, view};
  scene.figureChanged = changed_;
  if (!changed_ && grownFrom_ < grownTo_) {
    scene.addedFirst = firstSegmentFrom(segments_, grownFrom_);
    scene.addedLast = firstSegmentFrom(segments_, grownTo_);
  }
  if (roots.hasSelection()) {
    const auto from = static_cast<std::size_t>(roots.selection);
    scene.markFirst = firstSegmentFrom(segments_, from);
    scene.markLast = firstSegmentFrom(segments_, branchEnd(word_, from));
  }
  if (painter_) painter_->paint(screen, scene);
  changed_ = false;
  grownFrom_ = grownTo_ = 0;
  shownView_ = view;
}

}  // namespace sprout
