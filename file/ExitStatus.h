#ifndef SPROUT_FILE_EXITSTATUS_H
#define SPROUT_FILE_EXITSTATUS_H

// The exit statuses of sprout's commands, the window and lsystem alike, so
// that a script reads the same number the same way from either.

namespace sprout {

constexpr int kExitSuccess = 0;
// The input cannot be read or used, or an output cannot be written.
constexpr int kRuntimeError = 1;
// The command line asks for something the command does not do.
constexpr int kUsageError = 2;

}  // namespace sprout

#endif  // SPROUT_FILE_EXITSTATUS_H
