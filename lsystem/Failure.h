#ifndef SPROUT_LSYSTEM_FAILURE_H
#define SPROUT_LSYSTEM_FAILURE_H

#include <string>

namespace sprout {

constexpr int kRuntimeError = 1;
constexpr int kUsageError = 2;

// Carries a message and exit status up to main(), which alone reports.
struct Failure {
  int status;
  std::string message;
};

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_FAILURE_H
