#ifndef SPROUT_FIGURE_EXITSTATUS_H
#define SPROUT_FIGURE_EXITSTATUS_H

// The exit statuses of sprout's commands, the window and lsystem alike, so
// that a script reads the same number the same way from either. They sit
// in the bottom room because it is the one that both commands' cores may
// include.

namespace sprout {

constexpr int kExitSuccess = 0;
// The input cannot be read or used, or an output cannot be written.
constexpr int kRuntimeError = 1;
// The command line asks for something the command does not do.
constexpr int kUsageError = 2;

}  // namespace sprout

#endif  // SPROUT_FIGURE_EXITSTATUS_H
