#ifndef SPROUT_FILE_READFILE_H
#define SPROUT_FILE_READFILE_H

// Reading a whole input into memory, with a limit, for the commands that
// take a rule text from a file or from standard input.
//
// Every failure is a std::system_error whose what() is one line such as
// "cannot open 'tree.txt': No such file or directory"; its code is the
// system's errno, or one of ReadRefusal below.

#include <cstddef>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

namespace sprout {

// The refusals that are readFile's own, not the system's.
enum class ReadRefusal {
  // More than the caller's maxBytes.
  kTooLarge = 1,
  // A named pipe, a device or a socket where a regular file was required.
  kNotRegular,
};

const std::error_category& readRefusalCategory();
std::error_code make_error_code(ReadRefusal refusal);

enum class FileKinds {
  // Whatever open(2) reads: a named pipe, a process substitution, a device.
  kAny,
  // A regular file only: anything else is refused at once, before a read
  // could block on a pipe without a writer or a device that never ends.
  kRegular,
};

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// The whole of the file at `path`, shown as 'path' in the messages.
std::string readFile(const std::string& path, std::size_t maxBytes,
                     FileKinds kinds = FileKinds::kAny);

// The whole of what is left on the open descriptor `fd` (standard input),
// named `name` in the messages; the descriptor stays open.
std::string readDescriptor(int fd, const std::string& name,
                           std::size_t maxBytes);

}  // namespace sprout

template <>
struct std::is_error_code_enum<sprout::ReadRefusal> : std::true_type {};

#endif  // SPROUT_FILE_READFILE_H
