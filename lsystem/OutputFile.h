#ifndef SPROUT_LSYSTEM_OUTPUTFILE_H
#define SPROUT_LSYSTEM_OUTPUTFILE_H

#include <atomic>
#include <cstdio>
#include <string>

namespace sprout {

// A file that is written whole or not at all. The data goes to a temporary
// file in the destination's folder, which commit() renames over the
// destination once everything is written and synced (finish()); until then
// the destination is as it was, and on any failure (or when the OutputFile
// is destroyed uncommitted) the temporary file is removed again.
//
// "-" is standard output. An existing destination that is not a regular file
// (a device such as /dev/null, a named pipe) is written directly: renaming
// over it would replace the device itself.
//
// A run killed by a signal (SIGINT, SIGTERM, SIGHUP, SIGPIPE) removes its
// temporary files before it dies.
//
// Every failure throws a Failure: "cannot write 'PATH': reason".
class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* stream() const { return stream_; }

  // Throws the Failure of a write that failed with `error` (an errno),
  // after removing the temporary file.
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

}  // namespace sprout

#endif  // SPROUT_LSYSTEM_OUTPUTFILE_H
