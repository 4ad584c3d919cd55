// SPDX-License-Identifier: MIT
// The game's 320x200 picture on the page's canvas, enlarged by the filter of the settings:
//   nearest  the canvas holds the picture itself and the browser repeats its pixels
//            (image-rendering: pixelated): exact, rows and columns repeated unevenly
//   sharp    the picture enlarged by whole device pixels, then smoothly to the size shown,
//            so that only the screen pixels that fall between two of the game's are blended
//   crt      as sharp, with dark lines between the game's rows, as a VGA monitor showed them
// The canvas itself does the scaling (drawImage), so that a frame costs two copies.
'use strict';

const IslesPicture = (() => {
  const WIDTH = 320;
  const HEIGHT = 200;
  const FILTERS = ['sharp', 'nearest', 'crt'];
  // A crt line takes this part of a game row (at least one device pixel), this dark.
  const LINE_SHARE = 0.25;
  const LINE_ALPHA = 0.55;

  function offscreen(width, height) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    return canvas;
  }

  // `canvas` is the page's; its size in device pixels comes from show().
  function create(canvas) {
    const context = canvas.getContext('2d', { alpha: false });
    const source = offscreen(WIDTH, HEIGHT);
    const sourceContext = source.getContext('2d', { alpha: false });
    const image = sourceContext.createImageData(WIDTH, HEIGHT);
    let block = null;  // the picture enlarged by whole pixels, for sharp and crt
    let lines = null;  // the crt lines for a block of that height
    let filter = 'sharp';
    let width = WIDTH;
    let height = HEIGHT;
    let drawn = false;

    function draw() {
      if (!drawn) return;
      if (filter === 'nearest') {
        // The same pixels as the picture, put there as they came.
        context.putImageData(image, 0, 0);
        return;
      }
      const columns = Math.max(1, Math.floor(width / WIDTH));
      const rows = Math.max(1, Math.floor(height / HEIGHT));
      if (!block || block.width !== WIDTH * columns || block.height !== HEIGHT * rows) {
        block = offscreen(WIDTH * columns, HEIGHT * rows);
        lines = null;
      }
      const b = block.getContext('2d', { alpha: false });
      b.imageSmoothingEnabled = false;
      b.globalCompositeOperation = 'source-over';
      b.drawImage(source, 0, 0, block.width, block.height);
      // With fewer than two device rows a game row, a dark line would hide the row.
      if (filter === 'crt' && rows >= 2) {
        if (!lines || lines.height !== block.height) lines = crtLines(rows);
        b.drawImage(lines, 0, 0, block.width, block.height);
      }
      context.imageSmoothingEnabled = true;
      context.imageSmoothingQuality = 'low';  // bilinear: two pixels blended at most
      context.drawImage(block, 0, 0, width, height);
    }

    // One column as tall as the block: clear, with the last rows of every game row dark.
    function crtLines(rows) {
      const dark = Math.max(1, Math.round(rows * LINE_SHARE));
      const column = offscreen(1, HEIGHT * rows);
      const c = column.getContext('2d');
      c.fillStyle = `rgba(0, 0, 0, ${LINE_ALPHA})`;
      for (let y = 0; y < HEIGHT; ++y) c.fillRect(0, y * rows + rows - dark, 1, dark);
      return column;
    }

    // The canvas's own size: the picture's for nearest, else the device pixels it covers.
    function fit() {
      const w = filter === 'nearest' ? WIDTH : width;
      const h = filter === 'nearest' ? HEIGHT : height;
      if (canvas.width !== w || canvas.height !== h) {
        canvas.width = w;
        canvas.height = h;
      }
    }

    return {
      filters: FILTERS,
      get filter() { return filter; },
      // A new picture, 320x200 RGBA.
      put(rgba) {
        image.data.set(rgba);
        sourceContext.putImageData(image, 0, 0);
        drawn = true;
        draw();
      },
      // The canvas covers `w` x `h` device pixels.
      show(w, h) {
        w = Math.max(1, Math.round(w));
        h = Math.max(1, Math.round(h));
        if (w === width && h === height) return;
        width = w;
        height = h;
        fit();
        draw();
      },
      setFilter(name) {
        if (!FILTERS.includes(name) || name === filter) return;
        filter = name;
        fit();
        draw();
      },
      // The game's own picture, as it came (what --screenshot writes).
      picture: () => sourceContext.getImageData(0, 0, WIDTH, HEIGHT).data,
    };
  }

  return { create, WIDTH, HEIGHT };
})();
