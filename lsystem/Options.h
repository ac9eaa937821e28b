#ifndef SPROUT_LSYSTEM_OPTIONS_H
#define SPROUT_LSYSTEM_OPTIONS_H

// What the lsystem command's arguments ask for, and its usage text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lsystem/Drawing.h"
#include "lsystem/LineOptions.h"

namespace sprout {

struct Options {
  bool help = false;
  bool version = false;
  bool length = false;
  bool print = false;  // the word too when every picture goes to a file
  bool text = false;   // the whole rule text, not only the word
  int steps = 1;
  bool stepsGiven = false;  // a rule-language text has steps of its own
  std::optional<std::uint64_t> seed;
  int ruleSet = 0;
  std::int32_t from = 0;
  std::string input;  // a path, or "-" for standard input
  PictureRequest pictures;
  LineRequest lines;
  // The line options again, as given: they go over the text's settings.
  std::vector<GivenOption> givenLines;
};

// The --help text: the options, the notation and the exit statuses.
extern const std::string_view kUsage;

// Reads `argv`; throws Failure for a usage error. Accepts both "--steps N"
// and "--steps=N".
Options parseArguments(int argc, char** argv);

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_OPTIONS_H
