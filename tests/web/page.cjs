// What the page's tests share: a page opened in the browser with a recorder
// of its frames and pointer events, and its canvas or any picture read back
// as letters, one a pixel.
"use strict";

const assert = require("node:assert/strict");
const {launch} = require("./browser.cjs");
const {serve} = require("../../scripts/lib/serve.cjs");

const kWidth = 600;
const kHeight = 400;

// Runs in the page before its own scripts: counts frames, records every
// mouse event that reaches the canvas, with the frame it came in, and reads
// the canvas back. It reads a copy: reading the page's canvas itself, again
// and again, makes the browser warn that it should be made for reading.
function recorder() {
  const record = {frames: 0, events: []};
  window.sproutTest = record;
  record.read = (width, height) => {
    const copy = new OffscreenCanvas(width, height);
    const context = copy.getContext("2d", {willReadFrequently: true});
    context.drawImage(document.getElementById("canvas"), 0, 0);
    return context.getImageData(0, 0, width, height).data;
  };
  const tick = () => {
    ++record.frames;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  document.addEventListener("DOMContentLoaded", () => {
    const canvas = document.getElementById("canvas");
    for (const type of ["mousemove", "mousedown", "mouseup"]) {
      canvas.addEventListener(type, (event) => {
        record.events.push({type, frame: record.frames,
                            x: event.clientX, y: event.clientY});
      }, true);
    }
  });
}

// A fresh page of the browser at `url`, loaded and showing its first frame. Whatever goes wrong in
// it (errors in the console, a failed request) is kept in page.problems.
// `background`: the colour of the first frame's corner, the squares' brown
// unless the address opens a document of another.
async function openPage(browser, url, {deviceScaleFactor = 1, hasTouch = false,
                                      width = 800, height = 600,
                                      background = [102, 51, 0]} = {}) {
  const page = await browser.newPage();
  page.problems = [];
  page.on("console", (message) => {
    if (message.type() === "error" || message.type() === "warn") {
      page.problems.push(`console ${message.type()}: ${message.text()}`);
    }
  });
  page.on("pageerror", (error) => page.problems.push(`error: ${error.message}`));
  page.on("requestfailed", (request) =>
    page.problems.push(`request failed: ${request.url()}`));
  page.on("response", (response) => {
    if (response.status() >= 400) {
      page.problems.push(`HTTP ${response.status()}: ${response.url()}`);
    }
  });
  await page.setViewport({width, height, deviceScaleFactor, hasTouch});
  await page.evaluateOnNewDocument(recorder);
  await page.goto(url);
  // The canvas starts transparent; the background is the sign of a drawn
  // frame.
  await page.waitForFunction((rgb) => {
    const pixel = window.sproutTest.read(1, 1);
    return pixel[0] === rgb[0] && pixel[1] === rgb[1] && pixel[2] === rgb[2];
  }, {timeout: 15000}, background);
  const box = await page.evaluate(() => {
    const rect = document.getElementById("canvas").getBoundingClientRect();
    return {left: rect.left, top: rect.top, width: rect.width, height: rect.height};
  });
  // Pointer positions are sent in whole CSS pixels: a canvas at a fraction
  // would shift every one of them.
  assert.ok(Number.isInteger(box.left) && Number.isInteger(box.top),
            `the canvas lies at (${box.left}, ${box.top})`);
  page.box = box;
  return page;
}

async function closePage(page) {
  const problems = page.problems;
  await page.close();
  assert.deepEqual(problems, [], "the page reported problems");
}

// Resolves once `count` more frames have run in the page.
async function frames(page, count = 2) {
  await page.evaluate((wanted) => new Promise((resolve) => {
    const until = window.sproutTest.frames + wanted + 1;
    const wait = () => {
      if (window.sproutTest.frames >= until) {
        resolve();
      } else {
        requestAnimationFrame(wait);
      }
    };
    requestAnimationFrame(wait);
  }), count);
}

// The canvas, read back, as 400 rows of 600 letters: b for brown, n for
// black, h for red, ? for any other colour.
async function canvasFigure(page) {
  return page.evaluate((width, height) => {
    const data = window.sproutTest.read(width, height);
    const rows = [];
    for (let y = 0; y < height; ++y) {
      let row = "";
      for (let x = 0; x < width; ++x) {
        const i = 4 * (y * width + x);
        const rgba = `${data[i]},${data[i + 1]},${data[i + 2]},${data[i + 3]}`;
        row += rgba === "102,51,0,255" ? "b" : rgba === "0,0,0,255" ? "n"
             : rgba === "255,0,0,255" ? "h" : "?";
      }
      rows.push(row);
    }
    return rows;
  }, kWidth, kHeight);
}

function count(rows, letter) {
  return rows.reduce((sum, row) => sum + row.split(letter).length - 1, 0);
}

// Two pictures in letters, pixel for pixel, of any one size.
function assertSameFigure(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: rows`);
  assert.equal(actual[0].length, expected[0].length, `${what}: columns`);
  const wrong = [];
  for (let y = 0; y < actual.length; ++y) {
    for (let x = 0; x < actual[y].length; ++x) {
      if (actual[y][x] !== expected[y][x]) {
        wrong.push(`(${x}, ${y}) ${actual[y][x]} for ${expected[y][x]}`);
      }
    }
  }
  assert.equal(wrong.length, 0, `${what}: ${wrong.length} pixels differ, ` +
               `first ${wrong.slice(0, 6).join(", ")}`);
}


// An image file (a PNG, say) decoded by the page's browser, in the letters
// of canvasFigure.
async function imageFigure(page, bytes) {
  return page.evaluate(async (base64) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([data]));
    const copy = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = copy.getContext("2d", {willReadFrequently: true});
    context.drawImage(bitmap, 0, 0);
    const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const rows = [];
    for (let y = 0; y < bitmap.height; ++y) {
      let row = "";
      for (let x = 0; x < bitmap.width; ++x) {
        const i = 4 * (y * bitmap.width + x);
        const rgba = `${pixels[i]},${pixels[i + 1]},${pixels[i + 2]},${pixels[i + 3]}`;
        row += rgba === "102,51,0,255" ? "b" : rgba === "0,0,0,255" ? "n"
             : rgba === "255,0,0,255" ? "h" : "?";
      }
      rows.push(row);
    }
    return rows;
  }, Buffer.from(bytes).toString("base64"));
}

// The canvas's pixels, read back: {width, height, data} with `data` RGBA
// bytes, row after row.
async function canvasPixels(page) {
  const base64 = await page.evaluate((width, height) => {
    const data = window.sproutTest.read(width, height);
    let binary = "";
    for (let i = 0; i < data.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }, kWidth, kHeight);
  return {width: kWidth, height: kHeight, data: Buffer.from(base64, "base64")};
}

// An image file decoded by the page's browser, as canvasPixels gives the
// canvas.
async function imagePixels(page, bytes) {
  const {width, height, base64} = await page.evaluate(async (file) => {
    const data = Uint8Array.from(atob(file), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([data]));
    const copy = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = copy.getContext("2d", {willReadFrequently: true});
    context.drawImage(bitmap, 0, 0);
    const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let binary = "";
    for (let i = 0; i < pixels.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    }
    return {width: bitmap.width, height: bitmap.height, base64: btoa(binary)};
  }, Buffer.from(bytes).toString("base64"));
  return {width, height, data: Buffer.from(base64, "base64")};
}

// Serves the folder `dir` on 127.0.0.1 and launches the browser, for a test
// file's before(). Resolves to {browser, url, close}; close() ends both.
async function startPage(dir) {
  const {server, url} = await serve(dir);
  let browser;
  let closeBrowser;
  try {
    ({browser, close: closeBrowser} = await launch());
  } catch (error) {
    server.close();
    throw error;
  }
  return {
    browser,
    url,
    close: async function () {
      try {
        await closeBrowser();
      } finally {
        server.close();
      }
    },
  };
}

module.exports = {kWidth, kHeight, startPage, openPage, closePage, frames,
                  canvasFigure, imageFigure, canvasPixels, imagePixels, count,
                  assertSameFigure};
