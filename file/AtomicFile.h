#ifndef SPROUT_FILE_ATOMICFILE_H
#define SPROUT_FILE_ATOMICFILE_H

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>

namespace sprout {

// A file that is written whole or not at all. The data goes to a temporary
// file in the destination's folder, which commit() renames over the
// destination once everything is written and synced (finish()); until then
// the destination is as it was, and on any failure (or when the AtomicFile
// is destroyed uncommitted) the temporary file is removed again.
//
// The destination is opened as a shell's redirection opens it, except that
// it is replaced, not overwritten:
// - a symbolic link is followed (a dangling one too): its final target is
//   replaced, with the temporary file beside it, and the link stays;
// - an existing file must be writable ("Permission denied" otherwise, as
//   for "> FILE"); its replacement keeps its mode and, where the process may
//   give them, its owner and group. Another name of the file (a hard link)
//   keeps the old content;
// - an existing destination that is not a regular file (a device such as
//   /dev/null or /dev/stdout, a named pipe) is written directly: renaming
//   over it would replace the device itself;
// - "-" is standard output.
//
// Every failure throws std::system_error with the errno of the cause and a
// what() of "cannot write 'PATH': reason" ("cannot write standard output:
// reason" for "-"), PATH as given.
class AtomicFile {
 public:
  explicit AtomicFile(std::string path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  std::FILE* stream() const { return stream_; }

  // Throws the std::system_error of a write that failed with `error` (an
  // errno), after removing the temporary file.
  [[noreturn]] void fail(int error);

  // Flushes, syncs and closes: after it, only the rename can fail.
  void finish();
  // Renames the finished file into place (finishing it first if need be).
  void commit();

 private:
  // The constructor's steps, each failing as fail() does.
  // Whether the destination exists (as `existing`); a folder is refused.
  bool lookUp(struct stat& existing);
  // The regular file that commit() will rename over, links resolved; empty
  // for a destination that is written directly.
  std::string replacedFile(bool exists, const struct stat& existing);
  void openDirectly();
  void refuseUnwritable();
  // The temporary file beside target_, created new with `mode` under the
  // umask and recorded for the signal handler: its descriptor.
  int createTemporary(mode_t mode);

  void discard();
  // The temporary file is gone or renamed: stop tracking it.
  void forget();

  std::string path_;       // as given, for messages
  std::string target_;     // what commit() renames over: links resolved
  std::string temporary_;  // empty when written directly
  std::FILE* stream_ = nullptr;
  bool isStandardOutput_ = false;
  // Where the signal handler finds the temporary file's name.
  std::atomic<const char*>* pending_ = nullptr;
};

// The file that opening the dangling symbolic link `path` with O_CREAT
// would create: its chain of links followed, by their text, to the name
// that does not exist (at most 40 links, as the kernel follows). 0 in
// `error`, or the errno that stopped the walk (ELOOP past 40 links).
std::string danglingTarget(std::string path, int& error);

// Writes `contents` to `path` whole or not at all, as an AtomicFile does.
// Throws std::system_error.
void writeFileAtomically(const std::string& path, std::string_view contents);

// From now on, a signal whose default action ends the process (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGABRT, ...) first
// removes the temporary files of the AtomicFiles not yet committed, then
// ends the process as it would have. SIGXFSZ is ignored instead, so that a
// file size limit (ulimit -f) makes the write fail with "File too large".
// Only a signal left at its default is taken: one that the caller ignored
// (nohup, trap '' PIPE) stays ignored, and one that something else handles
// stays handled. SIGKILL cannot be caught: it may leave a temporary file.
// For a program's main to call once, before it writes.
void removeTemporariesOnSignals();

}  // namespace sprout

#endif  // SPROUT_FILE_ATOMICFILE_H
