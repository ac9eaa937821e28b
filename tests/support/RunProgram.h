#ifndef SPROUT_TESTS_SUPPORT_RUNPROGRAM_H
#define SPROUT_TESTS_SUPPORT_RUNPROGRAM_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace sprout::testing {

// Runs a built program with these arguments, its standard output into
// `out` (a path), and waits for it: its exit status, or -1 when it could not
// be run or did not exit.
inline int runProgram(std::string program, std::vector<std::string> arguments,
                      const std::string& out = "/dev/null") {
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (std::freopen(out.c_str(), "w", stdout) == nullptr) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace sprout::testing

#endif  // SPROUT_TESTS_SUPPORT_RUNPROGRAM_H
