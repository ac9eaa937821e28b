// The page in headless Chromium: the real program built for the browser,
// driven through real mouse, touch and key events, its canvas read back and
// compared with the native frame functions on SDL's dummy driver
// (dummy_frames) given the same events, square for square.
//
//   node tests/web/page_test.cjs
//
// Reads, from the environment, with defaults for a run from the project
// folder after the web stage has built everything:
//   SPROUT_WEB_DIR        the page (build/web)
//   SPROUT_DUMMY_FRAMES   the native reference (build/debug/tests/web/dummy_frames)
//   SPROUT_WEB_SHOTS      where screenshots go (build/web-test)
//   SPROUT_CHROMIUM       the browser (chromium on PATH)
//
// Events and frames: the page draws one frame per display refresh, and which
// frame an event lands in matters (selection happens in the drawing pass, and
// a release drained with the last motion grows nothing). Each step waits
// until its event has reached the canvas and two more frames have run, and
// the native script runs two frames after each step. Every state these tests
// reach is one that a further idle frame leaves as it is, so the two sides
// agree however many frames the browser ran in between.
"use strict";

const {after, before, test} = require("node:test");
const assert = require("node:assert/strict");
const {execFileSync} = require("child_process");
const fs = require("fs");
const path = require("path");
const pages = require("./page.cjs");
const {kWidth, kHeight, closePage, frames, canvasFigure, count,
       assertSameFigure} = pages;

const root = path.resolve(__dirname, "../..");
const pageDir = process.env.SPROUT_WEB_DIR || path.join(root, "build/web");
const reference = process.env.SPROUT_DUMMY_FRAMES ||
    path.join(root, "build/debug/tests/web/dummy_frames");
const shots = process.env.SPROUT_WEB_SHOTS || path.join(root, "build/web-test");

// Corners of the seed figure's squares, as the native frame tests have them.
const kSeedCorners = [
  [300, 120], [300, 140], [300, 160], [312, 175], [325, 190], [325, 210],
  [325, 230], [310, 243], [295, 256], [344, 223], [363, 216], [363, 236],
  [363, 256], [363, 276],
];
// The corner of the seed's last square, alone at the foot of its right arm.
const kLone = [363, 276];

let url;
let browser;
let closePages;

before(async () => {
  for (const file of ["index.html", "sprout.js", "sprout.wasm"]) {
    assert.ok(fs.existsSync(path.join(pageDir, file)),
              `${file} is missing in ${pageDir}: build the preset "web"`);
  }
  assert.ok(fs.existsSync(reference), `${reference} is missing`);
  fs.mkdirSync(shots, {recursive: true});
  ({browser, url, close: closePages} = await pages.startPage(pageDir));
});

after(async () => {
  if (closePages) {
    await closePages();
  }
});

function openPage(options) {
  return pages.openPage(browser, url, options);
}

// Does `act`, waits for a mouse event of `type` to reach the canvas, then
// for two frames.
async function step(page, type, act) {
  const seen = await page.evaluate(
      (t) => window.sproutTest.events.filter((e) => e.type === t).length, type);
  await act();
  await page.waitForFunction(
      (t, n) => window.sproutTest.events.filter((e) => e.type === t).length > n,
      {timeout: 5000}, type, seen);
  await frames(page);
}

// The steps of a script, each as the browser does it and as dummy_frames
// reads it: ["motion", x, y], ["press"], ["release"].
async function play(page, steps) {
  const at = (x, y) => [page.box.left + x, page.box.top + y];
  for (const [what, x, y] of steps) {
    if (what === "motion") {
      await step(page, "mousemove", () => page.mouse.move(...at(x, y)));
    } else if (what === "press") {
      await step(page, "mousedown", () => page.mouse.down());
    } else {
      await step(page, "mouseup", () => page.mouse.up());
    }
  }
}

function nativeScript(steps) {
  const lines = ["frame 2"];  // the page's first frames
  for (const [what, x, y] of steps) {
    lines.push(what === "motion" ? `motion ${x} ${y}` : `${what} 1`, "frame 2");
  }
  return lines.join("\n") + "\n";
}

// The native program's figure after the steps: {commands, rows}, rows being
// 400 strings of 600 of b (brown), n (black), h (red).
function nativeFigure(steps) {
  const output = execFileSync(reference, {
    input: nativeScript(steps),
    encoding: "utf8",
    env: Object.assign({}, process.env,
                       {SDL_VIDEODRIVER: "dummy", SDL_AUDIODRIVER: "dummy"}),
  }).split("\n");
  return {commands: Number(output[0].split(" ")[1]),
          rows: output.slice(1, 1 + kHeight)};
}

// What the square with its corner at (x, y) shows: one letter if it is all
// one colour, else "mixed".
function square(rows, [x, y]) {
  const letters = new Set();
  for (let j = y; j < y + 8; ++j) {
    for (let i = x; i < x + 8; ++i) {
      letters.add(rows[j][i]);
    }
  }
  return letters.size === 1 ? [...letters][0] : "mixed";
}

// Hover the lone square, press, jump far down and right, release.
const kDrag = [["motion", 366, 279], ["press"], ["motion", 560, 380],
               ["release"]];

test("the page: title, one line of help, the canvas at its own size", async () => {
  const page = await openPage();
  assert.equal(await page.title(), "sprout");
  const help = await page.evaluate(() => {
    const line = document.querySelector("p");
    return {text: line.textContent, height: line.getBoundingClientRect().height,
            lineHeight: parseFloat(getComputedStyle(line).lineHeight)};
  });
  assert.match(help.text, /press and drag/);
  assert.match(help.text, /1\u20139 rewrite/);
  assert.equal(help.height, help.lineHeight, "the help takes more than a line");
  assert.deepEqual([page.box.width, page.box.height], [kWidth, kHeight]);
  await closePage(page);
});

test("idle: the seed figure's squares on brown, nothing else", async () => {
  const page = await openPage();
  await frames(page);
  const rows = await canvasFigure(page);
  const expected = Array.from({length: kHeight}, () => Array(kWidth).fill("b"));
  for (const [x, y] of kSeedCorners) {
    for (let j = y; j < y + 8; ++j) {
      expected[j].fill("n", x, x + 8);
    }
  }
  assertSameFigure(rows, expected.map((row) => row.join("")), "idle figure");
  assertSameFigure(rows, nativeFigure([]).rows, "idle figure against native");
  await closePage(page);
});

test("hover: the square under the pointer turns red, strict bounds", async () => {
  const page = await openPage();
  // Offsets from the lone square's corner: inside means strictly inside.
  for (const [dx, dy, red] of [[0, 3, false], [3, 0, false], [1, 1, true],
                               [7, 7, true], [8, 3, false], [3, 8, false],
                               [-1, 3, false]]) {
    await play(page, [["motion", kLone[0] + dx, kLone[1] + dy]]);
    const rows = await canvasFigure(page);
    assert.equal(square(rows, kLone), red ? "h" : "n", `offset (${dx}, ${dy})`);
  }
  await closePage(page);
});

test("drag: the chain grows to the pointer, as in the native frames", async () => {
  const page = await openPage();
  await play(page, kDrag);
  const rows = await canvasFigure(page);
  const native = nativeFigure(kDrag);
  assert.ok(native.commands > 46 + 5 * 8, `${native.commands} commands`);
  assert.ok(count(rows, "b") < kWidth * kHeight - 14 * 64 - 8 * 64,
            "no chain of at least eight new squares");
  assertSameFigure(rows, native.rows, "figure after the drag");
  await closePage(page);
});

test("after wasm memory grows, the frames still reach the canvas", async () => {
  const page = await openPage();
  await play(page, kDrag);
  // The canvas is handed the screen's pixels from a view of wasm memory;
  // growing the memory replaces the buffer under that view.
  const grew = await page.evaluate(() => {
    const before = Module.HEAPU8.buffer;
    Module._malloc(64 << 20);
    return Module.HEAPU8.buffer !== before;
  });
  assert.ok(grew, "the memory did not grow");
  const steps = [...kDrag, ["motion", ...kLone.map((v) => v + 3)]];
  await play(page, steps.slice(kDrag.length));
  const rows = await canvasFigure(page);
  assert.equal(square(rows, kLone), "h", "the hover after the growth");
  assertSameFigure(rows, nativeFigure(steps).rows, "figure after the growth");
  await closePage(page);
});

test("a session of drags equals the native frames (the README's picture)", async () => {
  // The drags of scripts/run's demo: from three squares of the seed, then
  // from two squares of the first grown arms; the pointer ends on a square.
  const drag = (from, ...points) => [["motion", ...from], ["press"],
    ...points.map((p) => ["motion", ...p]), ["release"]];
  const session = [
    ...drag([366, 279], [470, 340], [560, 330]),
    ...drag([298, 259], [220, 320], [120, 300], [60, 200]),
    ...drag([366, 219], [430, 150], [500, 60]),
    ...drag([433, 145], [380, 60], [290, 40]),
    ...drag([176, 310], [190, 370], [270, 385]),
    ["motion", 366, 239],
  ];
  const page = await openPage();
  await play(page, session);
  const rows = await canvasFigure(page);
  assertSameFigure(rows, nativeFigure(session).rows, "figure after the session");
  assert.ok(count(rows, "h") > 0, "no red square under the pointer");
  // The picture: the title, the whole line of help and the canvas, without
  // the focus ring the canvas has from the start.
  const {bottom, right} = await page.evaluate(() => {
    document.activeElement.blur();
    const help = document.getElementById("help").getBoundingClientRect();
    return {bottom: document.getElementById("status").getBoundingClientRect().bottom,
            right: help.left + help.width};
  });
  await page.screenshot({path: path.join(shots, "web.png"),
                         clip: {x: 0, y: 0, width: Math.ceil(Math.max(
                           page.box.left * 2 + kWidth, right + page.box.left)),
                                height: Math.ceil(bottom) + 8}});
  await closePage(page);
});

test("device scale factor 2: the same hover and drag", async () => {
  const page = await openPage({deviceScaleFactor: 2});
  assert.equal(await page.evaluate(() => window.devicePixelRatio), 2);
  assert.deepEqual([page.box.width, page.box.height], [kWidth, kHeight]);
  for (const [dx, dy, red] of [[1, 1, true], [8, 3, false], [7, 7, true],
                               [0, 3, false]]) {
    await play(page, [["motion", kLone[0] + dx, kLone[1] + dy]]);
    assert.equal(square(await canvasFigure(page), kLone), red ? "h" : "n",
                 `offset (${dx}, ${dy})`);
  }
  await play(page, kDrag);
  // The hovers before changed nothing but the selection, which the release
  // cleared: the figure is the one of the drag alone.
  assertSameFigure(await canvasFigure(page), nativeFigure(kDrag).rows,
                   "figure after the drag");
  await closePage(page);
});

test("touch: a one-finger drag grows the figure as a mouse drag does", async () => {
  const page = await openPage({hasTouch: true});
  const at = (x, y) => [page.box.left + x, page.box.top + y];
  // The finger lands on the lone square: the page sends a motion there, and
  // the press only frames later, once a pass has selected the square.
  await step(page, "mousedown", () => page.touchscreen.touchStart(...at(366, 279)));
  await step(page, "mousemove", () => page.touchscreen.touchMove(...at(560, 380)));
  await step(page, "mouseup", () => page.touchscreen.touchEnd());
  const events = await page.evaluate(() => window.sproutTest.events);
  assert.deepEqual(events.map((e) => e.type),
                   ["mousemove", "mousedown", "mousemove", "mouseup"]);
  assert.ok(events[1].frame > events[0].frame,
            "the press came in the frame of the first motion");
  assert.deepEqual(events.map((e) => [e.x, e.y]),
                   [at(366, 279), at(366, 279), at(560, 380), at(560, 380)]);
  assertSameFigure(await canvasFigure(page), nativeFigure(kDrag).rows,
                   "figure after the touch drag");
  await closePage(page);
});

// Touch points as the browser gets them from a touch screen, through the
// DevTools protocol (puppeteer's touchscreen moves one finger only). Each
// action is [what, finger, x, y, mouse event it must send, if any]: "start"
// and "move" put the finger at (x, y) with the others held where they are,
// "end" lifts it, "cancel" is the browser taking every finger back (a
// gesture of its own, say). An action that must send no mouse event gets
// three frames to show that it sends none.
async function touch(page, actions) {
  const session = await page.createCDPSession();
  const held = new Map();
  const send = (type, touchPoints) =>
    session.send("Input.dispatchTouchEvent", {type, touchPoints});
  for (const [what, finger, x, y, mouseEvent] of actions) {
    const act = async () => {
      if (what === "start" || what === "move") {
        held.set(finger, {x: page.box.left + x, y: page.box.top + y,
                          id: finger, radiusX: 0.5, radiusY: 0.5, force: 0.5});
        await send(what === "start" ? "touchStart" : "touchMove",
                   [...held.values()]);
      } else if (what === "end") {
        const point = held.get(finger);
        held.delete(finger);
        await send("touchEnd", [point]);
      } else {
        held.clear();
        await send("touchCancel", []);
      }
    };
    if (mouseEvent) {
      await step(page, mouseEvent, act);
    } else {
      await act();
      await frames(page, 3);
    }
  }
  await session.detach();
}

test("touch: cancelled, lifted and lifted again, or joined by a second finger", async () => {
  const kDragFromTip = [["motion", 298, 259], ["press"], ["motion", 120, 300],
                        ["release"]];
  const cases = [
    {name: "a cancel ends the drag as a lift does, and logs nothing",
     actions: [["start", 1, 366, 279, "mousedown"],
               ["move", 1, 560, 380, "mousemove"],
               ["cancel", 0, 0, 0, "mouseup"]],
     session: kDrag},
    {name: "a finger lifted leaves the next one its drag",
     actions: [["start", 1, 366, 279, "mousedown"],
               ["move", 1, 560, 380, "mousemove"],
               ["end", 1, 0, 0, "mouseup"],
               ["start", 2, 298, 259, "mousedown"],
               ["move", 2, 120, 300, "mousemove"],
               ["end", 2, 0, 0, "mouseup"]],
     session: [...kDrag, ...kDragFromTip]},
    {name: "a second finger neither moves, presses nor releases",
     actions: [["start", 1, 366, 279, "mousedown"],
               ["start", 2, 298, 259],
               ["move", 2, 120, 300],
               ["move", 1, 560, 380, "mousemove"],
               ["end", 2],
               ["start", 3, 60, 60],
               ["end", 3],
               ["end", 1, 0, 0, "mouseup"]],
     session: kDrag},
  ];
  for (const {name, actions, session} of cases) {
    const page = await openPage({hasTouch: true});
    await touch(page, actions);
    const events = await page.evaluate(() => window.sproutTest.events);
    assert.deepEqual(events.map((e) => e.type),
                     session.map(([what]) => ({motion: "mousemove",
                       press: "mousedown", release: "mouseup"})[what]), name);
    assertSameFigure(await canvasFigure(page), nativeFigure(session).rows, name);
    await closePage(page);
  }
});

test("no key ends the program; keys off the canvas stay the browser's", async () => {
  const page = await openPage();
  await play(page, [["motion", 366, 279]]);
  await page.focus("#canvas");
  for (const key of ["q", "Escape", "Enter", "a"]) {
    await page.keyboard.press(key);
  }
  await frames(page, 3);
  // The loop still draws: another square under the pointer turns red.
  await play(page, [["motion", 303, 123]]);
  const rows = await canvasFigure(page);
  assert.equal(square(rows, [300, 120]), "h");
  assert.equal(square(rows, kLone), "n");
  assert.doesNotMatch(await page.$eval("#status", (e) => e.textContent),
                      /ended|stopped/);
  // A reload with F5 from the page around the canvas is not eaten.
  const prevented = await page.evaluate(() => {
    const key = new KeyboardEvent("keydown", {key: "F5", bubbles: true,
                                              cancelable: true});
    document.body.dispatchEvent(key);
    return key.defaultPrevented;
  });
  assert.equal(prevented, false);
  await closePage(page);
});
