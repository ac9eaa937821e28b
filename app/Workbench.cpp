#include "app/Workbench.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

#include "app/DocumentPass.h"

namespace sprout {

namespace {

constexpr const char* kKeys =
    "1-9 rewrite, x prune, u undo, U redo, s save, arrows move";

SquareBounds boundsOf(const std::string& word) {
  BranchWalker walker;
  walker.setup(kSeedX, kSeedY);
  walker.rewind();
  SquareBounds bounds;
  for (const char command : word) {
    walker.interpret(command);
    bounds.square(walker.getX(), walker.getY());
  }
  return bounds;
}

// Where the view stands when the document opens (Workbench::homeView).
ViewTransform placementOf(const SquareBounds& bounds) {
  const PictureArea squares = bounds.withMargin(0);
  const bool fits = squares.left >= 0 && squares.top >= 0 &&
                    squares.left + squares.width <= kWindowWidth &&
                    squares.top + squares.height <= kWindowHeight;
  ViewTransform home;
  if (bounds.empty() || fits) return home;
  // The corner of a square is an int: so is the view that moves it in, and
  // at scale 1 the squares land on whole pixels, as the command draws them.
  home.left = kFitMargin - static_cast<double>(squares.left);
  home.top = kFitMargin - static_cast<double>(squares.top);
  return home;
}

// `area` (figure coordinates) in window coordinates.
struct WindowBox {
  double left, top, right, bottom;
};
WindowBox inWindow(const PictureArea& area, const ViewTransform& view) {
  return {view.windowX(static_cast<double>(area.left)),
          view.windowY(static_cast<double>(area.top)),
          view.windowX(static_cast<double>(area.left + area.width)),
          view.windowY(static_cast<double>(area.top + area.height))};
}

// Whether any of `area` shows in a window of width by height.
bool showsAny(const PictureArea& area, const ViewTransform& view, int width,
              int height) {
  const WindowBox box = inWindow(area, view);
  return box.right > 0.0 && box.left < width && box.bottom > 0.0 &&
         box.top < height;
}

// Whether all of `area` shows in a window of width by height.
bool showsAll(const PictureArea& area, const ViewTransform& view, int width,
              int height) {
  const WindowBox box = inWindow(area, view);
  return box.left >= 0.0 && box.right <= width && box.top >= 0.0 &&
         box.bottom <= height;
}

int wholePixels(double offset) {
  constexpr double kLowest = std::numeric_limits<int>::min();
  constexpr double kHighest = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(std::floor(offset), kLowest, kHighest));
}

bool isWheel(Uint8 button) {
  return button == SDL_BUTTON_WHEELUP || button == SDL_BUTTON_WHEELDOWN;
}

std::string keyName(const SDL_keysym& key) {
  if (key.sym > SDLK_SPACE && key.sym < SDLK_DELETE) {
    return std::string("the key '") + static_cast<char>(key.sym) + "'";
  }
  if (key.sym == SDLK_ESCAPE) return "Escape";
  return "that key";
}

// By name: the page's SDL numbers the keys its own way, where Shift, Ctrl,
// Alt and Meta lie far from the locks.
bool isModifier(SDLKey sym) {
  constexpr SDLKey kModifiers[] = {
      SDLK_NUMLOCK, SDLK_CAPSLOCK, SDLK_SCROLLOCK, SDLK_LSHIFT, SDLK_RSHIFT,
      SDLK_LCTRL,   SDLK_RCTRL,    SDLK_LALT,      SDLK_RALT,   SDLK_LMETA,
      SDLK_RMETA,   SDLK_LSUPER,   SDLK_RSUPER,    SDLK_MODE,   SDLK_COMPOSE};
  return std::find(std::begin(kModifiers), std::end(kModifiers), sym) !=
         std::end(kModifiers);
}

KeyAction documentKey(const SDL_keysym& key) {
  using Kind = KeyAction::Kind;
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const int step = shift ? 5 * kViewStep : kViewStep;
  if (key.sym >= SDLK_1 && key.sym <= SDLK_9) {
    return {Kind::kRewrite, key.sym - SDLK_1, 0, 0};
  }
  if (key.sym >= SDLK_KP1 && key.sym <= SDLK_KP9) {
    return {Kind::kRewrite, key.sym - SDLK_KP1, 0, 0};
  }
  switch (key.sym) {
    case SDLK_DELETE:
    case SDLK_x:
      return {Kind::kPrune, 0, 0, 0};
    case SDLK_u:
      return {shift ? Kind::kRedo : Kind::kUndo, 0, 0, 0};
    case SDLK_z:
      if (ctrl) return {shift ? Kind::kRedo : Kind::kUndo, 0, 0, 0};
      break;
    case SDLK_r:
    case SDLK_y:
      if (ctrl) return {Kind::kRedo, 0, 0, 0};
      break;
    case SDLK_s:
      return {Kind::kSave, 0, 0, 0};
    case SDLK_q:
    case SDLK_ESCAPE:
      return {Kind::kQuit, 0, 0, 0};
    case SDLK_LEFT:
      return {Kind::kMoveView, 0, -step, 0};
    case SDLK_RIGHT:
      return {Kind::kMoveView, 0, step, 0};
    case SDLK_UP:
      return {Kind::kMoveView, 0, 0, -step};
    case SDLK_DOWN:
      return {Kind::kMoveView, 0, 0, step};
    case SDLK_HOME:
    case SDLK_0:
    case SDLK_KP0:
      return {Kind::kHomeView, 0, 0, 0};
    case SDLK_f:
      return {Kind::kFit, 0, 0, 0};
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
      return {Kind::kZoomIn, 0, 0, 0};
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
      return {Kind::kZoomOut, 0, 0, 0};
    default:
      break;
  }
  return {isModifier(key.sym) ? Kind::kIgnored : Kind::kUnknown, 0, 0, 0};
}

}  // namespace

KeyAction actionForKey(const SDL_keysym& key, bool browser) {
  using Kind = KeyAction::Kind;
  const KeyAction action = documentKey(key);
  if (!browser) return action;
  const bool held = (key.mod & (KMOD_CTRL | KMOD_META)) != 0;
  // Ctrl+R is the window's redo; in the page it reloads, as F5 does.
  const bool reload = key.sym == SDLK_F5 || (key.sym == SDLK_r && held);
  if (reload || (held && action.kind == Kind::kUnknown)) {
    return {Kind::kBrowser, 0, 0, 0};
  }
  return action;
}

Workbench::Workbench(Document document, WorkbenchHost host)
    : document_(std::move(document)), host_(std::move(host)) {
  roots_.setup(kSeedX, kSeedY);
  start();
}

void Workbench::open(Document document,
                     std::unique_ptr<FigureDrawing> drawing) {
  document_ = std::move(document);
  drawing_ = std::move(drawing);
  if (drawing_) drawing_->follows(document_);
  markSelected_ = true;
  start();
}

void Workbench::start() {
  roots_.program = document_.word();
  roots_.clearSelection();
  input_.drag = false;
  home_ = drawing_ ? drawing_->placement(document_.word())
                   : placementOf(boundsOf(document_.word()));
  view_ = home_;
  changedSincePass_ = false;
  rewroteSincePass_ = false;
  tellChanged();
}

void Workbench::drawWith(std::unique_ptr<FigureDrawing> drawing) {
  drawing_ = std::move(drawing);
  drawing_->follows(document_);
  home_ = drawing_->placement(document_.word());
  view_ = home_;
}

void Workbench::tellChanged() const {
  if (host_.changed) host_.changed();
}

void Workbench::settle() {
  // A drag only adds commands, so equal lengths mean that nothing is waiting to be recorded.
  if (roots_.program.size() == document_.word().size()) return;
  const Outcome grown = document_.grow(roots_.program);
  if (grown.changed) {
    tellChanged();
  } else {
    // The drag is taken back, so that the figure shows the document.
    roots_.program = document_.word();
    // The selection may index a command that went away with the refused growth.
    roots_.clearSelection();
    input_.drag = false;
    if (host_.say) host_.say("the drag is undone: " + grown.reason);
  }
}

Outcome Workbench::after(Outcome outcome) {
  if (outcome.changed) {
    roots_.program = document_.word();
    changedSincePass_ = true;
    tellChanged();
  } else if (host_.say) {
    host_.say(outcome.reason);
  }
  return outcome;
}

Outcome Workbench::rewrite(int ruleSet) {
  settle();
  const std::int32_t from = roots_.hasSelection() ? roots_.selection : 0;
  Outcome outcome = after(document_.rewrite(from, ruleSet));
  if (outcome.changed) rewroteSincePass_ = true;
  return outcome;
}

Outcome Workbench::prune() {
  // Settling has to precede the check, because a refused drag clears the selection.
  settle();
  if (!roots_.hasSelection()) {
    return after({false,
                  "nothing is selected: rest the pointer on a square to "
                  "choose the branch to prune"});
  }
  const auto at = static_cast<std::size_t>(roots_.selection);
  Outcome outcome = after(document_.prune(at));
  if (outcome.changed) roots_.clearSelection();
  return outcome;
}

Outcome Workbench::undo() {
  settle();
  Outcome outcome = after(document_.undo());
  // The index was chosen in the word before the undo and may mean another command now, or lie past
  // the end.
  if (outcome.changed) roots_.clearSelection();
  return outcome;
}

Outcome Workbench::redo() {
  settle();
  Outcome outcome = after(document_.redo());
  if (outcome.changed) roots_.clearSelection();
  return outcome;
}

void Workbench::moveView(int dx, int dy) {
  // The figure moves the other way across the window.
  view_.left -= dx;
  view_.top -= dy;
}

void Workbench::homeView() { view_ = home_; }

View Workbench::view() const {
  return View{wholePixels(view_.left), wholePixels(view_.top)};
}

void Workbench::fit() {
  if (drawing_) {
    const std::optional<ViewTransform> fitted =
        drawing_->fitting(roots_.program, width_, height_);
    if (fitted) view_ = *fitted;
    return;
  }
  const SquareBounds bounds = boundsOf(roots_.program);
  if (bounds.empty()) return;
  view_ =
      ViewTransform::fitting(bounds.withMargin(0), width_, height_, kFitMargin);
}

void Workbench::zoomAt(int steps, int x, int y) {
  // Lines take the pointer's figure point at its pixel's centre (hover,
  // growth): that point stays under it. Squares take the pixel's corner.
  const double centre = drawing_ ? 0.5 : 0.0;
  view_.zoomAbout(x + centre, y + centre, std::pow(kZoomStep, steps));
}

void Workbench::zoom(int steps) { zoomAt(steps, width_ / 2, height_ / 2); }

void Workbench::act(const KeyAction& action, const SDL_keysym& key) {
  using Kind = KeyAction::Kind;
  switch (action.kind) {
    case Kind::kIgnored:
    case Kind::kBrowser:
      break;
    case Kind::kUnknown:
      // Where nothing ends the program (the page), no key is said to.
      if (host_.say) {
        host_.say(keyName(key) + " does nothing here: " + kKeys +
                  (host_.quit ? ", q quits" : ""));
      }
      break;
    case Kind::kRewrite:
      rewrite(action.ruleSet);
      break;
    case Kind::kPrune:
      prune();
      break;
    case Kind::kUndo:
      undo();
      break;
    case Kind::kRedo:
      redo();
      break;
    case Kind::kSave:
      settle();
      if (host_.save) host_.save();
      break;
    case Kind::kQuit:
      settle();
      if (host_.quit) {
        host_.quit();
      } else if (host_.say && !host_.noQuit.empty()) {
        host_.say(keyName(key) + " " + host_.noQuit);
      }
      break;
    case Kind::kMoveView:
      moveView(action.dx, action.dy);
      break;
    case Kind::kHomeView:
      homeView();
      break;
    case Kind::kFit:
      fit();
      break;
    case Kind::kZoomIn:
      zoom(1);
      break;
    case Kind::kZoomOut:
      zoom(-1);
      break;
  }
}

void Workbench::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      act(actionForKey(event.key.keysym, host_.browser), event.key.keysym);
      break;
    case SDL_QUIT:
      settle();
      if (host_.quit) host_.quit();
      break;
    case SDL_MOUSEBUTTONDOWN:
      // The wheel's steps come as presses and releases of buttons 4 and 5:
      // here they zoom about where the pointer is, and neither start nor
      // end a drag.
      if (isWheel(event.button.button)) {
        zoomAt(event.button.button == SDL_BUTTON_WHEELUP ? 1 : -1,
               event.button.x, event.button.y);
      } else {
        sprout::handleEvent(event, input_, roots_);
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (isWheel(event.button.button)) break;
      sprout::handleEvent(event, input_, roots_);
      settle();
      break;
    case SDL_VIDEORESIZE:
      // Taken up at once, so that a key later in the same drain (f) sees
      // the window as it is now.
      if (host_.resize) {
        SDL_Surface* resized = host_.resize(event.resize.w, event.resize.h);
        if (resized != nullptr) {
          resized_ = resized;
          width_ = resized->w;
          height_ = resized->h;
        }
      }
      break;
    default:
      sprout::handleEvent(event, input_, roots_);
      break;
  }
}

bool Workbench::leftOutOfView(const PictureArea& area) const {
  return rewroteSincePass_ ? !showsAll(area, view_, width_, height_)
                           : !showsAny(area, view_, width_, height_);
}

void Workbench::runFrame(SDL_Surface* screen, const Colours& colours) {
  SDL_Flip(screen);
  SDL_FillRect(screen, nullptr, colours.background);
  drainEventsWith(input_,
                  [this](const SDL_Event& event) { handleEvent(event); });
  if (resized_ != nullptr) {
    screen = resized_;
    resized_ = nullptr;
    SDL_FillRect(screen, nullptr, colours.background);
  }
  width_ = screen->w;
  height_ = screen->h;
  if (drawing_) {
    // The lines' box is known before they are drawn: the view is fitted
    // before the change's first frame.
    if (changedSincePass_) {
      changedSincePass_ = false;
      const std::optional<PictureArea> area = drawing_->area(roots_.program);
      if (area && leftOutOfView(*area)) fit();
    }
    rewroteSincePass_ = false;
    drawing_->draw(screen, input_, roots_, view_);
    return;
  }
  const Uint32 marked = markSelected_ ? SDL_MapRGB(screen->format, kMarked[0],
                                                   kMarked[1], kMarked[2])
                                      : colours.normal;
  if (!changedSincePass_) {
    drawDocumentPass(screen, colours, marked, input_, roots_, view_);
    return;
  }
  // After a change, the pass also finds where the figure now lies.
  changedSincePass_ = false;
  SquareBounds bounds;
  drawDocumentPass(screen, colours, marked, input_, roots_, view_, &bounds);
  const bool outOfView = !bounds.empty() && leftOutOfView(bounds.withMargin(0));
  rewroteSincePass_ = false;
  if (outOfView) {
    // Drawn again at once, so that no frame shows an empty window.
    view_ = ViewTransform::fitting(bounds.withMargin(0), width_, height_,
                                   kFitMargin);
    SDL_FillRect(screen, nullptr, colours.background);
    drawDocumentPass(screen, colours, marked, input_, roots_, view_);
  }
}

}  // namespace sprout
