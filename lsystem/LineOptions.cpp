#include "lsystem/LineOptions.h"

#include <stdexcept>

#include "lsystem/Failure.h"

namespace sprout {

void setLineOption(std::string_view name, std::string_view value,
                   LineRequest& request) {
  try {
    readLineOption(name, value, request);
  } catch (const std::invalid_argument& error) {
    usageError(error.what());
  }
}

}  // namespace sprout
