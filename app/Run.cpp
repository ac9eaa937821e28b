#include "app/Run.h"

#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "app/LineFigure.h"

namespace sprout {

namespace {

void say(const std::string& line) {
  std::fprintf(stderr, "sprout: %s\n", line.c_str());
}

// The last signal that asked the run to quit, for the next frame to act on:
// a handler may only set a flag.
volatile std::sig_atomic_t endingSignal = 0;

extern "C" void noteEndingSignal(int signal) { endingSignal = signal; }

}  // namespace

Run::Run(SDL_Surface* screen, Start start)
    : screen_(screen),
      colours_(mapColours(screen->format)),
      source_(std::move(start.source)),
      destination_(destinationAt(start.destination)) {
  roots_.setup(kSeedX, kSeedY);
  if (start.document) {
    bench_.emplace(*std::move(start.document), host());
    ownHost_ = true;
    if (start.lines.lines) drawInLines(start.lines);
    showCaption();
    // Said on the terminal as the text was read.
    const std::vector<std::string> warnings =
        bench_->document().notes().warnings;
    if (!warnings.empty()) show("warning: " + warnings.back());
    const std::string earlier = earlierRecoveries(destination_);
    if (!earlier.empty()) tell(earlier);
  }
}

void Run::quitOnEndingSignals() {
  if (!bench_) return;
  // SIGINT and SIGTERM are SDL's (it turns them into a close request), and
  // SIGQUIT its handler of faults: the frame's flag takes them over, as it
  // does the others. SDL's timer ignores SIGALRM, which then stays ignored.
  for (const int signal :
       {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
        SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGSTKFLT, SIGPWR}) {
    struct sigaction was {};
    if (sigaction(signal, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction now {};
    now.sa_handler = noteEndingSignal;
    sigemptyset(&now.sa_mask);
    now.sa_flags = SA_RESTART;
    sigaction(signal, &now, nullptr);
  }
  struct sigaction fileSize {};
  if (sigaction(SIGXFSZ, nullptr, &fileSize) == 0 &&
      fileSize.sa_handler == SIG_DFL) {
    std::signal(SIGXFSZ, SIG_IGN);
  }
}

void Run::drawInLines(const LineRequest& lines) {
  // Anti-aliased lines in their own colours want more than the squares'
  // 256: the window is opened again with 32 bits a pixel.
  SDL_Surface* deeper = SDL_SetVideoMode(kWindowWidth, kWindowHeight, 32,
                                         SDL_SWSURFACE | SDL_RESIZABLE);
  if (deeper != nullptr) {
    bitsPerPixel_ = 32;
    screen_ = deeper;
    colours_ = mapColours(screen_->format);
  }
  bench_->drawWith(std::make_unique<LineFigure>(lines, makeLinePainter()));
}

WorkbenchHost Run::host() {
  WorkbenchHost host;
  host.say = [this](const std::string& line) { tell(line); };
  host.save = [this] {
    const Outcome saved = saveDocument(bench_->document(), destination_);
    if (saved.changed) bench_->saved();
    tell(saved.reason);
  };
  host.quit = [this] { quit(); };
  host.resize = [this](int width, int height) {
    SDL_Surface* resized = SDL_SetVideoMode(width, height, bitsPerPixel_,
                                            SDL_SWSURFACE | SDL_RESIZABLE);
    if (resized != nullptr) {
      screen_ = resized;
      colours_ = mapColours(resized->format);
    }
    return resized;
  };
  return host;
}

void Run::quit() {
  if (!bench_->document().modified() || warned_) {
    input().done = true;
    return;
  }
  const Outcome kept = keepUnsaved(bench_->document(), destination_);
  if (kept.changed) {
    say(kept.reason);
    input().done = true;
    return;
  }
  tell("cannot keep the unsaved changes: " + kept.reason +
       "; s saves them, quitting again loses them");
  warned_ = true;
}

Workbench& Run::edit(Document document, WorkbenchHost host) {
  bench_.emplace(std::move(document), std::move(host));
  ownHost_ = false;
  showCaption();
  return *bench_;
}

void Run::showCaption() {
  captionModified_ = bench_->document().modified();
  // No file named: the page, whose title stays its own.
  if (source_.empty()) return;
  const std::string name = source_ == "-" ? "standard input" : source_;
  const std::string title = (captionModified_ ? "*" : "") + name + " - sprout";
  const std::string caption =
      message_.empty() ? title : title + ": " + message_;
  SDL_WM_SetCaption(caption.c_str(), title.c_str());
}

void Run::tell(const std::string& line) {
  say(line);
  show(line);
}

void Run::show(const std::string& line) {
  // The page's notes are its panel's (its own host): a run with a file
  // named is the window's.
  if (!bench_ || source_.empty()) return;
  message_ = line;
  messageRevision_ = bench_->document().revision();
  showCaption();
}

void Run::frame() {
  if (!bench_) {
    runFrame(screen_, colours_, input_, roots_);
    return;
  }
  if (endingSignal != 0) {
    // Handled in this frame's drain, as the window's close request is.
    endingSignal = 0;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
  try {
    bench_->runFrame(screen_, colours_);
  } catch (const std::bad_alloc&) {
    // A workbench handed to edit() (the page's) has no files to keep the
    // changes in: its host is the one to tell.
    if (!ownHost_) throw;
    outOfMemory();
    return;
  }
  // A line told of the document before it changed no longer holds.
  const bool stale =
      !message_.empty() && bench_->document().revision() != messageRevision_;
  if (stale) message_.clear();
  if (stale || bench_->document().modified() != captionModified_) {
    showCaption();
  }
}

void Run::outOfMemory() {
  // The frame's work is unwound and what it held given back, so there is
  // memory again for a line and a file. What ran out may have been a
  // change half made: the word the document now holds may differ from
  // the one drawn, without the document counting it as modified. Either is
  // the user's; going on from such a document is not safe, so the run
  // ends as a quit does, keeping it first.
  exitStatus_ = kRuntimeError;
  try {
    const Document& document = bench_->document();
    if (!document.modified() && document.word() == bench_->roots().program) {
      say("out of memory: nothing was unsaved");
      input().done = true;
      return;
    }
    const Outcome kept = keepUnsaved(document, destination_);
    if (kept.changed) {
      say("out of memory: " + kept.reason);
      input().done = true;
      return;
    }
    say("out of memory, and cannot keep the unsaved changes: " + kept.reason +
        "; s saves them, quitting again loses them");
    warned_ = true;
  } catch (const std::bad_alloc&) {
    std::fputs(
        "sprout: out of memory, and cannot keep the unsaved changes: out of "
        "memory; s saves them, quitting again loses them\n",
        stderr);
    warned_ = true;
  }
}

}  // namespace sprout
