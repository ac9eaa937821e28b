/*
 * Applies options to a LineRequest: applyGiven sends the two flags to setLineFlag and any other
 * name to readLineOption, whose std::invalid_argument is reported through usageError.
 */
#include "lsystem/LineOptions.h"

#include <stdexcept>

#include "lsystem/Failure.h"

namespace sprout {

bool isLineFlag(std::string_view name) {
  return name == "--exact" || name == "--fill";
}

void setLineFlag(std::string_view name, LineRequest& request) {
  // A name already held stays: from an empty lineOnly, --fill then --exact leaves "--fill" here,
  // with both fill and exact true.
  if (request.lineOnly.empty()) request.lineOnly = std::string(name);
  (name == "--fill" ? request.fill : request.exact) = true;
}

void setLineOption(std::string_view name, std::string_view value,
                   LineRequest& request) {
  try {
    readLineOption(name, value, request);
  } catch (const std::invalid_argument& error) {
    usageError(error.what());
  }
}

void applyGiven(const GivenOption& option, LineRequest& request) {
  if (isLineFlag(option.name)) {
    setLineFlag(option.name, request);
  } else {
    setLineOption(option.name, option.value, request);
  }
}

}  // namespace sprout
