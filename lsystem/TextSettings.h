#ifndef SPROUT_LSYSTEM_TEXTSETTINGS_H
#define SPROUT_LSYSTEM_TEXTSETTINGS_H

// The drawing that a rule text carries in its settings lines ("angle: 60"),
// read by the parsers of the command line's options, with the options the
// command line gave over it.

#include <string>
#include <vector>

#include "grammar/LSystem.h"
#include "grammar/RuleText.h"
#include "lsystem/Drawing.h"
#include "lsystem/LineOptions.h"

namespace sprout {

struct TextDrawing {
  LineRequest lines;
  // The text's likely mistakes, and a drawing that draws nothing: one line
  // each for standard error, without "lsystem: " or a line end.
  std::vector<std::string> warnings;
};

// The drawing of `text` (cut by splitRuleText, its grammar `grammar`) for
// `pictures`: its settings, in order, then the options `given`, in order,
// so that the command line has the last word. Throws Failure: status 1 for
// a setting whose option refuses its value, naming the line; status 2 for
// an option of the line turtle's given while the squares turtle draws.
TextDrawing readTextDrawing(const RuleText& text, const LSystem& grammar,
                            const std::vector<GivenOption>& given,
                            const PictureRequest& pictures);

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_TEXTSETTINGS_H
