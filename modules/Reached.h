#ifndef SPROUT_MODULES_REACHED_H
#define SPROUT_MODULES_REACHED_H

// The text that holds the word a derivation reached: what `lsystem --text`
// writes and what the workbench saves.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "modules/Modules.h"

namespace sprout::modules {

// `text` as writeWithAxiom writes it with `word` as its axiom, and the
// number of each "steps:" line 0, and the n of each header line as the
// book prints one ("n=5, δ=25.7°"), the rest of the line kept as it is. The
// text read with `steps` (its own "steps:", if any) holds a word already
// grown: lsystem with no --steps, the window and the page then take it as
// it is and do not grow it a second time. A text whose steps come from a
// line of any other form gets a line "steps: 0" before its axiom line.
void writeReached(std::string_view text, std::optional<std::uint64_t> steps,
                  const std::function<void(TextSink&)>& word, TextSink& out);

// Whether `line` (without its "\n") is a "steps:" line: blanks (spaces,
// tabs, CRs) aside, it starts with "steps" and ":".
bool isStepsLine(std::string_view line);

// Whether a word of `text` could hold what its axiom line would not read
// back as written: a symbol of its axiom or of a successor is a byte above
// 127, '/', '*' or '?'. Where not, ReadBack need not look.
bool mayNotReadBack(const ModuleText& text);

// Reads a printed word, in pieces, for what the reader takes for something
// else when the word stands on an axiom line: "/*" (a comment), '?' and a
// letter (a query module), bytes that make one character of more than one
// (the book's typography, or a character where a module stands). A word's
// symbols are bytes, and neighbours grown apart can come to spell these.
class ReadBack final : public TextSink {
 public:
  void write(std::string_view piece) override;
  // What the first such place holds and how it reads, as "'/*', which the
  // text reads as a comment"; empty when there is none.
  const std::string& fault() const { return fault_; }

 private:
  std::string fault_;
  char last_ = 0;
  std::string pending_;  // a character's bytes seen so far
  std::size_t missing_ = 0;
};

}  // namespace sprout::modules

#endif  // SPROUT_MODULES_REACHED_H
