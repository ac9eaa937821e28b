#ifndef SPROUT_APP_WORKBENCH_H
#define SPROUT_APP_WORKBENCH_H

// The program with a document open: the document, the walker that draws its
// word, the pointer, the selection, the view and the keys. The window and
// the page both run it; what differs between them (where notes go, what
// saving and quitting mean) is handed in as a WorkbenchHost.
//
// How an entry uses it:
//
//   Workbench bench(*document, host);        // view placed so the figure shows
//   each frame:  bench.runFrame(screen, colours);
//   the page's panel buttons call bench.rewrite(k), bench.prune(),
//   bench.undo(), bench.redo(), bench.moveView(dx, dy), bench.fit(),
//   bench.zoom(steps), bench.open(doc);
//   each returns the document's Outcome, and a refusal is also told to
//   host.say. After every change the walker already holds the new word.
//
// Hover, selection and drag-to-grow are the frame's own (Frame.h), on the
// document's word; a drag, press to release, is recorded as one change
// when the button is released (or when a key acts in the middle of it).
// The view only moves and scales what is shown (figure/ViewTransform.h): a
// square is hovered where its figure point lies, and growth aims at the
// pointer taken back into figure coordinates, so the same gestures select
// the same commands and grow the same word wherever the view stands and
// whatever its zoom.

#include <functional>
#include <memory>
#include <string>

#include "SDL.h"
#include "app/FigureDrawing.h"
#include "app/Frame.h"
#include "document/Document.h"
#include "figure/ViewTransform.h"
#include "walker/BranchWalker.h"

namespace sprout {

// What a key asks for in a document.
struct KeyAction {
  enum class Kind {
    kIgnored,   // a modifier on its own: no note
    kUnknown,   // a key without meaning here: a note says so
    kRewrite,   // 1 to 9 (and the keypad's): ruleSet 0 to 8
    kPrune,     // Delete, x
    kUndo,      // u, Ctrl+Z
    kRedo,      // U (Shift+u), Ctrl+R (the window's), Ctrl+Shift+Z, Ctrl+Y
    kSave,      // s, Ctrl+S
    kQuit,      // q, Escape
    kMoveView,  // the arrows: dx, dy in pixels (Shift: five times as far)
    kHomeView,  // Home, 0: the view the document opened with
    kFit,       // f: the whole figure, as large as the window holds it
    kZoomIn,    // +, = (and the keypad's +): about the window's middle
    kZoomOut,   // - (and the keypad's -)
    kBrowser,   // the page's: the browser's own key, left to it (F5 reloads)
  };
  Kind kind = Kind::kUnknown;
  int ruleSet = 0;
  int dx = 0;
  int dy = 0;
};

// `browser`: the map of the page, where the browser keeps its own keys:
// its reload keys (F5, Ctrl+R, with Shift or not), and any key held with
// Ctrl or Meta that means nothing to the document (Ctrl+F, Ctrl+L, ...).
// Redo there is U, Ctrl+Shift+Z or Ctrl+Y.
KeyAction actionForKey(const SDL_keysym& key, bool browser = false);

// How far one arrow press moves the view.
constexpr int kViewStep = 40;
// What one zoom key, button or wheel step scales the view by.
constexpr double kZoomStep = 1.25;

struct WorkbenchHost {
  // One line, without the program's name or a line end.
  std::function<void(const std::string&)> say;
  // s: the host writes bench.document().text() and calls bench.saved().
  std::function<void()> save;
  // q, Escape, the window's close request. The page sets none: no key ends
  // it there.
  std::function<void()> quit;
  // Where quit is empty, what q and Escape say instead (after the key's
  // name): how the program ends there.
  std::string noQuit;
  // After every change to the document, and when another one is opened:
  // the page's panel shows it anew.
  std::function<void()> changed;
  // The window was resized to width by height: the host sets the video
  // mode again and returns the new screen, or null when it could not (the
  // frame then keeps the one it had). Unset, a resize is not taken up.
  std::function<SDL_Surface*(int, int)> resize;
  // The page: keys go through the browser's map (actionForKey).
  bool browser = false;
};

class Workbench {
 public:
  Workbench(Document document, WorkbenchHost host);
  // Its figure keeps the address of its document.
  Workbench(const Workbench&) = delete;
  Workbench& operator=(const Workbench&) = delete;

  const Document& document() const { return document_; }
  BranchWalker& roots() { return roots_; }
  const BranchWalker& roots() const { return roots_; }
  Input& input() { return input_; }
  const Input& input() const { return input_; }
  // The view's offsets in whole pixels (toward minus infinity): at the
  // scale of 1 that the document opens with, the view exactly.
  View view() const;
  // The view as drawn: scale and offsets.
  const ViewTransform& transform() const { return view_; }

  // Replaces the document (a text edited in the page's panel, a link): the
  // walker takes its word, nothing is selected, the view is placed anew,
  // and the selected branch is drawn marked. The figure is drawn with
  // `drawing` from now on (lines), in squares when it is null.
  void open(Document document,
            std::unique_ptr<FigureDrawing> drawing = nullptr);

  // Whether the branch from the selection is drawn marked (it is from the
  // start). The page's first document, the seed figure, is drawn exactly as
  // the program with no document draws it: unmarked.
  void markSelectedBranch(bool marked) { markSelected_ = marked; }

  // The document's changes, each recorded as one; every one first records
  // a drag still in progress. A rewrite applies rule set `ruleSet` (from 0)
  // to the branch from the selected command, or to the whole word when
  // nothing is selected, and keeps the selection where it was: on the first
  // command of the rewritten branch. A prune erases the branch from the
  // selected command (nothing selected: refused); undo and redo clear the
  // selection.
  Outcome rewrite(int ruleSet);
  Outcome prune();
  Outcome undo();
  Outcome redo();
  // After the host has written document().text().
  void saved() { document_.markSaved(); }

  // Moves what is shown, never the figure: dx > 0 shows more of what lies
  // to the right.
  void moveView(int dx, int dy);
  // Back to where the document opened: the window's own placement when the
  // whole figure fits there, otherwise the figure's top left corner 8
  // pixels in from the window's (where lsystem --fit puts it).
  void homeView();
  // The whole figure (as the walker holds it, a drag's growth included),
  // centred and as large as the window holds it with 8 pixels around (a
  // lines figure: its lines' box, their width included).
  void fit();
  // Scales what is shown by kZoomStep to the power `steps` about the
  // window point (x, y), which keeps showing the same figure point (in a
  // lines document, about the centre of the pixel (x, y)).
  void zoomAt(int steps, int x, int y);
  // The same about the middle of the window.
  void zoom(int steps);

  // Draws the figure with `drawing` (lines) instead of squares, from now
  // on, and places the view for it.
  void drawWith(std::unique_ptr<FigureDrawing> drawing);

  void handleEvent(const SDL_Event& event);
  // Flip (showing the previous frame), clear, handle events, draw the
  // figure through the view. In a document the wheel zooms about the
  // pointer (it starts no drag), the branch from the selection is drawn
  // marked, and a rewrite after which any of the figure (a square, a line)
  // lies out of the window fits the view to it before the frame is done, as
  // f does; a prune, undo or redo, only when nothing of the figure shows.
  // A drag never does: it grows where the user aims, in their zoom.
  void runFrame(SDL_Surface* screen, const Colours& colours);

 private:
  // The walker, selection and view for a document just opened.
  void start();
  // Records the drag's growth, if any, as one change.
  void settle();
  void tellChanged() const;
  // Whether the change since the last pass left `area` (the figure's) out
  // of view enough to be fitted (runFrame).
  bool leftOutOfView(const PictureArea& area) const;
  Outcome after(Outcome outcome);
  void act(const KeyAction& action, const SDL_keysym& key);

  Document document_;
  WorkbenchHost host_;
  BranchWalker roots_;
  Input input_;
  ViewTransform view_;
  ViewTransform home_;
  // The window's size as of the last frame (or resize).
  int width_ = kWindowWidth;
  int height_ = kWindowHeight;
  bool markSelected_ = true;
  // A change was made since the last pass: see runFrame.
  bool changedSincePass_ = false;
  // Of those changes, a rewrite.
  bool rewroteSincePass_ = false;
  // The screen a resize in this frame's drain made, for its pass to draw on.
  SDL_Surface* resized_ = nullptr;
  std::unique_ptr<FigureDrawing> drawing_;  // null: squares
};

}  // namespace sprout

#endif  // SPROUT_APP_WORKBENCH_H
