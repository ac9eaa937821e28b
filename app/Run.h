#ifndef SPROUT_APP_RUN_H
#define SPROUT_APP_RUN_H

// The state of one run, built once by main: the seed figure of squares
// (the program with no argument, exactly as it always was), or a document
// on the workbench. The desktop's loop and the page's refresh callback both
// call frame() until done().

#include <cstdint>
#include <optional>
#include <string>

#include "SDL.h"
#include "app/CommandLine.h"
#include "app/Frame.h"
#include "app/Saving.h"
#include "app/Workbench.h"
#include "figure/ExitStatus.h"
#include "walker/BranchWalker.h"

namespace sprout {

class Run {
 public:
  // `screen` is the open window; `start` what the command line asked for.
  Run(SDL_Surface* screen, Start start);
  // The workbench's host refers back to the run: it stays where it is made.
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  void frame();
  bool done() const { return input().done; }
  // The program's exit status once done: kRuntimeError when memory ran
  // out (outOfMemory), else kExitSuccess.
  int exitStatus() const { return exitStatus_; }
  SDL_Surface* screen() const { return screen_; }

  // The input that the frames read (the seed figure's or the workbench's).
  Input& input() { return bench_ ? bench_->input() : input_; }
  const Input& input() const { return bench_ ? bench_->input() : input_; }
  // The document's workbench; null for the seed figure.
  Workbench* workbench() { return bench_ ? &*bench_ : nullptr; }

  // Puts a workbench on `document`, run by `host`, in place of the seed
  // figure or of the document open before: the page edits the seed figure
  // as a document, its panel being the host.
  Workbench& edit(Document document, WorkbenchHost host);

  // On the desktop, with a document open: every signal whose default
  // action ends the process (SIGHUP when the terminal closes, SIGINT,
  // SIGTERM, SIGQUIT, SIGUSR1, ...) asks the next frame to quit as q does,
  // keeping the unsaved changes; SIGXFSZ is ignored, so that a save over
  // the file size limit fails with its reason. A signal that the caller
  // ignores (nohup) stays ignored. The faults (SIGSEGV, SIGBUS, SIGFPE,
  // SIGILL, SIGABRT, SIGTRAP, SIGSYS) are left as they are: after one the
  // document cannot be trusted.
  void quitOnEndingSignals();

 private:
  WorkbenchHost host();
  void drawInLines(const LineRequest& lines);
  void quit();
  // A frame ran out of memory (std::bad_alloc): says so in one line and
  // ends the run as a quit does, the unsaved changes kept first, with the
  // status of a failure.
  void outOfMemory();
  void showCaption();
  // Says `line` on the terminal and, with a document open in the window,
  // in its caption too, until the document next changes.
  void tell(const std::string& line);
  // The same in the caption alone.
  void show(const std::string& line);

  SDL_Surface* screen_;
  // Of the window as opened again on a resize: a lines document's are 32.
  int bitsPerPixel_ = kBitsPerPixel;
  Colours colours_;
  Input input_;
  BranchWalker roots_;
  std::optional<Workbench> bench_;
  std::string source_;
  Destination destination_;
  bool captionModified_ = false;
  // The last line told, and the document's revision it was told at.
  std::string message_;
  std::uint64_t messageRevision_ = 0;
  // A quit that could not keep the unsaved changes warns; the next one ends.
  bool warned_ = false;
  // The workbench runs with this run's host (the window's files), not one
  // handed to edit() (the page's panel).
  bool ownHost_ = false;
  int exitStatus_ = kExitSuccess;
};

}  // namespace sprout

#endif  // SPROUT_APP_RUN_H
