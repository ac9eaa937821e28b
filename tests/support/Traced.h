#ifndef SPROUT_TESTS_SUPPORT_TRACED_H
#define SPROUT_TESTS_SUPPORT_TRACED_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "walker/Tracer.h"

namespace sprout::testing {

// A square's top-left corner, as the tracer hands it over.
using Corner = std::pair<int, int>;

// A square sink that keeps every square, in command order.
struct Collect {
  std::vector<Corner> squares;
  void square(int x, int y) { squares.emplace_back(x, y); }
};

// A walk of `word` in one piece from a fresh tracer at every call, each
// square to the sink it is called with: a picture recipe's walk. It holds
// `word` by reference: the word outlives the walk.
inline auto walkOf(std::string_view word) {
  return [word](auto& sink) {
    Tracer tracer;
    tracer.feed(word, sink);
  };
}

// The squares of `word` fed to a fresh tracer in one piece.
inline std::vector<Corner> traced(const std::string& word) {
  Collect sink;
  walkOf(word)(sink);
  return sink.squares;
}

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_TRACED_H
