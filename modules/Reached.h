#ifndef SPROUT_MODULES_REACHED_H
#define SPROUT_MODULES_REACHED_H

// The text that holds the word a derivation reached: what `lsystem --text`
// writes and what the workbench saves.

#include <cstdint>
#include <functional>
#include <optional>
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

}  // namespace sprout::modules

#endif  // SPROUT_MODULES_REACHED_H
