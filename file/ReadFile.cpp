#include "file/ReadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sprout {

namespace {

class RefusalCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "sprout.read"; }
  std::string message(int value) const override {
    switch (static_cast<ReadRefusal>(value)) {
      case ReadRefusal::kTooLarge:
        return "it is larger than the limit";
      case ReadRefusal::kNotRegular:
        return "it is not a regular file";
    }
    return "unknown refusal";
  }
};

[[noreturn]] void fail(std::error_code code, const std::string& what) {
  throw std::system_error(code, what);
}

[[noreturn]] void failErrno(const std::string& what) {
  fail(std::error_code(errno, std::generic_category()), what);
}

}  // namespace

const std::error_category& readRefusalCategory() {
  static const RefusalCategory category;
  return category;
}

std::error_code make_error_code(ReadRefusal refusal) {
  return {static_cast<int>(refusal), readRefusalCategory()};
}

std::string readDescriptor(int fd, const std::string& name,
                           std::size_t maxBytes) {
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      failErrno("cannot read " + name);
    }
    if (got == 0) return text;
    const auto size = static_cast<std::size_t>(got);
    if (size > maxBytes - text.size()) {
      fail(ReadRefusal::kTooLarge, "cannot read " + name);
    }
    text.append(buffer, size);
  }
}

std::string readFile(const std::string& path, std::size_t maxBytes,
                     FileKinds kinds) {
  const std::string name = "'" + path + "'";
  // Without O_NONBLOCK, opening a named pipe waits for a writer: the check
  // of its kind has to come first.
  const int flags =
      O_RDONLY | O_CLOEXEC | (kinds == FileKinds::kRegular ? O_NONBLOCK : 0);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) failErrno("cannot open " + name);
  // Closed on every path, the throwing ones included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (kinds == FileKinds::kRegular) {
    struct stat facts {};
    if (::fstat(fd, &facts) != 0) failErrno("cannot open " + name);
    // A folder reads as the system says of it, as it does unchecked.
    if (!S_ISREG(facts.st_mode) && !S_ISDIR(facts.st_mode)) {
      fail(ReadRefusal::kNotRegular, "cannot open " + name);
    }
    // A regular file's reads ignore the flag; cleared all the same, so that
    // the descriptor reads as one opened plainly.
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
      failErrno("cannot open " + name);
    }
  }
  return readDescriptor(fd, name, maxBytes);
}

}  // namespace sprout
