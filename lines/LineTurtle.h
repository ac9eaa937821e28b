#ifndef SPROUT_LINES_LINETURTLE_H
#define SPROUT_LINES_LINETURTLE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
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
  // Modules carry parameters, as the rule language prints them: F(l) and
  // G(l) draw l, f(l) and g(l) move l, +(a) and -(a) turn a degrees, !(w)
  // sets the width of the lines that follow to w pixels and ! alone thins
  // it by `thinning`; other parameters (the 3D turns' "&(a)") are read and
  // do nothing.
  bool parameters = false;
  // Pixels a unit of those lengths goes (--scale, "scale:"): the rule
  // language's lengths are the model's units, 1 a pixel unless a text or
  // the command says otherwise. The step of a letter without one stays in
  // pixels.
  double scale = 1;
  // The width and thinning the lines are drawn with before a ! sets one
  // (LineStyle's): a ! alone thins the width of its branch depth.
  double width = 1;
  double thinning = 1;
  // The letters that draw a line forward and those that move without
  // drawing; a letter named in both draws. The turtle's own commands
  // (+ - | [ ], and ! in modules) stay what they are whatever these name.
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
// Modules with parameters also set the width: a sink that has
//   sink.width(pixels)
// hears of each change before the lines it holds for, NaN being the
// style's width of each line's depth again (a ] back out of every !). The
// width is saved and restored with the position. A plain word's ! is a
// byte like any other, as it always was.
//
// The heading is held as a count of turns and of turnarounds, not as a sum
// of degrees: a heading reached again by any path has the same bits again,
// and a long word accumulates no error in it. The word comes in pieces fed
// in order; the turtle keeps nothing of them but the states its open
// brackets saved.
class LineTurtle {
 public:
  explicit LineTurtle(const TurtleSettings& settings)
      // Reduced (exactly) to less than a full turn, so that the heading of
      // any count of turns stays a finite number: 1e308 degrees times two
      // turns is no angle at all.
      : angle_(std::fmod(settings.angle, 360.0)),
        step_(settings.step),
        scale_(settings.scale),
        heading_(std::fmod(settings.heading, 360.0)),
        position_(settings.start),
        parameters_(settings.parameters),
        baseWidth_(settings.width),
        thinning_(settings.thinning) {
    for (const char letter : settings.moves) letters_[index(letter)] = kMove;
    for (const char letter : settings.draws) letters_[index(letter)] = kDraw;
    direction_ = directionOf(0);
  }

  template <typename Sink>
  void feed(std::string_view piece, Sink& sink) {
    if (parameters_) {
      feedModules(piece, sink);
      return;
    }
    for (const char symbol : piece) act(symbol, nullptr, sink);
  }

  // One command, a module with `parameter` its first parameter (null: it
  // has none): a word of modules held as values, which a program tracing
  // them one by one need not print and read again.
  template <typename Sink>
  void command(char symbol, const double* parameter, Sink& sink) {
    act(symbol, parameter, sink);
  }
  // Each byte of `piece` a command without parameters, in either kind of
  // word: a branch grown into a word of modules.
  template <typename Sink>
  void commands(std::string_view piece, Sink& sink) {
    for (const char symbol : piece) act(symbol, nullptr, sink);
  }

  // Ends a word of modules with parameters: its last module may still be
  // waiting for a "(" that never comes. Does nothing for plain words.
  template <typename Sink>
  void finish(Sink& sink) {
    if (pending_ != 0 && !inList_) act(pending_, nullptr, sink);
    pending_ = 0;
    inList_ = false;
  }

  LinePoint position() const { return position_; }
  std::size_t depth() const { return saved_.size(); }
  // The width a ! set for the lines that follow; NaN when none did, each
  // line then drawn in the style's width of its depth.
  double width() const { return width_; }

  // The unit vector of `heading` turned `turns` times by `angle`, both
  // already less than a full turn, as the turtle works it out.
  static LinePoint direction(double heading, double angle, std::int64_t turns) {
    const double degrees =
        std::fmod(heading + angle * static_cast<double>(turns), 360.0);
    const double radians = degrees * (kPi / 180.0);
    // y grows downwards: a left turn (counter-clockwise) lowers it.
    return {std::cos(radians), -std::sin(radians)};
  }
  // The same turned `degrees` more by parameters, as the turtle works it
  // out once a parameter has turned it.
  static LinePoint direction(double heading, double angle, std::int64_t turns,
                             double degrees) {
    const double sum = std::fmod(
        heading + angle * static_cast<double>(turns) + degrees, 360.0);
    const double radians = sum * (kPi / 180.0);
    return {std::cos(radians), -std::sin(radians)};
  }

 private:
  // One module; `parameter` its first parameter, when it has one.
  template <typename Sink>
  void act(char symbol, const double* parameter, Sink& sink) {
    switch (symbol) {
      case '+':
        parameter ? turnBy(*parameter) : turn(1);
        break;
      case '-':
        parameter ? turnBy(-*parameter) : turn(-1);
        break;
      case '|':
        turnedAround_ = !turnedAround_;
        direction_ = {-direction_.x, -direction_.y};
        straightOn_ = false;
        break;
      case '[':
        saved_.push_back({position_, turns_, degrees_, turnedAround_, width_});
        straightOn_ = false;
        break;
      case ']':
        if (!saved_.empty()) {
          const State state = saved_.back();
          saved_.pop_back();
          position_ = state.position;
          turns_ = state.turns;
          degrees_ = state.degrees;
          turnedAround_ = state.turnedAround;
          direction_ = directionOf(turns_);
          if (turnedAround_) direction_ = {-direction_.x, -direction_.y};
          useWidth(state.width, sink);
        }
        straightOn_ = false;
        break;
      case '!':
        if (parameters_) {
          setWidth(parameter, sink);
          break;
        }
        [[fallthrough]];
      default:
        // The letters are looked up only past the commands' cases: the
        // switch stays the jump it was, and a letter costs one load.
        if (letters_[index(symbol)] == kDraw) {
          const LinePoint from = position_;
          position_ = parameter ? advanced(*parameter * scale_) : advanced();
          sink.line(from, position_, saved_.size(), straightOn_);
          straightOn_ = true;
        } else if (letters_[index(symbol)] == kMove) {
          position_ = parameter ? advanced(*parameter * scale_) : advanced();
          straightOn_ = false;
        }
        break;
    }
  }

  // Modules as "F(12.5,3)": a symbol waits for the "(" that may follow it,
  // across pieces, and acts with its first parameter.
  template <typename Sink>
  void feedModules(std::string_view piece, Sink& sink) {
    for (const char c : piece) {
      if (inList_) {
        if (c == ',' || c == ')') {
          if (!haveFirst_) {
            first_ = std::strtod(number_.c_str(), nullptr);
            haveFirst_ = true;
          }
          number_.clear();
          if (c == ')') {
            act(pending_, &first_, sink);
            pending_ = 0;
            inList_ = false;
          }
        } else if (!haveFirst_) {
          number_.push_back(c);
        }
      } else if (c == '(' && pending_ != 0) {
        inList_ = true;
        haveFirst_ = false;
        number_.clear();
      } else {
        if (pending_ != 0) act(pending_, nullptr, sink);
        pending_ = c;
      }
    }
  }

  enum Letter : std::uint8_t { kInert, kDraw, kMove };
  static std::size_t index(char symbol) {
    return static_cast<unsigned char>(symbol);
  }

  struct State {
    LinePoint position;
    std::int64_t turns;
    double degrees;
    bool turnedAround;
    double width;
  };
  // A direction already worked out for a count of turns: most figures visit
  // only a few headings, and sine and cosine would cost more than the rest
  // of a step.
  struct Cached {
    std::int64_t turns = 0;
    LinePoint direction;
    bool valid = false;
  };

  LinePoint advanced() const { return advanced(step_); }
  LinePoint advanced(double by) const {
    return {position_.x + by * direction_.x, position_.y + by * direction_.y};
  }

  // A turn of any size, held apart from the count of the angle's turns so
  // that words without one keep their headings' bits.
  void turnBy(double degrees) {
    degrees_ += degrees;
    direction_ = directionOf(turns_);
    if (turnedAround_) direction_ = {-direction_.x, -direction_.y};
    straightOn_ = false;
  }

  void turn(std::int64_t by) {
    turns_ += by;
    direction_ = directionOf(turns_);
    if (turnedAround_) direction_ = {-direction_.x, -direction_.y};
    straightOn_ = false;
  }

  // !(w) sets the width to w, at least 0 (a w that is not a number changes
  // nothing); ! alone thins the width in use, the style's at this depth
  // when none is set, by the thinning: with no thinning it changes nothing.
  template <typename Sink>
  void setWidth(const double* parameter, Sink& sink) {
    double width = width_;
    if (parameter != nullptr) {
      if (std::isnan(*parameter)) return;
      width = std::max(*parameter, 0.0);
    } else {
      if (std::isnan(width)) {
        width = baseWidth_ *
                std::pow(thinning_, static_cast<double>(saved_.size()));
      }
      width *= thinning_;
    }
    useWidth(width, sink);
  }

  template <typename Sink>
  void useWidth(double width, Sink& sink) {
    const bool same = std::isnan(width) ? std::isnan(width_) : width == width_;
    if (same) return;
    width_ = width;
    // A line of another width is no longer one with the line before it.
    straightOn_ = false;
    tellWidth(sink, width, 0);
  }

  // Sinks without a width() draw every line in the style's pens.
  template <typename Sink>
  static auto tellWidth(Sink& sink, double width, int)
      -> decltype(sink.width(width)) {
    return sink.width(width);
  }
  template <typename Sink>
  static void tellWidth(Sink& /*sink*/, double /*width*/, long /*unused*/) {}

  // The unit vector of the start heading turned `turns` times, not turned
  // around.
  LinePoint directionOf(std::int64_t turns) {
    if (degrees_ != 0) {
      const double degrees = std::fmod(
          heading_ + angle_ * static_cast<double>(turns) + degrees_, 360.0);
      const double radians = degrees * (kPi / 180.0);
      return {std::cos(radians), -std::sin(radians)};
    }
    Cached& cached = cache_[static_cast<std::uint64_t>(turns) % kCache];
    if (!cached.valid || cached.turns != turns) {
      cached = {turns, direction(heading_, angle_, turns), true};
    }
    return cached.direction;
  }

  static constexpr double kPi = 3.14159265358979323846;
  static constexpr std::size_t kCache = 256;

  double angle_;
  double step_;
  double scale_;
  double heading_;
  LinePoint position_;
  LinePoint direction_;
  std::int64_t turns_ = 0;
  double degrees_ = 0;  // turned by parameters, beyond the turns
  bool turnedAround_ = false;
  bool straightOn_ = false;
  std::vector<State> saved_;
  std::array<Letter, 256> letters_{};
  std::array<Cached, kCache> cache_{};
  // Reading modules with parameters.
  bool parameters_;
  double baseWidth_;
  double thinning_;
  // The width a ! set; NaN: none, each line the style's of its depth.
  double width_ = std::numeric_limits<double>::quiet_NaN();
  char pending_ = 0;
  bool inList_ = false;
  bool haveFirst_ = false;
  double first_ = 0;
  std::string number_;
};

}  // namespace sprout

#endif  // SPROUT_LINES_LINETURTLE_H
