#ifndef SPROUT_FILE_ATOMICFILE_H
#define SPROUT_FILE_ATOMICFILE_H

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
// "-" is standard output. An existing destination that is not a regular file
// (a device such as /dev/null, a named pipe) is written directly: renaming
// over it would replace the device itself.
//
// Every failure throws std::system_error with the errno of the cause and a
// what() of "cannot write 'PATH': reason" ("cannot write standard output:
// reason" for "-").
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
  void discard();
  // The temporary file is gone or renamed: stop tracking it.
  void forget();

  std::string path_;
  std::string temporary_;  // empty when written directly
  std::FILE* stream_ = nullptr;
  bool isStandardOutput_ = false;
  // Where the signal handler finds the temporary file's name.
  std::atomic<const char*>* pending_ = nullptr;
};

// Writes `contents` to `path` whole or not at all, as an AtomicFile does.
// Throws std::system_error.
void writeFileAtomically(const std::string& path, std::string_view contents);

// From now on, a signal that would end the process (SIGINT, SIGTERM,
// SIGHUP, SIGPIPE) first removes the temporary files of the AtomicFiles not
// yet committed, then ends it as it would have. A signal that is ignored (as
// under nohup) stays ignored. For a program's main to call once, before it
// writes; a library never installs handlers of its own.
void removeTemporariesOnSignals();

}  // namespace sprout

#endif  // SPROUT_FILE_ATOMICFILE_H
