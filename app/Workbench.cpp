#include "app/Workbench.h"

#include <utility>

#include "figure/SquareBounds.h"

namespace sprout {

namespace {

constexpr const char* kKeys =
    "1-9 rewrite, x prune, u undo, U redo, s save, arrows move";

// Where the view stands when the document opens (Workbench::homeView).
View placementOf(const std::string& word) {
  BranchWalker walker;
  walker.setup(kSeedX, kSeedY);
  walker.rewind();
  SquareBounds bounds;
  for (const char command : word) {
    walker.interpret(command);
    bounds.square(walker.getX(), walker.getY());
  }
  const PictureArea squares = bounds.withMargin(0);
  const bool fits = squares.left >= 0 && squares.top >= 0 &&
                    squares.left + squares.width <= kWindowWidth &&
                    squares.top + squares.height <= kWindowHeight;
  if (bounds.empty() || fits) return View{};
  // The corner of a square is an int: so is the view that moves it in.
  return View{kFitMargin - static_cast<int>(squares.left),
              kFitMargin - static_cast<int>(squares.top)};
}

std::string keyName(const SDL_keysym& key) {
  if (key.sym > SDLK_SPACE && key.sym < SDLK_DELETE) {
    return std::string("the key '") + static_cast<char>(key.sym) + "'";
  }
  return "that key";
}

bool isModifier(SDLKey sym) {
  return sym >= SDLK_NUMLOCK && sym <= SDLK_COMPOSE;
}

}  // namespace

KeyAction actionForKey(const SDL_keysym& key) {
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
    default:
      break;
  }
  return {isModifier(key.sym) ? Kind::kIgnored : Kind::kUnknown, 0, 0, 0};
}

Workbench::Workbench(Document document, WorkbenchHost host)
    : document_(std::move(document)), host_(std::move(host)) {
  roots_.setup(kSeedX, kSeedY);
  start();
}

void Workbench::open(Document document) {
  document_ = std::move(document);
  start();
}

void Workbench::start() {
  roots_.program = document_.word();
  roots_.clearSelection();
  input_.drag = false;
  home_ = drawing_ ? drawing_->placement(document_.word())
                   : placementOf(document_.word());
  view_ = home_;
  tellChanged();
}

void Workbench::drawWith(std::unique_ptr<FigureDrawing> drawing) {
  drawing_ = std::move(drawing);
  home_ = drawing_->placement(document_.word());
  view_ = home_;
}

void Workbench::tellChanged() const {
  if (host_.changed) host_.changed();
}

void Workbench::settle() {
  if (roots_.program.size() == document_.word().size()) return;
  const Outcome grown = document_.grow(roots_.program);
  if (grown.changed) {
    tellChanged();
  } else {
    // The drag is taken back, so that the figure shows the document.
    roots_.program = document_.word();
    roots_.clearSelection();
    input_.drag = false;
    if (host_.say) host_.say("the drag is undone: " + grown.reason);
  }
}

Outcome Workbench::after(Outcome outcome) {
  if (outcome.changed) {
    roots_.program = document_.word();
    tellChanged();
  } else if (host_.say) {
    host_.say(outcome.reason);
  }
  return outcome;
}

Outcome Workbench::rewrite(int ruleSet) {
  settle();
  const std::int32_t from = roots_.hasSelection() ? roots_.selection : 0;
  return after(document_.rewrite(from, ruleSet));
}

Outcome Workbench::prune() {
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
  view_.x -= dx;
  view_.y -= dy;
}

void Workbench::homeView() { view_ = home_; }

void Workbench::act(const KeyAction& action, const SDL_keysym& key) {
  using Kind = KeyAction::Kind;
  switch (action.kind) {
    case Kind::kIgnored:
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
      if (host_.quit) host_.quit();
      break;
    case Kind::kMoveView:
      moveView(action.dx, action.dy);
      break;
    case Kind::kHomeView:
      homeView();
      break;
  }
}

void Workbench::handleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      act(actionForKey(event.key.keysym), event.key.keysym);
      break;
    case SDL_QUIT:
      settle();
      if (host_.quit) host_.quit();
      break;
    case SDL_MOUSEBUTTONUP:
      sprout::handleEvent(event, input_, roots_);
      settle();
      break;
    default:
      sprout::handleEvent(event, input_, roots_);
      break;
  }
}

void Workbench::runFrame(SDL_Surface* screen, const Colours& colours) {
  SDL_Flip(screen);
  SDL_FillRect(screen, nullptr, colours.background);
  drainEventsWith(input_,
                  [this](const SDL_Event& event) { handleEvent(event); });
  if (drawing_) {
    drawing_->draw(screen, input_, roots_, view_);
  } else {
    drawPass(screen, colours, input_, roots_, view_);
  }
}

}  // namespace sprout
