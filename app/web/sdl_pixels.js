// The canvas's side of the page's screen (web/PixelScreen.cpp), linked with
// --js-library: shows the screen's pixels, which live in wasm memory, on
// its canvas in one putImageData.
mergeInto(LibraryManager.library, {
  sprout_show_pixels__deps: ['$SDL'],
  sprout_show_pixels__sig: 'vi',
  sprout_show_pixels: function(surf) {
    var surfData = SDL.surfaces[surf];
    // The line painter drew this frame on the canvas itself
    // (web/page_lines.js): the screen's pixels are only the frame's clear.
    if (surfData.linesShown) {
      surfData.linesShown = false;
      return;
    }
    // An ImageData over the pixels themselves, so that putImageData copies
    // them straight from wasm memory to the canvas, with no copy on the way.
    // Memory growth replaces the heap's buffer (the old one is detached):
    // the view is made again then.
    var image = surfData.heapImage;
    if (!image || image.data.buffer !== HEAPU8.buffer) {
      var size = surfData.width * surfData.height * 4;
      image = new ImageData(
          new Uint8ClampedArray(HEAPU8.buffer, surfData.buffer, size),
          surfData.width, surfData.height);
      surfData.heapImage = image;
    }
    surfData.ctx.putImageData(image, 0, 0);
  },
});
