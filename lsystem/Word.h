#ifndef SPROUT_LSYSTEM_WORD_H
#define SPROUT_LSYSTEM_WORD_H

// The word that the lsystem command prints or draws: the rule text read as
// a grammar, rewritten the steps asked for, and handed out in pieces.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "grammar/LSystem.h"
#include "grammar/RuleText.h"
#include "grammar/StreamedRewrite.h"
#include "lsystem/Drawing.h"
#include "lsystem/LineDrawing.h"
#include "lsystem/Progress.h"

namespace sprout {

// Which rewriting the steps are.
struct Rewriting {
  std::int32_t from = 0;
  int ruleSet = 0;
  int steps = 1;
};

// A rule text read for the command: its grammar, and the rewriting asked
// of it as it will run.
struct Reading {
  LSystem grammar;
  Rewriting rewriting;
};

// Reads `text` once it is known to define the rule set `asked` names;
// throws Failure otherwise. A bare word has no rule sets, and nothing
// rewrites it: only the default set 0 is taken for it, with no steps.
Reading readGrammar(const RuleText& text, const Rewriting& asked);

// The word after the steps: streamed when every step leaves a branch for
// the next, rewritten in memory otherwise. Either way it is walked in pieces,
// as many times as needed.
class Word {
 public:
  // Rewrites `grammar`'s word in memory, or plans its stream. A grammar
  // without rule sets (a bare word) is left as it is.
  Word(LSystem& grammar, const Rewriting& rewriting, Progress& progress);

  // The length in digits: exact, streamed or not.
  std::string length(Progress& progress) const;

  // The length as a figure for the progress line's share: counted in
  // doubles, so that it is exact up to 2^53, close beyond and infinite past
  // a double's range, and costs no more than a few matrix products however
  // long the word (the exact count may take a second, or refuse a length
  // too long to print, which still streams). Counted once, and only for a
  // progress line that shows.
  double size(Progress& progress) const;

  // Hands the whole word to `sink` in pieces, in order.
  void walk(WordSink& sink) const;

  // What a streamed word is made of, for a line picture drawn by blocks;
  // nothing for a word made in memory.
  std::optional<LineProduction> production(int ruleSet) const;

 private:
  const LSystem& grammar_;
  const std::optional<StreamedRewrite> stream_;
  mutable std::optional<double> size_;
};

// The one way the word leaves the command: each piece goes on to `take`
// (standard output, or a drawing) and is counted for the progress line.
class CountedPieces final : public WordSink {
 public:
  CountedPieces(WordSink& take, Progress& progress)
      : take_(take), progress_(progress) {}
  void write(std::string_view piece) override {
    take_.write(piece);
    progress_.wrote(piece.size());
  }

 private:
  WordSink& take_;
  Progress& progress_;
};

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_WORD_H
