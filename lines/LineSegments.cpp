#include "lines/LineSegments.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sprout {

namespace {

struct Collect {
  std::vector<LineSegment>& out;
  void line(const LinePoint& from, const LinePoint& to, std::size_t depth,
            bool straightOn) {
    out.push_back({from, to, static_cast<std::uint32_t>(depth), straightOn, 0});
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

void appendSegments(LineTurtle& turtle, std::string_view piece,
                    std::size_t firstCommand, std::vector<LineSegment>& out) {
  const std::size_t before = out.size();
  Collect collect{out};
  turtle.feed(piece, collect);
  // Only F and G draw, one line each: the k-th line is the k-th of them.
  std::size_t k = before;
  for (std::size_t i = 0; i < piece.size() && k < out.size(); ++i) {
    if (piece[i] == 'F' || piece[i] == 'G') out[k++].command = firstCommand + i;
  }
}

std::vector<LineSegment> traceSegments(std::string_view word,
                                       const TurtleSettings& settings) {
  std::vector<LineSegment> segments;
  LineTurtle turtle(settings);
  appendSegments(turtle, word, 0, segments);
  return segments;
}

std::optional<std::size_t> nearestSegment(
    const std::vector<LineSegment>& segments, const LinePoint& at,
    double reach) {
  // A scan, with a box test that rejects nearly every segment in a few
  // comparisons: on a million segments it costs far less than drawing them.
  std::optional<std::size_t> best;
  double bestDistance = reach * reach;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const LineSegment& s = segments[i];
    if (std::min(s.from.x, s.to.x) - reach > at.x ||
        std::max(s.from.x, s.to.x) + reach < at.x ||
        std::min(s.from.y, s.to.y) - reach > at.y ||
        std::max(s.from.y, s.to.y) + reach < at.y) {
      continue;
    }
    const double distance = squaredDistanceToSegment(s, at);
    if (distance <= bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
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
                       const TurtleSettings& settings) {
  LineTurtle turtle(settings);
  Probe ignored;
  turtle.feed(word.substr(0, at < word.size() ? at + 1 : word.size()), ignored);
  return turtle;
}

std::optional<std::string> branchToward(const LineTurtle& turtle,
                                        const TurtleSettings& settings,
                                        const LinePoint& target) {
  // The heading now, read off the line a copy of the turtle would draw.
  LineTurtle probe = turtle;
  Probe step;
  probe.feed("F", step);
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
  grown.feed(std::string_view(branch).substr(0, branch.size() - 1), drawn);
  if (squaredDistance(drawn.to, target) >= squaredDistance(step.from, target)) {
    return std::nullopt;
  }
  return branch;
}

}  // namespace sprout
