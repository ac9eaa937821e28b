/*
 * Makes the word that the steps lead to, either as a plan that generates it anew at each walk or
 * as a string held in the caller's grammar. readGrammar() first settles the rule set and the
 * number of steps; the Word constructor then asks planOf() for a stream and rewrites in memory
 * only if there is none. The other methods choose their way by whether stream_ is set.
 */
#include "lsystem/Word.h"

#include "grammar/LengthCounts.h"
#include "lsystem/Failure.h"
#include "lsystem/Length.h"

namespace sprout {

namespace {

std::optional<StreamedRewrite> planOf(const LSystem& grammar,
                                      const Rewriting& rewriting) {
  if (grammar.ruleSets.empty()) return std::nullopt;
  return StreamedRewrite::plan(grammar, rewriting.from, rewriting.ruleSet,
                               static_cast<std::uint64_t>(rewriting.steps));
}

}  // namespace

Reading readGrammar(const RuleText& text, const Rewriting& asked) {
  Reading reading{grammarOf(text), asked};
  const int ruleSet = asked.ruleSet;
  const std::size_t defined = reading.grammar.ruleSets.size();
  // Tested before the range check, which would refuse set 0 of a bare word, as 0 < 0 is false.
  if (text.bare() && ruleSet == 0) {
    reading.rewriting.steps = 0;
    return reading;
  }
  if (static_cast<std::size_t>(ruleSet) < defined) return reading;
  const std::string missing =
      "rule set " + std::to_string(ruleSet) + " is not defined: ";
  if (text.bare()) {
    throw Failure{kRuntimeError,
                  missing + "the text is a bare word, without rule sets"};
  }
  throw Failure{kRuntimeError, missing + "the text defines " +
                                   std::to_string(defined) +
                                   (defined == 1 ? " rule set" : " rule sets")};
}

// Keeps a reference to `grammar`, which must outlive the Word and stay unchanged.
Word::Word(LSystem& grammar, const Rewriting& rewriting, Progress& progress)
    : grammar_(grammar), stream_(planOf(grammar, rewriting)) {
  if (stream_) {
    // A stream does its rewriting during the walk, so all steps are reported at once, with no
    // size.
    progress.step(stream_->steps(), 0);
    return;
  }
  if (grammar.ruleSets.empty()) return;
  for (int step = 0; step < rewriting.steps; ++step) {
    // Every later step would give the same word again.
    if (rewriteChangesNothing(grammar, rewriting.from, rewriting.ruleSet)) {
      break;
    }
    grammar.rewrite(rewriting.from, rewriting.ruleSet);
    progress.step(static_cast<std::uint64_t>(step) + 1, grammar.word.size());
  }
}

std::string Word::length(Progress& progress) const {
  if (!stream_) return std::to_string(grammar_.word.size());
  progress.phase(Progress::Phase::kCounting);
  return lengthText(stream_->counts(),
                    [&](std::uint64_t levels) { progress.step(levels, 0); });
}

double Word::size(Progress& progress) const {
  if (!stream_) return static_cast<double>(grammar_.word.size());
  // 0 stands for unknown, and the count is spared when nobody would see it.
  if (!progress.shows()) return 0;
  if (!size_) size_ = approximateLength(stream_->counts());
  return *size_;
}

void Word::walk(WordSink& sink) const {
  if (stream_) {
    stream_->write(sink);
    return;
  }
  // In pieces too, so that the progress moves while a long word is
  // written.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  const std::string_view word = grammar_.word;
  // The last piece is whatever remains, and an empty word gives no piece at all.
  for (std::size_t at = 0; at < word.size(); at += kPiece) {
    sink.write(word.substr(at, kPiece));
  }
}

std::optional<LineProduction> Word::production(int ruleSet) const {
  if (!stream_) return std::nullopt;
  return lineProduction(grammar_, *stream_, ruleSet);
}

}  // namespace sprout
