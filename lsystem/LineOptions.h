#ifndef SPROUT_LSYSTEM_LINEOPTIONS_H
#define SPROUT_LSYSTEM_LINEOPTIONS_H

// The options of the line turtle (--turtle lines and the options that only
// it takes), read apart from the command's other options by the reading
// that the window shares (lines/LineSettings.h), and the command's own
// flag of the line drawing.

#include <string>
#include <string_view>

#include "lines/LineSettings.h"

namespace sprout {

// A drawing option as the command line gave it: the text's settings go
// under it.
struct GivenOption {
  std::string name;  // "--angle"
  std::string value;
};

// Whether `name` ("--exact", "--fill") is an option of this file's that takes
// no value, and sets it.
bool isLineFlag(std::string_view name);
void setLineFlag(std::string_view name, LineRequest& request);

// Sets option `name` from `value`. Throws Failure (status 2) for a value
// that is not one: an angle that is not a number, a colour that is not one,
// a step that is not more than 0.
void setLineOption(std::string_view name, std::string_view value,
                   LineRequest& request);

// Applies an option as the command line gave it: a flag, or a name and its
// value.
void applyGiven(const GivenOption& option, LineRequest& request);

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_LINEOPTIONS_H
