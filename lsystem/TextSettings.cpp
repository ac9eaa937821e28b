#include "lsystem/TextSettings.h"

#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "grammar/Settings.h"
#include "lsystem/Failure.h"

namespace sprout {

TextDrawing readTextDrawing(const RuleText& text, const LSystem& grammar,
                            const std::vector<GivenOption>& given,
                            const PictureRequest& pictures) {
  TextNotes notes = readNotes(text, grammar);
  TextDrawing drawing;
  drawing.warnings = std::move(notes.warnings);
  LineRequest& lines = drawing.lines;
  const SettingLine* lineOnly = nullptr;
  for (const SettingLine& setting : notes.settings) {
    try {
      readLineSetting(setting.name, setting.value, setting.line, lines);
    } catch (const std::invalid_argument& refused) {
      throw Failure{kRuntimeError, refused.what()};
    }
    if (lineOnly == nullptr && setting.name != "turtle") lineOnly = &setting;
  }
  // From here on, only the command line's own line options are named when
  // the squares turtle draws.
  lines.lineOnly.clear();
  bool turtleGiven = false;
  for (const GivenOption& option : given) {
    applyGiven(option, lines);
    turtleGiven = turtleGiven || option.name == "--turtle";
  }
  if (!lines.lines && !pictures.pdf.empty()) {
    usageError("option --pdf draws lines: add --turtle lines");
  }
  if (!lines.lines && !lines.lineOnly.empty()) {
    usageError("option " + lines.lineOnly +
               " is the line turtle's: add --turtle lines");
  }
  // The command line may ask for squares on purpose; a text that gives
  // the line turtle's settings and leaves the squares to draw has most
  // likely forgotten its turtle.
  if (!lines.lines && lineOnly != nullptr && !turtleGiven) {
    drawing.warnings.push_back(
        "line " + std::to_string(lineOnly->line) + ": " +
        std::string(lineOnly->name) +
        " is the line turtle's, and the squares turtle draws this text: add "
        "turtle: lines");
  }
  if (pictures.any()) {
    const std::string nothing =
        lines.lines
            ? drawsNothing(grammar, lines.turtle.draws,
                           "the line turtle draws with",
                           "draw: LETTERS (or --draw) names the letters that "
                           "draw")
            : drawsNothing(grammar, "a", "the squares turtle moves only with",
                           "its squares all fall on one; for F and G, "
                           "turtle: lines");
    if (!nothing.empty()) drawing.warnings.push_back(nothing);
  }
  return drawing;
}

}  // namespace sprout
