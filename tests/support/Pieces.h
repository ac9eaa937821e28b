#ifndef SPROUT_TESTS_SUPPORT_PIECES_H
#define SPROUT_TESTS_SUPPORT_PIECES_H

#include <cstddef>
#include <string>
#include <string_view>

#include "lsystem/Drawing.h"

namespace sprout::testing {

// A walk of `word` that hands it over in pieces of `size` bytes, the last
// one shorter, as a stream would; by default whole, as the in-memory word
// is. It holds `word` by reference: the word outlives the walk.
inline WordWalk inPieces(const std::string& word,
                         std::size_t size = std::string::npos) {
  return [&word, size](WordSink& take) {
    for (std::size_t at = 0; at < word.size(); at += size) {
      take.write(std::string_view(word).substr(at, size));
    }
  };
}

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_PIECES_H
