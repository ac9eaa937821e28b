#ifndef SPROUT_LSYSTEM_MODULEWORD_H
#define SPROUT_LSYSTEM_MODULEWORD_H

// The command's side of the field's rule language (modules/): a text with
// an "axiom:" line is read, derived and printed or drawn here, with the
// command's options.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file/Output.h"
#include "lsystem/Drawing.h"
#include "lsystem/LineOptions.h"

namespace sprout {

struct ModuleRequest {
  std::optional<std::uint64_t> steps;  // the text's "steps:", else 1
  std::optional<std::uint64_t> seed;   // the text's "seed:", else 0
  std::size_t ruleSet = 0;
  std::int32_t from = 0;  // a module's index; negative: the whole word
  bool length = false;
  bool text = false;
  bool print = false;
  PictureRequest pictures;
  // The line options given, in order, which override the text's settings.
  std::vector<GivenOption> lineOptions;
  // The most modules a word derived in memory may have.
  std::size_t budget = std::size_t{1} << 26;
};

// Derives the text and writes what the request asks for. Throws Failure:
// status 1 for a text that does not read ("line 3: unknown name 'x'"; a
// drawing setting's value too, pictures asked for or not), a rule set it
// lacks, a derivation that fails, --length where contexts, conditions or
// weights choose the successors, or a length of more than kMaxLengthDigits
// digits (lsystem/Length.h). On a terminal, the run's progress shows on
// standard error as the compact notation's does (lsystem/Progress.h).
void runModuleText(std::string_view text, const ModuleRequest& request,
                   Output& out, std::string& notes);

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_MODULEWORD_H
