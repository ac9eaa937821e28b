#ifndef SPROUT_LSYSTEM_FAILURE_H
#define SPROUT_LSYSTEM_FAILURE_H

// What the lsystem command's parts throw up to main(), which alone reports.

#include <string>
#include <string_view>

#include "figure/ExitStatus.h"

namespace sprout {

// Carries a message and exit status up to main(), which alone reports.
struct Failure {
  int status;
  // One line, without "lsystem: " or a line end.
  std::string message;
};

// What a usage error's message ends with.
constexpr std::string_view kUsageHint = " (try 'lsystem --help')";

// A usage error: status 2, and a hint to --help after `message`.
[[noreturn]] inline void usageError(const std::string& message) {
  throw Failure{kUsageError, message + std::string(kUsageHint)};
}

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_FAILURE_H
