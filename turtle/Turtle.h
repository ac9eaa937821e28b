#ifndef SPROUT_TURTLE_TURTLE_H
#define SPROUT_TURTLE_TURTLE_H

namespace sprout {

// The drawing turtle: a position in window pixels (x right, y down), a heading
// in radians (0 straight down, positive turns counterclockwise on screen) and
// the length of one forward move.
//
// Every value is single precision and every operation rounds exactly where the
// figure's geometry says it does; the figure a user grows depends on those
// bits, so none of it may be "improved" to double precision or fused.
//
// A plain value type: copying it copies all four fields bit for bit, which is
// what save and restore rely on. copyFrom() is the lossy copy.
class Turtle {
 public:
  // Straight up, as 3.1416 rounded to single precision (bits 0x40490FF9).
  static constexpr float kInitialHeading = 3.1416F;
  static constexpr float kInitialStep = 20.0F;

  void reset(int newX, int newY);
  void turn(float delta);
  void lengthen(float delta);
  void advance();
  void resetHeading();
  // Takes x, y and step through the integer accessors (truncating them toward
  // zero) and the heading exactly.
  void copyFrom(const Turtle& other);

  // Truncation toward zero, as a float-to-int conversion does. Defined here
  // so that the per-command drawing pass inlines them.
  int getX() const { return static_cast<int>(x); }
  int getY() const { return static_cast<int>(y); }
  float getHeading() const { return heading; }
  int getStep() const { return static_cast<int>(step); }

  // Public so that the record can be inspected bit for bit; the fields carry
  // no invariant beyond being floats.
  float x = 0.0F;
  float y = 0.0F;
  float heading = 0.0F;
  float step = 0.0F;
};

}  // namespace sprout

#endif  // SPROUT_TURTLE_TURTLE_H
