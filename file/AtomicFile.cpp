#include "file/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <utility>

namespace sprout {

namespace {

int lastError() { return errno != 0 ? errno : EIO; }

// The temporary files not yet renamed or removed, for removeAndDie(): a run
// writes at most two pictures. Lock-free atomics, so that a signal handler
// may read them.
std::atomic<const char*> pending[4];

// An interrupted run (Ctrl-C, kill, a closed terminal or pipe) removes its
// temporary files, then dies of the signal as it would have.
extern "C" void removeAndDie(int signal) {
  for (std::atomic<const char*>& path : pending) {
    if (const char* name = path.load()) {
      ::unlink(name);
    }
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

void removeTemporariesOnSignals() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) == 0 &&
        action.sa_handler != SIG_IGN) {
      action.sa_handler = removeAndDie;
      sigemptyset(&action.sa_mask);
      action.sa_flags = 0;
      ::sigaction(signal, &action, nullptr);
    }
  }
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  if (path_ == "-") {
    isStandardOutput_ = true;
    stream_ = stdout;
    return;
  }
  struct stat existing {};
  if (::stat(path_.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) {
      fail(EISDIR);
    }
    if (!S_ISREG(existing.st_mode)) {
      stream_ = std::fopen(path_.c_str(), "wb");
      if (stream_ == nullptr) {
        fail(lastError());
      }
      return;
    }
  }
  const std::size_t slash = path_.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (nameStart == path_.size()) {
    fail(EISDIR);  // "folder/": a name for a folder, not for a file
  }
  // Hidden, beside the destination: the rename stays within one file
  // system, and a folder listing does not show the half-written file.
  temporary_ =
      path_.substr(0, nameStart) + "." + path_.substr(nameStart) + ".XXXXXX";
  for (std::atomic<const char*>& slot : pending) {
    const char* expected = nullptr;
    if (slot.compare_exchange_strong(expected, temporary_.c_str())) {
      pending_ = &slot;
      break;
    }
  }
  const int fd = ::mkstemp(temporary_.data());
  if (fd < 0) {
    const int error = lastError();
    forget();
    fail(error);
  }
  // mkstemp makes the file private; the picture gets the permissions of any
  // new file, as the user's umask allows.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0) {
    const int error = lastError();
    ::close(fd);
    fail(error);
  }
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    const int error = lastError();
    ::close(fd);
    fail(error);
  }
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  if (stream_ != nullptr && !isStandardOutput_) {
    std::fclose(stream_);
  }
  stream_ = nullptr;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    forget();
  }
}

void AtomicFile::forget() {
  if (pending_ != nullptr) {
    pending_->store(nullptr);
    pending_ = nullptr;
  }
  temporary_.clear();
}

void AtomicFile::fail(int error) {
  discard();
  const std::string name =
      isStandardOutput_ ? "standard output" : "'" + path_ + "'";
  throw std::system_error(std::error_code(error, std::generic_category()),
                          "cannot write " + name);
}

void AtomicFile::finish() {
  if (stream_ == nullptr) {
    return;
  }
  if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) {
    fail(lastError());
  }
  if (isStandardOutput_) {
    stream_ = nullptr;
    return;
  }
  // A full disk may show only here, when the file system allocates.
  if (!temporary_.empty() && ::fsync(::fileno(stream_)) != 0) {
    fail(lastError());
  }
  std::FILE* const stream = std::exchange(stream_, nullptr);
  if (std::fclose(stream) != 0) {
    fail(lastError());
  }
}

void AtomicFile::commit() {
  finish();
  if (!temporary_.empty() &&
      std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    fail(lastError());
  }
  forget();
}

void writeFileAtomically(const std::string& path, std::string_view contents) {
  AtomicFile file(path);
  if (std::fwrite(contents.data(), 1, contents.size(), file.stream()) !=
      contents.size()) {
    file.fail(lastError());
  }
  file.commit();
}

}  // namespace sprout
