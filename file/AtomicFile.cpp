#include "file/AtomicFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace sprout {

namespace {

int lastError() { return errno != 0 ? errno : EIO; }

// The temporary files not yet renamed or removed, for removeAndDie(): the
// command writes at most three pictures, the window one document. Lock-free
// atomics, so that a signal handler may read them.
std::atomic<const char*> pending[8];

// An interrupted run (Ctrl-C, kill, a closed terminal or pipe, a crash)
// removes its temporary files, then dies of the signal as it would have:
// every other signal is held meanwhile (sa_mask), and the one raised again
// is delivered, with its default action, as the handler returns.
extern "C" void removeAndDie(int signal) {
  for (std::atomic<const char*>& path : pending) {
    if (const char* name = path.load()) {
      ::unlink(name);
    }
  }
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  ::raise(signal);
}

// Signals held while a temporary file is created and recorded: a handler
// never finds a file that exists but is not recorded yet.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_{};
};

// Where `path`'s last name starts.
std::size_t nameStart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The file that `path` names, links resolved, if that is the file
// `existing`; empty otherwise (a descriptor's link to a deleted file, say).
std::string realPath(const std::string& path, const struct stat& existing) {
  char* const resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    return "";
  }
  std::string result(resolved);
  std::free(resolved);
  struct stat same {};
  if (::stat(result.c_str(), &same) != 0 || same.st_dev != existing.st_dev ||
      same.st_ino != existing.st_ino) {
    return "";
  }
  return result;
}

// ".NAME.XXXXXX" beside `target`, hidden from a folder listing, with NAME
// cut (at a whole UTF-8 character) so that the name stays within the file
// system's limit on a name's length.
std::string temporaryPattern(const std::string& target) {
  const std::size_t start = nameStart(target);
  const std::string folder = target.substr(0, start);
  std::string name = target.substr(start);
  long longest =
      ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (longest <= 0) {
    longest = 255;
  }
  constexpr std::size_t kAdded = 8;  // "." and ".XXXXXX"
  const auto room = static_cast<std::size_t>(longest) > kAdded
                        ? static_cast<std::size_t>(longest) - kAdded
                        : 0;
  if (name.size() > room) {
    std::size_t cut = room;
    while (cut > 0 &&
           (static_cast<unsigned char>(name[cut]) & 0xC0U) == 0x80U) {
      --cut;
    }
    name.resize(cut);
  }
  return folder + "." + name + ".XXXXXX";
}

// Fills the pattern's Xs with letters and digits and creates that file, new
// (O_EXCL), with `mode` under the umask: a name taken tries another.
int createUnique(std::string& pattern, mode_t mode) {
  static std::atomic<std::uint64_t> counter{0};
  constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::size_t at = pattern.size() - 6;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Names need not be unguessable: O_EXCL never opens a file that is
    // there. They need only differ from run to run and from try to try.
    std::uint64_t bits =
        static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<std::uint64_t>(::getpid()) << 40U) ^
        (counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
    bits ^= bits >> 31U;
    bits *= 0xBF58476D1CE4E5B9ULL;
    bits ^= bits >> 29U;
    for (std::size_t i = 0; i < 6; ++i) {
      pattern[at + i] = kLetters[bits % (sizeof kLetters - 1)];
      bits /= sizeof kLetters - 1;
    }
    const int fd =
        ::open(pattern.c_str(),
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

// Gives the new file `fd` the mode, owner and group of `existing`, as far
// as the process may: a set-user-ID or set-group-ID bit only with the owner
// or group it was set for.
int keepAttributes(int fd, const struct stat& existing) {
  mode_t mode = existing.st_mode & 07777;
  struct stat now {};
  if (::fstat(fd, &now) != 0) {
    return lastError();
  }
  if (now.st_uid != existing.st_uid || now.st_gid != existing.st_gid) {
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
      mode &= ~static_cast<mode_t>(S_ISUID);
      if (::fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0) {
        mode &= ~static_cast<mode_t>(S_ISGID);
      }
    }
  }
  return ::fchmod(fd, mode) == 0 ? 0 : lastError();
}

}  // namespace

std::string danglingTarget(std::string path, int& error) {
  // As many links as the kernel follows before it gives up.
  for (int link = 0; link < 40; ++link) {
    std::string content(256, '\0');
    ssize_t size = 0;
    while ((size = ::readlink(path.c_str(), content.data(), content.size())) >=
           static_cast<ssize_t>(content.size())) {
      content.resize(content.size() * 2);
    }
    if (size < 0) {
      error = lastError();
      return path;
    }
    content.resize(static_cast<std::size_t>(size));
    if (!content.empty() && content.front() == '/') {
      path = content;
    } else {
      path.resize(nameStart(path));
      path += content;
    }
    struct stat next {};
    if (::lstat(path.c_str(), &next) != 0 || !S_ISLNK(next.st_mode)) {
      error = 0;
      return path;
    }
  }
  error = ELOOP;
  return path;
}

void removeTemporariesOnSignals() {
  static bool installed = false;
  if (installed) {
    return;
  }
  installed = true;
  // Every signal whose default action ends the process.
  int signals[] = {
      SIGHUP,    SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,
      SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE,
      SIGALRM,   SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGPOLL
      SIGPOLL,
#endif
#ifdef SIGSTKFLT
      SIGSTKFLT,
#endif
#ifdef SIGPWR
      SIGPWR,
#endif
  };
  const auto take = [](int signal, void (*handler)(int)) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) != 0 ||
        action.sa_handler != SIG_DFL) {
      return;
    }
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(signal, &action, nullptr);
  };
  for (const int signal : signals) {
    take(signal, removeAndDie);
  }
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    take(signal, removeAndDie);
  }
#endif
  take(SIGXFSZ, SIG_IGN);
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
  if (path_ == "-") {
    isStandardOutput_ = true;
    stream_ = stdout;
    return;
  }
  struct stat existing {};
  const bool exists = lookUp(existing);
  target_ = replacedFile(exists, existing);
  if (target_.empty()) {
    openDirectly();
    return;
  }
  if (exists) {
    refuseUnwritable();
  }
  // A new picture gets the permissions of any new file, under the umask;
  // a replacement starts private and then takes the old file's.
  const int fd = createTemporary(exists ? 0600 : 0666);
  if (exists) {
    if (const int error = keepAttributes(fd, existing)) {
      ::close(fd);
      fail(error);
    }
  }
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    const int error = lastError();
    ::close(fd);
    fail(error);
  }
}

bool AtomicFile::lookUp(struct stat& existing) {
  const bool exists = ::stat(path_.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) {
    fail(lastError());
  }
  if (exists && S_ISDIR(existing.st_mode)) {
    fail(EISDIR);
  }
  return exists;
}

std::string AtomicFile::replacedFile(bool exists, const struct stat& existing) {
  std::string target;
  if (exists && S_ISREG(existing.st_mode)) {
    target = realPath(path_, existing);
  } else if (!exists) {
    target = path_;
    struct stat link {};
    if (::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      int error = 0;
      target = danglingTarget(path_, error);
      if (error != 0) {
        fail(error);
      }
    }
  }
  if (!target.empty() && nameStart(target) == target.size()) {
    fail(EISDIR);  // "folder/": a name for a folder, not for a file
  }
  return target;
}

void AtomicFile::openDirectly() {
  stream_ = std::fopen(path_.c_str(), "wb");
  if (stream_ == nullptr) {
    fail(lastError());
  }
}

void AtomicFile::refuseUnwritable() {
  // Refused where "> FILE" would be refused (no write permission, a
  // read-only file system), though the file is replaced, not written.
  const int fd =
      ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    fail(lastError());
  }
  ::close(fd);
}

int AtomicFile::createTemporary(mode_t mode) {
  // Beside the target: the rename stays within one file system.
  temporary_ = temporaryPattern(target_);
  int fd = -1;
  {
    const SignalsHeld held;
    fd = createUnique(temporary_, mode);
    if (fd >= 0) {
      for (std::atomic<const char*>& slot : pending) {
        const char* expected = nullptr;
        if (slot.compare_exchange_strong(expected, temporary_.c_str())) {
          pending_ = &slot;
          break;
        }
      }
    }
  }
  if (fd < 0) {
    const int error = lastError();
    temporary_.clear();
    fail(error);
  }
  return fd;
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
  if (temporary_.empty()) {
    return;
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    fail(lastError());
  }
  forget();
  // The rename lasts through a power loss once the folder is synced too.
  // The file is in place whatever this gives: a folder that cannot be
  // synced (some file systems refuse) is no failed write.
  const std::size_t start = nameStart(target_);
  const std::string folder = start == 0 ? "." : target_.substr(0, start);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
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
