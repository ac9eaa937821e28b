// Saving on the desktop: whole or not at all, through file/. Built for the
// desktop only.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/Saving.h"
#include "file/AtomicFile.h"
#include "file/ReadFile.h"

namespace sprout {

namespace {

// A second save within this long of one refused over a changed file
// overwrites it.
constexpr std::int64_t kAskedForMs = 5000;
// Recovery files kept per name before a quit refuses to make another.
constexpr int kMaxRecoveries = 99;
// The most bytes of a destination read to tell whether it changed: a
// document is never larger (kMaxDocumentBytes), and a larger file named by
// --output is told by its size and its times alone.
constexpr std::size_t kMostHashedBytes = std::size_t{64} << 20;

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The path for a shell: single quotes, each one inside written '\''.
std::string forShell(const std::string& path) {
  std::string out = "'";
  for (const char c : path) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why the recovery file `path` is not made where it is named: empty when
// nobody but the user can put a name into its folder (the folder is
// theirs, or neither its group nor others may write to it), so that no
// one else can have planted a file there for it to be mistaken for.
std::string whyNotIn(const std::string& path) {
  const std::string folder = folderOf(path);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    return "cannot write " + quoted(path) + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) {
    return "cannot write " + quoted(path) + ": " + std::strerror(ENOTDIR);
  }
  if (info.st_uid == ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
    return {};
  }
  return "other users may write to " + quoted(folder);
}

// $XDG_STATE_HOME/sprout, else ~/.local/state/sprout; empty if neither
// variable gives an absolute path. A relative XDG_STATE_HOME is ignored,
// as the base-directory rules say: it would put the files wherever the
// program happened to start.
std::string stateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/')
    return std::string(state) + "/sprout";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/.local/state/sprout";
  }
  return {};
}

// Makes `folder` and the folders above it that are missing, for the user
// alone. 0 or an errno.
int makeFolders(const std::string& folder) {
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

// The names the recovery files of `base` take, in order.
std::string recoveryName(const std::string& base, int number) {
  return number == 1 ? base : base + "." + std::to_string(number);
}

// Writes `text` to a file made new at `path`, for the user alone: a name
// that exists, a link included, is never opened. 0 or an errno; on failure
// nothing is left behind.
int writeNew(const std::string& path, std::string_view text) {
  const int fd = ::open(
      path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int error = 0;
  while (!text.empty() && error == 0) {
    const ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0) {
      if (errno != EINTR) error = errno;
    } else {
      text.remove_prefix(static_cast<std::size_t>(wrote));
    }
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) ::unlink(path.c_str());
  return error;
}

// The first free recovery name of `base`, written; its path, or empty with
// `reason` set.
std::string keptAt(const std::string& base, std::string_view text,
                   std::string& reason) {
  for (int number = 1; number <= kMaxRecoveries; ++number) {
    std::string path = recoveryName(base, number);
    const int error = writeNew(path, text);
    if (error == 0) return path;
    if (error != EEXIST) {
      reason = "cannot write " + quoted(path) + ": " + std::strerror(error);
      return {};
    }
  }
  reason = quoted(recoveryName(base, kMaxRecoveries)) +
           " and the names before it are taken: open and remove them";
  return {};
}

// The base name of the recovery files beside the destination.
std::string besideBase(const Destination& destination) {
  return destination.path.empty() ? std::string("sprout.recovery")
                                  : destination.path + ".recovery";
}

std::size_t hashOf(std::string_view bytes) {
  return std::hash<std::string_view>{}(bytes);
}

// The destination as stat() finds it, without reading it.
Destination statOf(const std::string& path) {
  Destination destination;
  destination.path = path;
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return destination;
  destination.existed = true;
  destination.regular = S_ISREG(info.st_mode);
  destination.device = static_cast<std::uint64_t>(info.st_dev);
  destination.inode = static_cast<std::uint64_t>(info.st_ino);
  destination.size = static_cast<std::int64_t>(info.st_size);
  destination.modifiedNs =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
      static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return destination;
}

// Whether the file is no longer what `then` recorded. The times, the inode
// and the size tell most changes at once; the bytes tell the rest, the
// sure sign, since a program may write the same size in place and set the
// modification time back (touch -d, a copy that keeps times, an unpacked
// archive).
bool changedSince(const Destination& then, const Destination& now) {
  if (now.existed != then.existed) return true;
  if (!now.existed) return false;
  if (now.device != then.device || now.inode != then.inode ||
      now.size != then.size || now.modifiedNs != then.modifiedNs) {
    return true;
  }
  // Bytes that could be read then and cannot now are no longer known.
  return then.contentHash && now.contentHash != then.contentHash;
}

}  // namespace

Destination destinationAt(const std::string& path) {
  Destination destination = statOf(path);
  if (!destination.regular || destination.size < 0 ||
      static_cast<std::uint64_t>(destination.size) > kMostHashedBytes) {
    return destination;
  }
  try {
    destination.contentHash =
        hashOf(readFile(path, kMostHashedBytes, FileKinds::kRegular));
  } catch (const std::system_error&) {
    // Unreadable (a file only written to): told by its stat alone.
  }
  return destination;
}

Outcome saveDocument(const Document& document, Destination& destination) {
  const std::string& path = destination.path;
  if (path.empty()) {
    return {false,
            "a rule text from standard input has no file to go back to: "
            "start sprout with --output FILE to save it"};
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
      !S_ISDIR(info.st_mode)) {
    return {false, "cannot save to " + quoted(path) +
                       ": it is not a regular file (a pipe or a device)"};
  }
  if (changedSince(destination, destinationAt(path))) {
    const std::int64_t at = nowMs();
    if (destination.askedAtMs < 0 || at - destination.askedAtMs > kAskedForMs) {
      destination.askedAtMs = at;
      return {false, quoted(path) +
                         " changed on disk since sprout read or saved it: "
                         "s again within 5 seconds overwrites it"};
    }
  }
  const std::string text = document.text();
  try {
    writeFileAtomically(path, text);
  } catch (const std::system_error& error) {
    return {false, error.what()};
  }
  // What was written, not read again: a change made just after it is
  // then told at the next save.
  destination = statOf(path);
  destination.contentHash = hashOf(text);
  return {true, "saved " + quoted(path)};
}

Outcome keepUnsaved(const Document& document, const Destination& destination) {
  const std::string beside = besideBase(destination);
  std::string why = whyNotIn(beside);
  const std::string text = document.text();
  if (why.empty()) {
    const std::string path = keptAt(beside, text, why);
    if (!path.empty()) {
      return {true, "the unsaved changes are kept in " + quoted(path)};
    }
  }
  const std::string state = stateFolder();
  if (state.empty()) {
    return {false, why + ", and there is no state folder (HOME is not set)"};
  }
  if (const int error = makeFolders(state); error != 0) {
    return {false, why + ", and cannot make " + quoted(state) + ": " +
                       std::strerror(error)};
  }
  const std::string base = state + "/" + nameOf(beside);
  std::string reason = whyNotIn(base);
  const std::string path = reason.empty() ? keptAt(base, text, reason) : "";
  if (path.empty()) return {false, why + ", and " + reason};
  return {true,
          "the unsaved changes are kept in " + quoted(path) + " (" + why + ")"};
}

std::string earlierRecoveries(const Destination& destination) {
  // Only files that this user's runs could have made: where keepUnsaved
  // makes them, the user's own, and regular files, not links. Anything
  // else (a name planted in a shared folder, /tmp's kind) is no earlier
  // run's, and offering it over the document would hand the user someone
  // else's text.
  const std::string beside = besideBase(destination);
  std::vector<std::string> bases = {beside};
  const std::string state = stateFolder();
  if (!state.empty()) bases.push_back(state + "/" + nameOf(beside));
  std::vector<std::string> found;
  for (const std::string& base : bases) {
    if (!whyNotIn(base).empty()) continue;
    for (int number = 1; number <= kMaxRecoveries; ++number) {
      struct stat info {};
      const std::string path = recoveryName(base, number);
      if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          info.st_uid == ::geteuid()) {
        found.push_back(path);
      }
    }
  }
  if (found.empty()) return {};
  const std::string& latest = found.back();
  std::string line =
      quoted(latest) + " holds unsaved changes of an earlier run";
  if (found.size() > 1) {
    line += " (" + std::to_string(found.size()) + " recovery files in all)";
  }
  line += ": sprout ";
  if (!destination.path.empty()) {
    line += "--output " + forShell(destination.path) + " ";
  }
  return line + forShell(latest) + " opens them";
}

std::optional<std::string> readDocument(const std::string& source,
                                        std::size_t maxBytes,
                                        std::string& reason) {
  try {
    return source == "-"
               ? readDescriptor(STDIN_FILENO, "standard input", maxBytes)
               : readFile(source, maxBytes, FileKinds::kRegular);
  } catch (const std::system_error& error) {
    reason =
        error.code() == ReadRefusal::kTooLarge
            ? "it is larger than " + std::to_string(maxBytes >> 20) + " MiB"
            : error.code().message();
    return std::nullopt;
  }
}

bool isPipeOrDevice(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 &&
         (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) ||
          S_ISBLK(info.st_mode) || S_ISSOCK(info.st_mode));
}

}  // namespace sprout
