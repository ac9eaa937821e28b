#ifndef SPROUT_LSYSTEM_LINEOPTIONS_H
#define SPROUT_LSYSTEM_LINEOPTIONS_H

// The options of the line turtle (--turtle lines and the options that only
// it takes), read apart from the command's other options by the reading
// that the window shares (lines/LineSettings.h).

#include <string_view>

#include "lines/LineSettings.h"

namespace sprout {

// Sets option `name` from `value`. Throws Failure (status 2) for a value
// that is not one: an angle that is not a number, a colour that is not one,
// a step that is not more than 0.
void setLineOption(std::string_view name, std::string_view value,
                   LineRequest& request);

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_LINEOPTIONS_H
