#include "lsystem/ModuleWord.h"

#include <optional>
#include <sstream>
#include <stdexcept>

#include "file/Output.h"
#include "grammar/LengthCounts.h"
#include "lsystem/Failure.h"
#include "lsystem/Length.h"
#include "lsystem/LineDrawing.h"
#include "lsystem/ModuleBlocks.h"
#include "lsystem/Progress.h"
#include "modules/Derivation.h"
#include "modules/Modules.h"
#include "modules/Reached.h"

namespace sprout {

namespace {

namespace m = sprout::modules;

[[noreturn]] void fail(const std::string& message) {
  throw Failure{kRuntimeError, message};
}

// The rule language's printer writes to a sink of its own room (modules/
// includes nothing of grammar/): this hands its pieces on to the drawing's
// or the output's WordSink.
class ToWordSink final : public m::TextSink {
 public:
  explicit ToWordSink(WordSink& sink) : sink_(sink) {}
  void write(std::string_view piece) override { sink_.write(piece); }

 private:
  WordSink& sink_;
};

// The word after the steps: streamed again at each walk when the rule set
// has no contexts (from the word its first steps reached in memory while it
// stayed small, which settles a fixed point or a cycle of words), derived
// once in memory otherwise.
class Derived {
 public:
  Derived(const m::ModuleText& text, const m::Derive& how, std::uint64_t steps)
      : text_(text), how_(how), streamed_(m::streamable(text, how.ruleSet)) {
    try {
      if (streamed_) {
        partial_ = m::beginStream(text, how, steps);
      } else {
        partial_.word = m::derive(text, how, steps);
      }
    } catch (const m::DerivationError& e) {
      fail(std::string(e.what()) +
           (streamed_ ? "" : " (a text with contexts is derived in memory)"));
    }
  }

  // The modules of a word derived in memory; nothing for a streamed one.
  std::optional<std::size_t> size() const {
    if (streamed_) return std::nullopt;
    return partial_.word.size();
  }

  void walk(WordSink& take) const {
    ToWordSink sink(take);
    if (streamed_) {
      try {
        m::stream(text_, partial_, how_, sink);
      } catch (const m::DerivationError& e) {
        fail(e.what());
      }
    } else {
      m::print(partial_.word, 0, partial_.word.size(), sink);
    }
  }

 private:
  const m::ModuleText& text_;
  m::Derive how_;
  bool streamed_;
  m::Partial partial_;
};

// The exact length as the compact notation counts it (lsystem/Length.h),
// where the kinds are few enough for that to be quick; the 64-bit count,
// which says "more than" past 2^64 - 1, where they are many.
std::string lengthOf(const m::ModuleText& text, const m::Derive& how,
                     std::uint64_t steps, Progress& progress) {
  const std::optional<m::KindCounts> kinds =
      m::kindCounts(text, text.axiom, how, steps);
  if (!kinds) {
    fail(
        "--length counts modules only where each one's successor is fixed: "
        "this rule set has contexts, conditions or weights");
  }
  if (const auto counts = quickLengthCounts(*kinds)) {
    progress.phase(Progress::Phase::kCounting);
    return lengthText(*counts,
                      [&](std::uint64_t levels) { progress.step(levels, 0); });
  }
  bool saturated = false;
  std::uint64_t count = 0;
  try {
    count = m::moduleCount(*kinds, &saturated);
  } catch (const m::DerivationError& e) {
    fail("--length: " + std::string(e.what()));
  }
  if (saturated) return "more than " + std::to_string(count);
  return std::to_string(count);
}

// The modules of a printed word, counted for the progress line as its
// pieces go by: a symbol outside parentheses starts one.
class CountedModules final : public WordSink {
 public:
  CountedModules(WordSink& take, Progress& progress)
      : take_(take), progress_(progress) {}
  void write(std::string_view piece) override {
    take_.write(piece);
    std::uint64_t modules = 0;
    for (const char c : piece) {
      if (c == '(') {
        ++depth_;
      } else if (c == ')') {
        if (depth_ > 0) --depth_;
      } else if (depth_ == 0) {
        ++modules;
      }
    }
    progress_.wrote(modules);
  }

 private:
  WordSink& take_;
  Progress& progress_;
  std::size_t depth_ = 0;
};

// The modules the word holds, for the progress line's share: 0 where they
// are not known at once.
double expectedModules(const m::ModuleText& text, const m::Derive& how,
                       std::uint64_t steps, const Derived& word,
                       const Progress& progress) {
  if (!progress.shows()) return 0;
  if (const auto size = word.size()) return static_cast<double>(*size);
  const std::optional<m::KindCounts> kinds =
      m::kindCounts(text, text.axiom, how, steps);
  if (!kinds) return 0;
  const auto counts = quickLengthCounts(*kinds);
  return counts ? approximateLength(*counts) : 0;
}

// The line turtle as the text sets it: read with the text, drawn or not,
// so that a setting no drawing can take is refused naming its line.
LineRequest ownLines(const m::ModuleText& text) {
  std::string angle;
  m::printNumber(text.angle, angle);
  try {
    return moduleDrawing(angle, text.settings, text.settingLines);
  } catch (const std::invalid_argument& error) {
    fail(error.what());
  }
}

// Then as the options set it.
LineRequest linesOf(LineRequest lines, const ModuleRequest& request) {
  for (const GivenOption& option : request.lineOptions) {
    applyGiven(option, lines);
  }
  return lines;
}

}  // namespace

void runModuleText(std::string_view source, const ModuleRequest& request,
                   Output& out, std::string& notes) {
  m::ModuleText text;
  try {
    text = m::parse(source);
  } catch (const m::ParseError& e) {
    fail(e.what());
  }
  // Said before the work starts, as the compact notation's are; the work
  // goes on.
  for (const std::string& warning : text.warnings) {
    static_cast<void>(writeError("lsystem: warning: " + warning));
  }
  const LineRequest own = ownLines(text);
  if (request.ruleSet >= text.ruleSets.size()) {
    const std::size_t defined = text.ruleSets.size();
    fail("rule set " + std::to_string(request.ruleSet) +
         " is not defined: the text defines " + std::to_string(defined) +
         (defined == 1 ? " rule set" : " rule sets"));
  }
  const std::uint64_t steps = request.steps.value_or(text.steps.value_or(1));
  // On a terminal, as the compact notation's: the steps taken in memory,
  // then the modules drawn or written (lsystem/Progress.h).
  Progress progress(steps);
  m::Derive how;
  how.ruleSet = request.ruleSet;
  how.seed = request.seed.value_or(text.seed);
  how.from = request.from < 0 ? 0 : static_cast<std::size_t>(request.from);
  how.budget = request.budget;
  if (progress.shows()) {
    how.onStep = [&progress](std::uint64_t done, std::size_t modules) {
      progress.step(done, modules);
    };
  }

  if (request.length) {
    const std::string length = lengthOf(text, how, steps, progress);
    if (!request.pictures.any()) {
      progress.finish();
      out.write(length + "\n");
      return;
    }
    out.write(length + "\n");
  }
  const Derived word(text, how, steps);
  progress.step(steps, word.size().value_or(0));
  const PictureRequest& pictures = request.pictures;
  const WordWalk walk = [&word, &progress](WordSink& take) {
    if (!progress.shows()) {
      word.walk(take);
      return;
    }
    progress.walk();
    CountedModules counted(take, progress);
    word.walk(counted);
  };
  if (pictures.any()) {
    progress.phase(Progress::Phase::kDrawing);
    progress.expect(expectedModules(text, how, steps, word, progress));
    std::ostringstream said;
    const LineRequest lines = linesOf(own, request);
    if (!lines.lines && !pictures.pdf.empty()) {
      usageError("option --pdf draws lines: drop turtle: squares");
    }
    if (lines.lines) {
      // By blocks where the modules repeat (lsystem/ModuleBlocks.h).
      drawLinePictures(walk, pictures, lines, said,
                       [&](const TurtleSettings& settings) {
                         return planModuleBlocks(text, how, steps, settings);
                       });
    } else {
      drawPictures(walk, pictures, said);
    }
    notes += said.str();
    if (request.length || (!request.print && !request.text)) {
      progress.finish();
      return;
    }
  }
  progress.phase(Progress::Phase::kWriting);
  progress.expect(expectedModules(text, how, steps, word, progress));
  PieceSink write([&out](std::string_view piece) { out.write(piece); });
  CountedModules counted(write, progress);
  WordSink& sink = progress.shows() ? static_cast<WordSink&>(counted)
                                    : static_cast<WordSink&>(write);
  if (!request.text) {
    word.walk(sink);
    out.write("\n");
    progress.finish();
    return;
  }
  // The text again with the word as its axiom and its steps 0, so that it
  // opens to this word and derives on from there; unless neighbours grown
  // apart spell what the text would read as something else (one walk more,
  // only where its symbols could).
  if (m::mayNotReadBack(text)) {
    m::ReadBack check;
    PieceSink reading([&check](std::string_view piece) { check.write(piece); });
    word.walk(reading);
    if (!check.fault().empty()) {
      fail("the word holds " + check.fault() +
           ": its text would open to another word, so it is not written");
    }
  }
  ToWordSink toText(write);
  m::writeReached(
      source, text.steps, [&word, &sink](m::TextSink&) { word.walk(sink); },
      toText);
  progress.finish();
}

}  // namespace sprout
