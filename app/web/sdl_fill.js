// SDL_FillRect on the canvas, one canvas call a fill, in place of the
// toolchain's own (emscripten's src/library_sdl.js), linked with
// --js-library. The page drew this way before it drew into the screen's
// pixels (web/PixelScreen.cpp); the frame-time page keeps it to compare the
// two (scripts/bench --web), and the benchmark's smoke run in the web stage
// checks that its last frame is the pixels' one.
//
// A frame fills one 8x8 square per command. The toolchain's version saves
// and restores the whole canvas state around every fill and builds and
// parses a colour string each time; in headless Chromium that makes a fill
// three times as slow as here, too slow for a 10^4-command figure at 60
// frames a second (scripts/bench --web measures both). This one draws the
// same rectangles in the same
// colours: it sets the canvas's fill colour only when the colour changes,
// and changes nothing else of the canvas's state, so there is nothing to
// restore. The rest of the toolchain's SDL that draws on a canvas restores
// the state it changes, so the colour set here stays the one remembered; a
// resize, which resets the canvas's state, comes only with SDL_SetVideoMode,
// which makes a new surface that remembers no colour.
mergeInto(LibraryManager.library, {
  SDL_FillRect__deps: ['$SDL'],
  SDL_FillRect__proxy: 'sync',
  SDL_FillRect__sig: 'iiii',
  SDL_FillRect: function(surf, rect, color) {
    var surfData = SDL.surfaces[surf];
    assert(!surfData.locked);

    if (surfData.isFlagSet(0x00200000 /* SDL_HWPALETTE */)) {
      color = surfData.colors32[color];
    }

    var r = rect ? SDL.loadRect(rect) : {x: 0, y: 0, w: surfData.width, h: surfData.height};

    if (surfData.clipRect) {
      r = SDL.intersectionOfRects(surfData.clipRect, r);

      if (rect) {
        SDL.updateRect(rect, r);
      }
    }

    if (surfData.fillColour !== color) {
      surfData.ctx.fillStyle = SDL.translateColorToCSSRGBA(color);
      surfData.fillColour = color;
    }
    surfData.ctx.fillRect(r.x, r.y, r.w, r.h);
    return 0;
  },
});
