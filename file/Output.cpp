/*
 * Collects text in a fixed buffer and hands it to write(2) when the next piece does not fit, or on
 * flush. Every write goes through one retry loop whose errno becomes an exception. finish() has to
 * be the last call, since destruction writes nothing that is still buffered.
 */
#include "file/Output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace sprout {

namespace {

constexpr std::size_t kBuffer = std::size_t{64} * 1024;

// write(2) until all is written; the errno of a failure, or 0.
int writeFully(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write may take only part of the data, so the loop goes on from the first byte not taken.
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return 0;
}

}  // namespace

Output::Output(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), buffer_(kBuffer) {}

void Output::fail(int error) const {
  throw std::system_error(error, std::generic_category(),
                          "cannot write to " + name_);
}

void Output::writeAll(const char* data, std::size_t size) {
  if (const int error = writeFully(fd_, data, size)) fail(error);
}

void Output::write(std::string_view text) {
  // fill_ never passes the buffer's size, so the subtraction cannot wrap.
  if (text.size() <= buffer_.size() - fill_) {
    std::memcpy(buffer_.data() + fill_, text.data(), text.size());
    fill_ += text.size();
    return;
  }
  writeAll(buffer_.data(), fill_);
  fill_ = 0;
  if (text.size() >= buffer_.size()) {
    writeAll(text.data(), text.size());
  } else {
    std::memcpy(buffer_.data(), text.data(), text.size());
    fill_ = text.size();
  }
}

void Output::flush() {
  writeAll(buffer_.data(), fill_);
  fill_ = 0;
}

void Output::finish() {
  flush();
  if (::close(fd_) != 0 && errno != EINTR) fail(errno);
}

bool writeError(std::string_view line) {
  std::string text(line);
  text += '\n';
  return writeFully(STDERR_FILENO, text.data(), text.size()) == 0;
}

}  // namespace sprout
