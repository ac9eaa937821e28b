#ifndef SPROUT_GRAMMAR_WORDSINK_H
#define SPROUT_GRAMMAR_WORDSINK_H

// A word in pieces, wherever it goes: standard output, a drawing, a string
// in a test. A word is handed over as it is made (streamed, it is never held
// whole), so a sink sees each piece once, during one call.

#include <string_view>
#include <utility>

namespace sprout {

// Receives a word in pieces, in order; a piece is valid during the call only.
class WordSink {
 public:
  virtual void write(std::string_view piece) = 0;

 protected:
  WordSink() = default;
  WordSink(const WordSink&) = default;
  WordSink& operator=(const WordSink&) = default;
  ~WordSink() = default;
};

// A sink written inline: each piece goes to `take(piece)`, which the one
// virtual call of write reaches directly, with no std::function between.
template <typename Take>
class PieceSink final : public WordSink {
 public:
  explicit PieceSink(Take take) : take_(std::move(take)) {}
  void write(std::string_view piece) override { take_(piece); }

 private:
  Take take_;
};

}  // namespace sprout

#endif  // SPROUT_GRAMMAR_WORDSINK_H
