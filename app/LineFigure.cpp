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

constexpr double kNone = std::numeric_limits<double>::infinity();
// 2^52: past it, doubles no longer hold every half pixel.
constexpr double kFar = 4503599627370496.0;

// Widens the box from `low` to `high` to the ends of segments [first, last).
template <typename Iterator>
void include(Iterator first, Iterator last, LinePoint& low, LinePoint& high) {
  for (Iterator s = first; s != last; ++s) {
    low.x = std::min({low.x, s->from.x, s->to.x});
    low.y = std::min({low.y, s->from.y, s->to.y});
    high.x = std::max({high.x, s->from.x, s->to.x});
    high.y = std::max({high.y, s->from.y, s->to.y});
  }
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

ModuleParameters moduleParametersOf(const Document& document) {
  ModuleParameters out;
  const CommandParameters held = document.parameters();
  if (held.first == nullptr) return out;
  const std::size_t count = document.word().size();
  out.first.assign(held.first, held.first + count + 1);
  out.values.assign(held.values, held.values + held.first[count]);
  return out;
}

LineFigure::LineFigure(const LineRequest& request,
                       std::unique_ptr<LinePainter> painter)
    : settings_(request.turtle),
      style_(request.style),
      painter_(std::move(painter)) {
  settings_.start = kLineWindowStart;
  // A ! alone thins the style's width of its depth, as in lsystem.
  settings_.width = style_.width;
  settings_.thinning = style_.thinning;
}

bool LineFigure::sameParameters(const std::string& word) const {
  if (!settings_.parameters || document_ == nullptr ||
      document_->word() != word) {
    return parameters_.first.empty();
  }
  // A rewrite may change the parameters alone: F(x) -> F(x*2).
  return tracedRevision_ == document_->revision();
}

void LineFigure::follow(const std::string& word) {
  if (traced_ && word.size() == word_.size() && word == word_ &&
      sameParameters(word)) {
    return;
  }
  traced_ = true;
  word_ = word;
  // Outside a drag the walker's word is the document's; within one, the
  // grown commands' parameters are kept as they grow.
  parameters_ = {};
  tracedRevision_.reset();
  if (settings_.parameters && document_ != nullptr &&
      document_->word() == word) {
    parameters_ = moduleParametersOf(*document_);
    tracedRevision_ = document_->revision();
  }
  widths_ = {};
  segments_ = traceSegments(word_, settings_, parameters_, &widths_);
  low_ = {kNone, kNone};
  high_ = {-kNone, -kNone};
  include(segments_.begin(), segments_.end(), low_, high_);
  changed_ = true;
  hoverFresh_ = false;
  indexed_ = false;
}

void LineFigure::followGrown(const std::string& word, std::size_t from,
                             std::size_t to, LineTurtle turtle) {
  // The grown branches are bracketed: the lines after them stay as they
  // were, their commands further on, and only the first of them no longer
  // continues a line straight on. So the new lines alone are traced, which
  // a drag on a large figure would otherwise pay for the whole word every
  // frame.
  std::vector<LineSegment> grown;
  LineWidths grownWidths;
  appendSegments(turtle, std::string_view(word).substr(from, to - from), from,
                 grown, parameters_, &grownWidths);
  const std::size_t at = firstSegmentFrom(segments_, from);
  // The grown lines take the width where they grew.
  if (!widths_.of.empty() || !grownWidths.of.empty()) {
    constexpr double kPen = std::numeric_limits<double>::quiet_NaN();
    widths_.of.resize(segments_.size(), kPen);
    grownWidths.of.resize(grown.size(), kPen);
    widths_.of.insert(widths_.of.begin() + static_cast<std::ptrdiff_t>(at),
                      grownWidths.of.begin(), grownWidths.of.end());
    widths_.widest = std::max(widths_.widest, grownWidths.widest);
  }
  for (std::size_t i = at; i < segments_.size(); ++i) {
    segments_[i].command += to - from;
  }
  if (at < segments_.size()) segments_[at].straightOn = false;
  segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(at),
                   grown.begin(), grown.end());
  include(grown.begin(), grown.end(), low_, high_);
  word_ = word;
  hoverFresh_ = false;
  // The index keeps up with a drag, and is made again once the grown lines
  // that it looks at every time are a good share of the figure.
  if (indexed_) {
    index_.inserted(at, grown.size());
    if (index_.unlisted() * kUnlistedShare > segments_.size()) {
      indexed_ = false;
    }
  }
  // Every branch a frame grows goes inside the one before, so the commands
  // it grew are one run of the word.
  if (!changed_) {
    grownFrom_ = from;
    grownTo_ = to;
  }
}

std::optional<PictureArea> LineFigure::area(const std::string& word) {
  follow(word);
  if (low_.x > high_.x) return std::nullopt;
  // Whole pixels outward, as lsystem --fit sizes its picture. A figure
  // past 2^52 pixels across is drawn as if it ended there: no window could
  // tell it from one that does.
  const double reach = std::max(style_.width, widths_.widest) / 2;
  const auto whole = [](double v) { return std::clamp(v, -kFar, kFar); };
  const double left = whole(std::floor(low_.x - reach));
  const double top = whole(std::floor(low_.y - reach));
  return PictureArea{
      static_cast<std::int64_t>(left), static_cast<std::int64_t>(top),
      static_cast<std::int64_t>(whole(std::ceil(high_.x + reach)) - left),
      static_cast<std::int64_t>(whole(std::ceil(high_.y + reach)) - top)};
}

ViewTransform LineFigure::placement(const std::string& word) {
  const std::optional<PictureArea> box = area(word);
  ViewTransform home;
  if (!box || (box->left >= 0 && box->top >= 0 &&
               box->left + box->width <= kWindowWidth &&
               box->top + box->height <= kWindowHeight)) {
    return home;
  }
  // The corner that lsystem --fit gives its picture: the figure's box and
  // the margin, on whole pixels.
  home.left = static_cast<double>(kFitMargin - box->left);
  home.top = static_cast<double>(kFitMargin - box->top);
  return home;
}

std::optional<ViewTransform> LineFigure::fitting(const std::string& word,
                                                 int width, int height) {
  const std::optional<PictureArea> box = area(word);
  if (!box) return std::nullopt;
  ViewTransform view = ViewTransform::fitting(*box, width, height, kFitMargin);
  // Less than half a pixel each way.
  const double x = view.windowX(settings_.start.x);
  const double y = view.windowY(settings_.start.y);
  view.left += std::floor(x) + 0.5 - x;
  view.top += std::floor(y) + 0.5 - y;
  return view;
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
  const LinePoint at = figurePoint(view, input.px, input.py);
  const double reach = kHoverReach / view.scale;
  std::optional<std::size_t> nearest;
  if (segments_.size() < kIndexFrom) {
    nearest = nearestSegment(segments_, at, reach);
  } else {
    if (!indexed_) {
      index_ = SegmentIndex(segments_);
      indexed_ = true;
    }
    nearest = index_.nearest(segments_, at, reach);
  }
  // Command 0 is never selected, as the squares' first square: hovering
  // its line selects none, so that a drag from it grows nothing rather
  // than a branch elsewhere, from the line hovered before.
  if (nearest) {
    roots.selection = static_cast<std::int32_t>(segments_[*nearest].command);
  }
}

void LineFigure::grow(const Input& input, BranchWalker& roots,
                      const ViewTransform& view) {
  const LinePoint target = figurePoint(view, input.px, input.py);
  std::int32_t at = roots.selection;
  if (!grower_ || growingFrom_ != at) {
    grower_ = turtleAfter(roots.program, static_cast<std::size_t>(at),
                          settings_, parameters_);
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
    grower_->commands(std::string_view(*branch).substr(0, branch->size() - 1),
                      ignore);
    roots.program.insert(static_cast<std::size_t>(at) + 1, *branch);
    parameters_.inserted(static_cast<std::size_t>(at) + 1, branch->size());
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
  follow(roots.program);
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
  if (!widths_.of.empty()) scene.widths = &widths_;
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
