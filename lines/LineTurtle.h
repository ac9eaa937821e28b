#ifndef SPROUT_LINES_LINETURTLE_H
#define SPROUT_LINES_LINETURTLE_H

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sprout {

// A point of the picture's plane: x right, y down, in pixels.
struct LinePoint {
  double x = 0;
  double y = 0;
};

// Where the line turtle starts and how it moves.
struct TurtleSettings {
  double angle = 90;    // degrees a + or - turns
  double step = 10;     // pixels a letter that draws or moves goes
  double heading = 90;  // degrees counter-clockwise from the right: up
  LinePoint start{};
  // The letters that draw a line forward and those that move without
  // drawing; a letter named in both draws. The turtle's own commands
  // (+ - | [ ]) stay what they are whatever these name.
  std::string draws = "FG";
  std::string moves = "fg";
};

// The turtle of the L-system literature, in double precision: F and G draw a
// line forward by the step, f and g move without drawing (or the letters
// the settings name instead), + turns left (counter-clockwise on the
// picture) and - right by the angle, | turns around, [ saves and ]
// restores position and heading (a ] with nothing saved does nothing), and
// every other byte does nothing.
//
// Each line goes to the sink as it is drawn:
//   sink.line(from, to, depth, straightOn)
// with `depth` the brackets open around it and `straightOn` true when it
// continues the line before it in the same heading with nothing but inert
// bytes between, so that a drawing may merge the two into one.
//
// The heading is held as a count of turns and of turnarounds, not as a sum
// of degrees: a heading reached again by any path has the same bits again,
// and a long word accumulates no error in it. The word comes in pieces fed
// in order; the turtle keeps nothing of them but the states its open
// brackets saved.
class LineTurtle {
 public:
  explicit LineTurtle(const TurtleSettings& settings)
      : angle_(settings.angle),
        step_(settings.step),
        heading_(settings.heading),
        position_(settings.start) {
    for (const char letter : settings.moves) letters_[index(letter)] = kMove;
    for (const char letter : settings.draws) letters_[index(letter)] = kDraw;
    direction_ = directionOf(0);
  }

  template <typename Sink>
  void feed(std::string_view piece, Sink& sink) {
    for (const char symbol : piece) {
      switch (symbol) {
        case '+':
          turn(1);
          break;
        case '-':
          turn(-1);
          break;
        case '|':
          turnedAround_ = !turnedAround_;
          direction_ = {-direction_.x, -direction_.y};
          straightOn_ = false;
          break;
        case '[':
          saved_.push_back({position_, turns_, turnedAround_});
          straightOn_ = false;
          break;
        case ']':
          if (!saved_.empty()) {
            const State state = saved_.back();
            saved_.pop_back();
            position_ = state.position;
            turns_ = state.turns;
            turnedAround_ = state.turnedAround;
            direction_ = directionOf(turns_);
            if (turnedAround_) direction_ = {-direction_.x, -direction_.y};
          }
          straightOn_ = false;
          break;
        default:
          // The letters are looked up only past the commands' cases: the
          // switch stays the jump it was, and a letter costs one load.
          if (letters_[index(symbol)] == kDraw) {
            const LinePoint from = position_;
            position_ = advanced();
            sink.line(from, position_, saved_.size(), straightOn_);
            straightOn_ = true;
          } else if (letters_[index(symbol)] == kMove) {
            position_ = advanced();
            straightOn_ = false;
          }
          break;
      }
    }
  }

  LinePoint position() const { return position_; }
  std::size_t depth() const { return saved_.size(); }

 private:
  enum Letter : std::uint8_t { kInert, kDraw, kMove };
  static std::size_t index(char symbol) {
    return static_cast<unsigned char>(symbol);
  }

  struct State {
    LinePoint position;
    std::int64_t turns;
    bool turnedAround;
  };
  // A direction already worked out for a count of turns: most figures visit
  // only a few headings, and sine and cosine would cost more than the rest
  // of a step.
  struct Cached {
    std::int64_t turns = 0;
    LinePoint direction;
    bool valid = false;
  };

  LinePoint advanced() const {
    return {position_.x + step_ * direction_.x,
            position_.y + step_ * direction_.y};
  }

  void turn(std::int64_t by) {
    turns_ += by;
    direction_ = directionOf(turns_);
    if (turnedAround_) direction_ = {-direction_.x, -direction_.y};
    straightOn_ = false;
  }

  // The unit vector of the start heading turned `turns` times, not turned
  // around.
  LinePoint directionOf(std::int64_t turns) {
    Cached& cached = cache_[static_cast<std::uint64_t>(turns) % kCache];
    if (!cached.valid || cached.turns != turns) {
      const double degrees =
          std::fmod(heading_ + angle_ * static_cast<double>(turns), 360.0);
      const double radians = degrees * (kPi / 180.0);
      // y grows downwards: a left turn (counter-clockwise) lowers it.
      cached = {turns, {std::cos(radians), -std::sin(radians)}, true};
    }
    return cached.direction;
  }

  static constexpr double kPi = 3.14159265358979323846;
  static constexpr std::size_t kCache = 256;

  double angle_;
  double step_;
  double heading_;
  LinePoint position_;
  LinePoint direction_;
  std::int64_t turns_ = 0;
  bool turnedAround_ = false;
  bool straightOn_ = false;
  std::vector<State> saved_;
  std::array<Letter, 256> letters_{};
  std::array<Cached, kCache> cache_{};
};

}  // namespace sprout

#endif  // SPROUT_LINES_LINETURTLE_H
