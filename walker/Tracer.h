#ifndef SPROUT_WALKER_TRACER_H
#define SPROUT_WALKER_TRACER_H

#include <string_view>

#include "figure/Figure.h"
#include "walker/BranchWalker.h"

namespace sprout {

// Traces a word as the window draws its program: from the start turtle of
// the window's setup at the seed point, every byte goes through the walker's
// own reading of the command alphabet and then leaves one square, at the
// turtle's integer position, with the sink: sink.square(x, y).
//
// The word comes in pieces, fed in order, and the tracer keeps nothing of
// them: only the turtle and the turtles saved by the brackets still open. An
// in-memory word is fed as one piece; a word streamed from the grammar is fed
// piece by piece as it is produced, so that it is drawn without ever being
// held. A picture that walks the word more than once (--fit: bounds first)
// uses a fresh tracer for every walk.
class Tracer {
 public:
  // The walker's program stays the seed it loads, unused: only its turtles
  // take part.
  Tracer() { walker_.setup(kSeedX, kSeedY); }

  template <typename Sink>
  void feed(std::string_view piece, Sink& sink) {
    for (const char command : piece) {
      walker_.interpret(command);
      sink.square(walker_.getX(), walker_.getY());
    }
  }

 private:
  BranchWalker walker_;
};

}  // namespace sprout

#endif  // SPROUT_WALKER_TRACER_H
