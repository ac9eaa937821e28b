// What the page's panel (web/panel.js) calls: a few C functions over the
// workbench of the run that main made. They hold no logic of their own beyond
// handing bytes across: opening, rewriting, pruning, undo and redo, the
// link's bytes and the pictures are the document's, the workbench's and
// the picture code's, as in the window.
//
// Strings go out as pointers into memory that stays valid until the next
// call of the same function; bytes come in as a pointer and a length the
// panel allocated.

#include "app/web/PageExports.h"

#include <emscripten.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/CommandLine.h"
#include "app/LineFigure.h"
#include "app/web/PagePictures.h"
#include "document/Document.h"
#include "picture/Raster.h"
#include "walker/BranchWalker.h"

// web/sdl_keys.js: gives the page Module.sdlKeyOf, the runtime SDL's own
// reading of a browser's key event as an SDLKey.
extern "C" void sprout_page_keys();

namespace sprout {

namespace {

// The last line the program had for the user: a refusal, a note on a key.
// It is read through `shown`, which points at a fixed text instead when
// there was no memory left to copy the line.
std::string message;
const char* shown = "";
constexpr const char* kNoMemory = "not enough memory";
// Counts the messages, so that the panel sees a new one even when it reads
// as the last did.
unsigned said = 0;
// Counts the changes to the document and the documents opened.
unsigned revision = 0;
// Counts the saves asked for with s on the canvas: the panel polls it as it
// polls the revision, downloads the document and says it has (calls run
// one way, from the panel into the program).
unsigned saveRequests = 0;

// The run main made, once servePanel has been given it.
Run* served = nullptr;

Workbench& pageWorkbench() { return *served->workbench(); }

void say(const std::string& line) {
  ++said;
  try {
    message = line;
    shown = message.c_str();
  } catch (const std::bad_alloc&) {
    shown = kNoMemory;
  }
}

WorkbenchHost pageHost() {
  WorkbenchHost host;
  host.say = say;
  // s on the canvas: the panel's download of the document, once it sees
  // the request.
  host.save = [] { ++saveRequests; };
  // No key ends the page: host.quit stays empty.
  host.noQuit = "does nothing here: the page closes with its tab";
  host.changed = [] { ++revision; };
  // F5 and Ctrl+R reload the page, as everywhere in the browser.
  host.browser = true;
  return host;
}

Document seedDocument() {
  std::string reason;
  std::optional<Document> seed =
      Document::open(BranchWalker::kSeedProgram, kPageBudget, reason);
  // The seed is a short bare word: it always opens.
  return std::move(*seed);
}

std::string_view bytesOf(const char* data, int length) {
  return {data, length > 0 ? static_cast<std::size_t>(length) : 0U};
}

// Puts `document` in place of the open one, drawn as its settings lines
// ask (in lines or squares), or keeps the message why not: a setting that
// is no value keeps it from opening, as in the window.
int openOr(std::optional<Document> document, const std::string& reason) {
  if (!document) {
    say(reason);
    return 0;
  }
  const LineRequest drawing = drawingOf(*document);
  pageWorkbench().open(
      std::move(*document),
      drawing.lines ? std::make_unique<LineFigure>(drawing, makeLinePainter())
                    : nullptr);
  return 1;
}

int outcome(const Outcome& done) { return done.changed ? 1 : 0; }

// Runs `call`; whatever it throws ends here as the message, and the
// export's answer is `failed`. Nothing thrown may leave an export: past it
// lie the panel's JavaScript and the browser's loop, where a throw is the
// page's end.
template <typename Result, typename Call>
Result guarded(Result failed, Call call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    ++said;
    shown = kNoMemory;
  } catch (const std::exception& error) {
    say(error.what());
  }
  return failed;
}

// What the last call of a function handed out, kept until its next call.
std::string text;
std::string link;
std::string svg;
std::optional<Raster> png;
std::uint32_t pngInfo[6];

// A colour of the PNG's palette as one pixel of the browser's image data:
// red, green, blue and opaque alpha in memory order (wasm is little-endian).
constexpr std::uint32_t imagePixel(const unsigned char (&rgb)[3]) {
  return std::uint32_t{rgb[0]} | std::uint32_t{rgb[1]} << 8U |
         std::uint32_t{rgb[2]} << 16U | std::uint32_t{0xFF} << 24U;
}

// A key as the page's listeners have it: `sym` the SDLKey the runtime's
// SDL makes of the browser's event (Module.sdlKeyOf), and which modifiers
// the event holds.
SDL_keysym keysymOf(int sym, int ctrl, int shift, int alt, int meta) {
  SDL_keysym key{};
  key.sym = static_cast<SDLKey>(sym);
  key.mod = static_cast<SDLMod>(
      (ctrl != 0 ? KMOD_LCTRL : 0) | (shift != 0 ? KMOD_LSHIFT : 0) |
      (alt != 0 ? KMOD_LALT : 0) | (meta != 0 ? KMOD_LMETA : 0));
  return key;
}

}  // namespace

void servePanel(Run& run) {
  served = &run;
  sprout_page_keys();
  run.edit(seedDocument(), pageHost()).markSelectedBranch(false);
}

}  // namespace sprout

using sprout::pageWorkbench;

extern "C" {

EMSCRIPTEN_KEEPALIVE int sprout_open(const char* data, int length) {
  return sprout::guarded(0, [&] {
    std::string reason;
    auto document =
        sprout::Document::open(std::string(sprout::bytesOf(data, length)),
                               sprout::kPageBudget, reason);
    return sprout::openOr(std::move(document), reason);
  });
}

EMSCRIPTEN_KEEPALIVE int sprout_open_seed() {
  return sprout::guarded(
      0, [] { return sprout::openOr(sprout::seedDocument(), {}); });
}

EMSCRIPTEN_KEEPALIVE int sprout_open_link(const char* data, int length) {
  return sprout::guarded(0, [&] {
    std::string reason;
    auto document = sprout::Document::deserialize(sprout::bytesOf(data, length),
                                                  sprout::kPageBudget, reason);
    return sprout::openOr(std::move(document), reason);
  });
}

EMSCRIPTEN_KEEPALIVE const char* sprout_message() { return sprout::shown; }

EMSCRIPTEN_KEEPALIVE unsigned sprout_said() { return sprout::said; }

EMSCRIPTEN_KEEPALIVE unsigned sprout_revision() { return sprout::revision; }

EMSCRIPTEN_KEEPALIVE unsigned sprout_save_requests() {
  return sprout::saveRequests;
}

// The panel has handed the browser the text sprout_text gave it last.
EMSCRIPTEN_KEEPALIVE void sprout_saved() { pageWorkbench().saved(); }

EMSCRIPTEN_KEEPALIVE int sprout_modified() {
  return pageWorkbench().document().modified() ? 1 : 0;
}

// Whether the page's key map leaves a key on the canvas to the browser: the
// page then keeps it from the runtime's SDL, which would cancel what the
// browser does with it (a reload).
EMSCRIPTEN_KEEPALIVE int sprout_browser_key(int sym, int ctrl, int shift,
                                            int alt, int meta) {
  const SDL_keysym key = sprout::keysymOf(sym, ctrl, shift, alt, meta);
  return sprout::actionForKey(key, true).kind ==
                 sprout::KeyAction::Kind::kBrowser
             ? 1
             : 0;
}

// A key the panel had while its focus was not on the canvas (Ctrl+Z on a
// button, say): when the one key map makes it an undo or a redo, that is
// done and the answer is 1, and the panel keeps the key from the browser;
// any other key stays the panel's (0).
EMSCRIPTEN_KEEPALIVE int sprout_key(int sym, int ctrl, int shift, int alt,
                                    int meta) {
  using Kind = sprout::KeyAction::Kind;
  const SDL_keysym key = sprout::keysymOf(sym, ctrl, shift, alt, meta);
  const Kind kind = sprout::actionForKey(key, true).kind;
  if (kind != Kind::kUndo && kind != Kind::kRedo) return 0;
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym = key;
  pageWorkbench().handleEvent(event);
  return 1;
}

EMSCRIPTEN_KEEPALIVE const char* sprout_text() {
  sprout::text = pageWorkbench().document().text();
  return sprout::text.data();
}

EMSCRIPTEN_KEEPALIVE unsigned sprout_text_length() {
  return static_cast<unsigned>(sprout::text.size());
}

EMSCRIPTEN_KEEPALIVE const char* sprout_link() {
  sprout::link = pageWorkbench().document().serialize();
  return sprout::link.data();
}

EMSCRIPTEN_KEEPALIVE unsigned sprout_link_length() {
  return static_cast<unsigned>(sprout::link.size());
}

// The word holds no NUL (a document refuses one): it reads as a C string.
EMSCRIPTEN_KEEPALIVE const char* sprout_word() {
  return pageWorkbench().document().word().c_str();
}

EMSCRIPTEN_KEEPALIVE unsigned sprout_length() {
  return static_cast<unsigned>(pageWorkbench().document().word().size());
}

EMSCRIPTEN_KEEPALIVE unsigned sprout_budget() {
  return static_cast<unsigned>(sprout::kPageBudget);
}

EMSCRIPTEN_KEEPALIVE unsigned sprout_rule_sets() {
  return static_cast<unsigned>(pageWorkbench().document().ruleSetCount());
}

EMSCRIPTEN_KEEPALIVE int sprout_can_undo() {
  return pageWorkbench().document().canUndo() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int sprout_can_redo() {
  return pageWorkbench().document().canRedo() ? 1 : 0;
}

// Where the figure is shown: window pixels less figure coordinates.
EMSCRIPTEN_KEEPALIVE int sprout_view_x() { return pageWorkbench().view().x; }
EMSCRIPTEN_KEEPALIVE int sprout_view_y() { return pageWorkbench().view().y; }

// The view as drawn: a figure point (x, y) shows at (x * scale + left,
// y * scale + top) on the canvas.
EMSCRIPTEN_KEEPALIVE double sprout_view_scale() {
  return pageWorkbench().transform().scale;
}
EMSCRIPTEN_KEEPALIVE double sprout_view_left() {
  return pageWorkbench().transform().left;
}
EMSCRIPTEN_KEEPALIVE double sprout_view_top() {
  return pageWorkbench().transform().top;
}

// The panel's view buttons, as f, + and - on the canvas.
EMSCRIPTEN_KEEPALIVE void sprout_fit() { pageWorkbench().fit(); }
EMSCRIPTEN_KEEPALIVE void sprout_zoom(int steps) {
  pageWorkbench().zoom(steps);
}

// The selected command's place in the word; 0 for none (the first command
// is never selected).
EMSCRIPTEN_KEEPALIVE int sprout_selection() {
  return pageWorkbench().roots().selection;
}

EMSCRIPTEN_KEEPALIVE int sprout_rewrite(int ruleSet) {
  return sprout::guarded(
      0, [&] { return sprout::outcome(pageWorkbench().rewrite(ruleSet)); });
}

EMSCRIPTEN_KEEPALIVE int sprout_prune() {
  return sprout::guarded(
      0, [&] { return sprout::outcome(pageWorkbench().prune()); });
}

EMSCRIPTEN_KEEPALIVE int sprout_undo() {
  return sprout::guarded(
      0, [&] { return sprout::outcome(pageWorkbench().undo()); });
}

EMSCRIPTEN_KEEPALIVE int sprout_redo() {
  return sprout::guarded(
      0, [&] { return sprout::outcome(pageWorkbench().redo()); });
}

// The PNG's canvas for the figure as drawn: width, height, bytes a row,
// the address of the first row (one bit a pixel, 1 for a square) and the
// two colours of its palette (background, square) as image data pixels, as
// six 32-bit words; 0 when it cannot be made (the message says why). A
// lines document's picture is stroked on a canvas of its own instead,
// which the panel finds as Module.sproutLinePicture: then only its width
// and height are given, and the address is 0.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* sprout_png() {
  sprout::png.reset();
  for (std::uint32_t& word : sprout::pngInfo) word = 0;
  const bool drawn = sprout::guarded(false, [] {
    const sprout::Document& document = pageWorkbench().document();
    const sprout::LineRequest drawing = sprout::drawingOf(document);
    if (drawing.lines) {
      const sprout::LineSize size =
          sprout::paintLinePng(sprout::linePictureOf(document, drawing));
      sprout::pngInfo[0] = static_cast<std::uint32_t>(size.width);
      sprout::pngInfo[1] = static_cast<std::uint32_t>(size.height);
      return true;
    }
    sprout::png.emplace(sprout::fittedRaster(pageWorkbench().roots().program));
    return true;
  });
  if (!drawn) {
    sprout::png.reset();
    return nullptr;
  }
  if (!sprout::png) return sprout::pngInfo;
  const sprout::Raster& raster = *sprout::png;
  sprout::pngInfo[0] = static_cast<std::uint32_t>(raster.width());
  sprout::pngInfo[1] = static_cast<std::uint32_t>(raster.height());
  sprout::pngInfo[2] = static_cast<std::uint32_t>(raster.stride());
  sprout::pngInfo[3] = static_cast<std::uint32_t>(
      reinterpret_cast<std::uintptr_t>(raster.row(0)));
  sprout::pngInfo[4] = sprout::imagePixel(sprout::Raster::kBackground);
  sprout::pngInfo[5] = sprout::imagePixel(sprout::Raster::kSquare);
  return sprout::pngInfo;
}

// The SVG of the figure as drawn, whole; 0 when it cannot be made.
EMSCRIPTEN_KEEPALIVE const char* sprout_svg() {
  return sprout::guarded<const char*>(nullptr, [] {
    const sprout::Document& document = pageWorkbench().document();
    const sprout::LineRequest drawing = sprout::drawingOf(document);
    sprout::svg =
        drawing.lines
            ? sprout::lineSvg(sprout::linePictureOf(document, drawing))
            : sprout::fittedSvg(pageWorkbench().roots().program);
    return sprout::svg.data();
  });
}

EMSCRIPTEN_KEEPALIVE unsigned sprout_svg_length() {
  return static_cast<unsigned>(sprout::svg.size());
}

// The panel has taken the picture: its memory goes back.
EMSCRIPTEN_KEEPALIVE void sprout_picture_done() {
  sprout::png.reset();
  std::string().swap(sprout::svg);
}

}  // extern "C"
