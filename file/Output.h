#ifndef SPROUT_FILE_OUTPUT_H
#define SPROUT_FILE_OUTPUT_H

// Buffered writing to a file descriptor that reports every failure with the
// system's reason: standard output through stdio or iostreams says only that
// something failed, and a failure in the last flush at exit not at all.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sprout {

class Output {
 public:
  // `name` says what the descriptor is in messages ("standard output").
  Output(int fd, std::string name);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Throw std::system_error on a failed write, "cannot write to NAME" with
  // the system's reason; EPIPE too, when the reader has gone away with
  // SIGPIPE ignored (by default the signal ends the process first, as it
  // does standard tools), which a command ends quietly on.
  void write(std::string_view text);
  // Writes what is buffered.
  void flush();
  // Writes what is buffered and closes the descriptor, which is where some
  // file systems report a failed write.
  void finish();

 private:
  void writeAll(const char* data, std::size_t size);
  [[noreturn]] void fail(int error) const;

  int fd_;
  std::string name_;
  std::vector<char> buffer_;
  std::size_t fill_ = 0;
};

// Writes one message line to standard error; false when that fails too.
bool writeError(std::string_view line);

}  // namespace sprout

#endif  // SPROUT_FILE_OUTPUT_H
