#include "lsystem/ModuleWord.h"

#include <optional>
#include <sstream>
#include <stdexcept>

#include "file/Output.h"
#include "lsystem/Failure.h"
#include "lsystem/LineDrawing.h"
#include "lsystem/ModuleBlocks.h"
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

std::string lengthOf(const m::ModuleText& text, const m::Derive& how,
                     std::uint64_t steps) {
  bool saturated = false;
  std::optional<std::uint64_t> count;
  try {
    count = m::moduleCount(text, text.axiom, how, steps, &saturated);
  } catch (const m::DerivationError& e) {
    fail("--length: " + std::string(e.what()));
  }
  if (!count) {
    fail(
        "--length counts modules only where each one's successor is fixed: "
        "this rule set has contexts, conditions or weights");
  }
  if (saturated) return "more than " + std::to_string(*count);
  return std::to_string(*count);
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
  m::Derive how;
  how.ruleSet = request.ruleSet;
  how.seed = request.seed.value_or(text.seed);
  how.from = request.from < 0 ? 0 : static_cast<std::size_t>(request.from);
  how.budget = request.budget;
  const std::uint64_t steps = request.steps.value_or(text.steps.value_or(1));

  if (request.length) {
    out.write(lengthOf(text, how, steps) + "\n");
    if (!request.pictures.any()) return;
  }
  const Derived word(text, how, steps);
  const PictureRequest& pictures = request.pictures;
  const WordWalk walk = [&word](WordSink& take) { word.walk(take); };
  if (pictures.any()) {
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
    if (!request.print && !request.text) return;
  }
  if (request.length) return;
  PieceSink write([&out](std::string_view piece) { out.write(piece); });
  if (!request.text) {
    word.walk(write);
    out.write("\n");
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
  ToWordSink sink(write);
  m::writeReached(
      source, text.steps, [&word, &write](m::TextSink&) { word.walk(write); },
      sink);
}

}  // namespace sprout
