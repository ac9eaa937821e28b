/*
 * Carries one run from its opening figure or document to its end. A frame goes to the workbench
 * when there is one, and otherwise straight to the seed figure's frame functions. Keys handled by
 * the workbench come back through the callbacks of host(), which save the document or set the done
 * flag that ends the loop.
 */
#include "app/Run.h"

#include <cstdio>
#include <utility>

#include "app/Saving.h"

namespace sprout {

namespace {

void say(const std::string& line) {
  std::fprintf(stderr, "sprout: %s\n", line.c_str());
}

}  // namespace

Run::Run(SDL_Surface* screen, Start start)
    : screen_(screen),
      colours_(mapColours(screen->format)),
      source_(std::move(start.source)),
      destination_(std::move(start.destination)) {
  roots_.setup(kSeedX, kSeedY);
  if (start.document) {
    // The workbench's constructor calls the host's changed callback if there is one. host() sets
    // none, so nothing reaches for bench_ before it is filled.
    bench_.emplace(*std::move(start.document), host());
    showCaption();
  }
}

WorkbenchHost Run::host() {
  WorkbenchHost host;
  host.say = say;
  host.save = [this] {
    const Outcome saved = saveDocument(bench_->document(), destination_);
    if (saved.changed) bench_->saved();
    say(saved.reason);
  };
  host.quit = [this] { quit(); };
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
  say("cannot keep the unsaved changes: " + kept.reason +
      "; s saves them, quitting again loses them");
  warned_ = true;
}

Workbench& Run::edit(Document document, WorkbenchHost host) {
  bench_.emplace(std::move(document), std::move(host));
  showCaption();
  return *bench_;
}

void Run::showCaption() {
  captionModified_ = bench_->document().modified();
  // No file named: the page, whose title stays its own.
  if (source_.empty()) return;
  const std::string name = source_ == "-" ? "standard input" : source_;
  const std::string caption =
      (captionModified_ ? "*" : "") + name + " - sprout";
  SDL_WM_SetCaption(caption.c_str(), caption.c_str());
}

void Run::frame() {
  if (!bench_) {
    runFrame(screen_, colours_, input_, roots_);
    return;
  }
  bench_->runFrame(screen_, colours_);
  // Saves, edits and undos all show up here as a flipped modified state, so none of them has to
  // touch the title.
  if (bench_->document().modified() != captionModified_) showCaption();
}

}  // namespace sprout
