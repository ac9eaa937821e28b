#include "turtle/Turtle.h"

#include <cmath>

namespace sprout {

namespace {

// a + b formed in double precision and rounded once to single precision.
float sumRounded(float a, float b) {
  return static_cast<float>(static_cast<double>(a) + static_cast<double>(b));
}

// The product of two floats is exact in double, so this rounds only once.
float productSumRounded(float a, float b, float c) {
  return static_cast<float>(static_cast<double>(a) * static_cast<double>(b) +
                            static_cast<double>(c));
}

}  // namespace

void Turtle::reset(int newX, int newY) {
  x = static_cast<float>(newX);
  y = static_cast<float>(newY);
  heading = kInitialHeading;
  step = kInitialStep;
}

void Turtle::turn(float delta) { heading = sumRounded(heading, delta); }

void Turtle::lengthen(float delta) { step = sumRounded(step, delta); }

void Turtle::advance() {
  // Sine and cosine are rounded to single precision before they are used:
  // near heading 0 the cosine then becomes exactly 1 and y grows by exactly
  // one step.
  const float s = static_cast<float>(std::sin(static_cast<double>(heading)));
  x = productSumRounded(s, step, x);
  const float c = static_cast<float>(std::cos(static_cast<double>(heading)));
  y = productSumRounded(c, step, y);
}

void Turtle::resetHeading() { heading = kInitialHeading; }

void Turtle::copyFrom(const Turtle& other) {
  x = static_cast<float>(other.getX());
  y = static_cast<float>(other.getY());
  heading = other.getHeading();
  step = static_cast<float>(other.getStep());
}

}  // namespace sprout
