// The canvas's side of the page's line painter (web/PageLines.cpp), linked
// with --js-library: the stroked figure and the frame over it are layers,
// canvases of their own off the page; each call works on the arrays the
// painter left in wasm memory, so a whole figure is one call. The layers
// are copied from often, so the browser keeps them in memory.
mergeInto(LibraryManager.library, {
  $sproutLineLayer: function(index, width, height) {
    var layers = Module['sproutLineLayers'] || (Module['sproutLineLayers'] = []);
    var layer = layers[index];
    if (!layer || (width && (layer.canvas.width !== width ||
                             layer.canvas.height !== height))) {
      var canvas = new OffscreenCanvas(width, height);
      var context = canvas.getContext('2d', {willReadFrequently: true});
      if (!context) {
        // The browser's limit of canvas memory: said where the call began.
        throw new Error('the browser has no canvas of ' + width + ' x ' +
                        height + ' pixels');
      }
      context.lineCap = 'round';
      context.lineJoin = 'round';
      layer = {canvas: canvas, context: context, colour: -1};
      layers[index] = layer;
    }
    return layer;
  },

  $sproutLineColour: function(rgb) {
    return 'rgb(' + (rgb >>> 16) + ',' + ((rgb >>> 8) & 255) + ',' +
        (rgb & 255) + ')';
  },

  sprout_lines_clear__deps: ['$sproutLineLayer', '$sproutLineColour'],
  sprout_lines_clear__sig: 'viiii',
  sprout_lines_clear: function(index, width, height, rgb) {
    var layer = sproutLineLayer(index, width, height);
    layer.context.fillStyle = sproutLineColour(rgb);
    layer.context.fillRect(0, 0, width, height);
  },

  sprout_lines_stroke__deps: ['$sproutLineLayer', '$sproutLineColour'],
  sprout_lines_stroke__sig: 'viiiii',
  sprout_lines_stroke: function(index, points, runs, strokes, strokeCount) {
    var layer = sproutLineLayer(index, 0, 0);
    var context = layer.context;
    var point = points >> 2;
    var run = runs >> 2;
    var stroke = strokes >> 2;
    for (var s = 0; s < strokeCount; ++s, stroke += 3) {
      var colour = HEAPU32[stroke];
      if (colour !== layer.colour) {
        context.strokeStyle = sproutLineColour(colour);
        layer.colour = colour;
      }
      context.lineWidth = HEAPF32[stroke + 1];
      context.beginPath();
      for (var r = HEAPU32[stroke + 2]; r > 0; --r, ++run) {
        var end = point + 2 * HEAPU32[run];
        context.moveTo(HEAPF32[point], HEAPF32[point + 1]);
        for (point += 2; point < end; point += 2) {
          context.lineTo(HEAPF32[point], HEAPF32[point + 1]);
        }
      }
      context.stroke();
    }
  },

  sprout_lines_copy__deps: ['$sproutLineLayer'],
  sprout_lines_copy__sig: 'vii',
  sprout_lines_copy: function(to, from) {
    var source = sproutLineLayer(from, 0, 0).canvas;
    var target = sproutLineLayer(to, source.width, source.height);
    target.context.drawImage(source, 0, 0);
  },

  // The frame goes onto the page's canvas itself, one copy from canvas to
  // canvas: the screen's pixels hold only the frame's clear, which the flip
  // that ends the frame leaves unshown (web/sdl_pixels.js).
  sprout_lines_show__deps: ['$SDL', '$sproutLineLayer'],
  sprout_lines_show__sig: 'vii',
  sprout_lines_show: function(index, screen) {
    var surfData = SDL.surfaces[screen];
    surfData.ctx.drawImage(sproutLineLayer(index, 0, 0).canvas, 0, 0);
    surfData.linesShown = true;
  },

  // The picture a download asked for, stroked on a layer of its size: the
  // panel takes it from here and encodes it, and the layer's memory goes
  // with it.
  sprout_lines_picture__deps: ['$sproutLineLayer'],
  sprout_lines_picture__sig: 'vi',
  sprout_lines_picture: function(index) {
    Module['sproutLinePicture'] = sproutLineLayer(index, 0, 0).canvas;
    Module['sproutLineLayers'][index] = null;
  },

  sprout_lines_keep__deps: ['$SDL'],
  sprout_lines_keep__sig: 'vi',
  sprout_lines_keep: function(screen) {
    SDL.surfaces[screen].linesShown = true;
  },
});
