#include "lines/LineSegments.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sprout {

namespace {

struct Collect {
  std::vector<LineSegment>& out;
  LineWidths* widths = nullptr;
  double current = std::numeric_limits<double>::quiet_NaN();
  std::size_t command = 0;
  void line(const LinePoint& from, const LinePoint& to, std::size_t depth,
            bool straightOn) {
    out.push_back(
        {from, to, static_cast<std::uint32_t>(depth), straightOn, command});
    // The widths are kept only once a ! gave one: a word without any
    // costs its lines nothing more.
    if (widths == nullptr || (widths->of.empty() && std::isnan(current))) {
      return;
    }
    widths->of.resize(out.size() - 1, std::numeric_limits<double>::quiet_NaN());
    widths->of.push_back(current);
  }
  void width(double pixels) {
    current = pixels;
    if (widths != nullptr && pixels > widths->widest) widths->widest = pixels;
  }
};

// Records the one line that a probe step draws.
struct Probe {
  LinePoint from;
  LinePoint to;
  void line(const LinePoint& a, const LinePoint& b, std::size_t /*depth*/,
            bool /*straightOn*/) {
    from = a;
    to = b;
  }
};

double squaredDistance(const LinePoint& a, const LinePoint& b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  return dx * dx + dy * dy;
}

double squaredDistanceToSegment(const LineSegment& s, const LinePoint& p) {
  const double dx = s.to.x - s.from.x;
  const double dy = s.to.y - s.from.y;
  const double length = dx * dx + dy * dy;
  double t = 0;
  if (length > 0) {
    t = std::clamp(((p.x - s.from.x) * dx + (p.y - s.from.y) * dy) / length,
                   0.0, 1.0);
  }
  return squaredDistance({s.from.x + t * dx, s.from.y + t * dy}, p);
}

constexpr double kPi = 3.14159265358979323846;

}  // namespace

void ModuleParameters::inserted(std::size_t at, std::size_t count) {
  if (first.empty()) return;
  first.insert(first.begin() + static_cast<std::ptrdiff_t>(at), count,
               first[at]);
}

void appendSegments(LineTurtle& turtle, std::string_view piece,
                    std::size_t firstCommand, std::vector<LineSegment>& out,
                    const ModuleParameters& parameters, LineWidths* widths) {
  Collect collect{out, widths, turtle.width()};
  // A command at a time, so that each line is known by the command that
  // drew it, whichever letters draw.
  for (std::size_t i = 0; i < piece.size(); ++i) {
    collect.command = firstCommand + i;
    turtle.command(piece[i], parameters.of(collect.command), collect);
  }
}

std::vector<LineSegment> traceSegments(std::string_view word,
                                       const TurtleSettings& settings,
                                       const ModuleParameters& parameters,
                                       LineWidths* widths) {
  std::vector<LineSegment> segments;
  LineTurtle turtle(settings);
  appendSegments(turtle, word, 0, segments, parameters, widths);
  return segments;
}

namespace {

// The nearest segment so far within reach of a point; of two as near, the
// later. Whatever order the segments come in, it ends on the same one.
struct Nearest {
  LinePoint at;
  double reach;
  double bestDistance;
  std::optional<std::size_t> best;

  Nearest(const LinePoint& point, double within)
      : at(point), reach(within), bestDistance(within * within) {}

  void consider(const LineSegment& s, std::size_t i) {
    // A box test that rejects nearly every segment in a few comparisons.
    if (std::min(s.from.x, s.to.x) - reach > at.x ||
        std::max(s.from.x, s.to.x) + reach < at.x ||
        std::min(s.from.y, s.to.y) - reach > at.y ||
        std::max(s.from.y, s.to.y) + reach < at.y) {
      return;
    }
    const double distance = squaredDistanceToSegment(s, at);
    if (distance < bestDistance ||
        (distance == bestDistance && (!best || i > *best))) {
      bestDistance = distance;
      best = i;
    }
  }
};

// A grid of about this many cells a segment: most cells then hold one or
// two, and a segment meets a few.
constexpr double kCellsPerSegment = 1;
// A segment across more cells than this is kept apart (wide_).
constexpr std::size_t kMostCellsPerSegment = 16;
// A search across more than this share of the cells scans the segments
// instead, which then costs no more.
constexpr std::size_t kScanFromShare = 4;

}  // namespace

std::optional<std::size_t> nearestSegment(
    const std::vector<LineSegment>& segments, const LinePoint& at,
    double reach) {
  Nearest nearest(at, reach);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    nearest.consider(segments[i], i);
  }
  return nearest.best;
}

SegmentIndex::SegmentIndex(const std::vector<LineSegment>& segments) {
  if (segments.empty() ||
      segments.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return;
  }
  LinePoint high{-std::numeric_limits<double>::infinity(),
                 -std::numeric_limits<double>::infinity()};
  low_ = {-high.x, -high.y};
  double length = 0;
  for (const LineSegment& s : segments) {
    low_.x = std::min({low_.x, s.from.x, s.to.x});
    low_.y = std::min({low_.y, s.from.y, s.to.y});
    high.x = std::max({high.x, s.from.x, s.to.x});
    high.y = std::max({high.y, s.from.y, s.to.y});
    length += std::abs(s.to.x - s.from.x) + std::abs(s.to.y - s.from.y);
  }
  const double wide = high.x - low_.x;
  const double tall = high.y - low_.y;
  if (!std::isfinite(wide) || !std::isfinite(tall) || !std::isfinite(length)) {
    return;
  }
  const auto count = static_cast<double>(segments.size());
  // Cells as long as a segment goes, on average, or larger where the
  // segments are few for their box.
  cell_ = std::max({length / count,
                    std::sqrt(wide * tall / (kCellsPerSegment * count)),
                    std::max(wide, tall) / 65536, 1e-300});
  const auto cellsAlong = [this](double side) {
    return static_cast<std::size_t>(std::floor(side / cell_)) + 1;
  };
  columns_ = cellsAlong(wide);
  rows_ = cellsAlong(tall);
  while (static_cast<double>(columns_) * static_cast<double>(rows_) >
         4 * kCellsPerSegment * count + 16) {
    cell_ *= 1.5;
    columns_ = cellsAlong(wide);
    rows_ = cellsAlong(tall);
  }
  // Counted first, then placed: one array for all the cells' lists.
  const std::size_t cells = columns_ * rows_;
  starts_.assign(cells + 1, 0);
  const auto eachCell = [&](const LineSegment& s, auto&& visit) {
    const std::size_t left = column(std::min(s.from.x, s.to.x));
    const std::size_t right = column(std::max(s.from.x, s.to.x));
    const std::size_t top = row(std::min(s.from.y, s.to.y));
    const std::size_t bottom = row(std::max(s.from.y, s.to.y));
    if ((right - left + 1) * (bottom - top + 1) > kMostCellsPerSegment) {
      return false;
    }
    for (std::size_t y = top; y <= bottom; ++y) {
      for (std::size_t x = left; x <= right; ++x) visit(y * columns_ + x);
    }
    return true;
  };
  for (const LineSegment& s : segments) {
    eachCell(s, [this](std::size_t k) { ++starts_[k + 1]; });
  }
  for (std::size_t k = 0; k < cells; ++k) starts_[k + 1] += starts_[k];
  entries_.resize(starts_[cells]);
  std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto index = static_cast<std::uint32_t>(i);
    if (!eachCell(segments[i],
                  [&](std::size_t k) { entries_[next[k]++] = index; })) {
      wide_.push_back(index);
    }
  }
  usable_ = true;
}

void SegmentIndex::inserted(std::size_t at, std::size_t count) {
  if (!usable_) return;
  if (entries_.size() + wide_.size() + count >=
      std::numeric_limits<std::uint32_t>::max()) {
    usable_ = false;
    return;
  }
  const auto shift = [at, count](std::uint32_t& index) {
    if (index >= at) index += static_cast<std::uint32_t>(count);
  };
  std::for_each(entries_.begin(), entries_.end(), shift);
  std::for_each(wide_.begin(), wide_.end(), shift);
  for (std::size_t i = at; i < at + count; ++i) {
    wide_.push_back(static_cast<std::uint32_t>(i));
  }
}

std::size_t SegmentIndex::column(double x) const {
  const double at = std::floor((x - low_.x) / cell_);
  return static_cast<std::size_t>(
      std::clamp(at, 0.0, static_cast<double>(columns_ - 1)));
}

std::size_t SegmentIndex::row(double y) const {
  const double at = std::floor((y - low_.y) / cell_);
  return static_cast<std::size_t>(
      std::clamp(at, 0.0, static_cast<double>(rows_ - 1)));
}

std::optional<std::size_t> SegmentIndex::nearest(
    const std::vector<LineSegment>& segments, const LinePoint& at,
    double reach) const {
  // A segment within reach has its box within reach too, so it is listed
  // in a cell that the reach's box meets: clamping both to the grid keeps
  // them meeting.
  const std::size_t left = usable_ ? column(at.x - reach) : 0;
  const std::size_t right = usable_ ? column(at.x + reach) : 0;
  const std::size_t top = usable_ ? row(at.y - reach) : 0;
  const std::size_t bottom = usable_ ? row(at.y + reach) : 0;
  const std::size_t searched = (right - left + 1) * (bottom - top + 1);
  if (!usable_ || !(reach >= 0) ||
      searched * kScanFromShare > columns_ * rows_) {
    return nearestSegment(segments, at, reach);
  }
  Nearest nearest(at, reach);
  for (std::size_t y = top; y <= bottom; ++y) {
    for (std::size_t x = left; x <= right; ++x) {
      const std::size_t k = y * columns_ + x;
      for (std::uint32_t e = starts_[k]; e < starts_[k + 1]; ++e) {
        nearest.consider(segments[entries_[e]], entries_[e]);
      }
    }
  }
  for (const std::uint32_t i : wide_) nearest.consider(segments[i], i);
  return nearest.best;
}

std::size_t firstSegmentFrom(const std::vector<LineSegment>& segments,
                             std::size_t command) {
  return static_cast<std::size_t>(
      std::lower_bound(
          segments.begin(), segments.end(), command,
          [](const LineSegment& s, std::size_t c) { return s.command < c; }) -
      segments.begin());
}

std::size_t branchEnd(std::string_view word, std::size_t at) {
  std::size_t depth = 0;
  for (std::size_t i = at; i < word.size(); ++i) {
    if (word[i] == '[') {
      ++depth;
    } else if (word[i] == ']') {
      if (depth == 0) return i;
      --depth;
    }
  }
  return word.size();
}

LineTurtle turtleAfter(std::string_view word, std::size_t at,
                       const TurtleSettings& settings,
                       const ModuleParameters& parameters) {
  LineTurtle turtle(settings);
  Probe ignored;
  const std::size_t end = at < word.size() ? at + 1 : word.size();
  for (std::size_t i = 0; i < end; ++i) {
    turtle.command(word[i], parameters.of(i), ignored);
  }
  return turtle;
}

std::optional<std::string> branchToward(const LineTurtle& turtle,
                                        const TurtleSettings& settings,
                                        const LinePoint& target) {
  // The heading now, read off the line a copy of the turtle would draw.
  LineTurtle probe = turtle;
  Probe step;
  probe.commands("F", step);
  const double now =
      std::atan2(-(step.to.y - step.from.y), step.to.x - step.from.x);
  const double toward =
      std::atan2(-(target.y - step.from.y), target.x - step.from.x);
  const double angle = settings.angle * (kPi / 180);
  // Turns beyond half a circle only come round again; a tiny angle is
  // bounded all the same, to keep a frame's work bounded.
  const double turnsForHalf =
      std::abs(angle) > 0 ? std::ceil(kPi / std::abs(angle)) : 0;
  const auto most = static_cast<long>(std::min(turnsForHalf, 3600.0));
  long bestTurns = 0;
  double bestOff = std::numeric_limits<double>::infinity();
  for (long magnitude = 0; magnitude <= most; ++magnitude) {
    for (const long turns : {magnitude, -magnitude}) {
      const double heading = now + static_cast<double>(turns) * angle;
      const double off = std::abs(std::remainder(heading - toward, 2 * kPi));
      // Strictly nearer only: of two as near, the fewer turns, then left.
      if (off < bestOff - 1e-12) {
        bestOff = off;
        bestTurns = turns;
      }
      if (magnitude == 0) break;
    }
  }
  std::string branch = "[";
  branch.append(static_cast<std::size_t>(std::abs(bestTurns)),
                bestTurns > 0 ? '+' : '-');
  branch += "F]";
  // The turtle's own step decides where the end lands.
  LineTurtle grown = turtle;
  Probe drawn;
  grown.commands(std::string_view(branch).substr(0, branch.size() - 1), drawn);
  if (squaredDistance(drawn.to, target) >= squaredDistance(step.from, target)) {
    return std::nullopt;
  }
  return branch;
}

}  // namespace sprout
