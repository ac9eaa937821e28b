// The workbench in the page, in headless Chromium: documents opened from
// the panel and from links, drawn as `lsystem` draws their word; each button
// and key against the grammar itself (word_ops, native); the downloads
// against `lsystem --png/--svg --fit`; bad links and bad documents; the
// budget.
//
//   node tests/web/workbench_test.cjs
//
// Reads, from the environment, with defaults for a run from the project
// folder after the web stage has built everything:
//   SPROUT_WEB_DIR      the page (build/web)
//   SPROUT_LSYSTEM      the native command (build/debug/lsystem/lsystem)
//   SPROUT_WORD_OPS     the grammar's answer (build/debug/tests/web/word_ops)
//   SPROUT_WEB_SHOTS    where the screenshot goes (build/web-test)
//   SPROUT_CHROMIUM     the browser (chromium on PATH)
"use strict";

const {after, before, test} = require("node:test");
const assert = require("node:assert/strict");
const {execFileSync} = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const pages = require("./page.cjs");
const {closePage, frames, canvasFigure, imageFigure, assertSameFigure} = pages;

const root = path.resolve(__dirname, "../..");
const pageDir = process.env.SPROUT_WEB_DIR || path.join(root, "build/web");
const lsystem = process.env.SPROUT_LSYSTEM ||
    path.join(root, "build/debug/lsystem/lsystem");
const wordOps = process.env.SPROUT_WORD_OPS ||
    path.join(root, "build/debug/tests/web/word_ops");
const examples = path.join(root, "examples");
const shots = process.env.SPROUT_WEB_SHOTS || path.join(root, "build/web-test");
const kSeed = "aaa++++aa----aa+++++[----------aa]++++++aaraaa";

let url;
let browser;
let closePages;
let scratch;

before(async () => {
  for (const file of [lsystem, wordOps]) {
    assert.ok(fs.existsSync(file), `${file} is missing`);
  }
  fs.mkdirSync(shots, {recursive: true});
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), "sprout-workbench-"));
  ({browser, url, close: closePages} = await pages.startPage(pageDir));
});

after(async () => {
  if (closePages) {
    await closePages();
  }
  if (scratch) {
    fs.rmSync(scratch, {recursive: true, force: true});
  }
});

// --- the native side ---------------------------------------------------

function scratchFile(name, bytes) {
  const file = path.join(scratch, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// The grammar's word after the operations, on the rule text `text`.
function grammarWord(text, ...operations) {
  return execFileSync(wordOps, [scratchFile("ops.txt", text),
                                ...operations.map(String)],
                      {encoding: "latin1"}).replace(/\n$/, "");
}

// The corners of the squares the word leaves, command by command.
function corners(text) {
  return execFileSync(wordOps, [scratchFile("corners.txt", text), "corners"],
                      {encoding: "latin1"}).trim().split("\n").slice(1)
      .map((line) => line.split(" ").map(Number));
}

// `lsystem ARGS FILE` with the pictures it writes, as bytes.
function drawn(text, ...args) {
  const file = scratchFile("drawn.txt", text);
  const png = path.join(scratch, "drawn.png");
  const svg = path.join(scratch, "drawn.svg");
  execFileSync(lsystem, [...args, "--png", png, "--svg", svg, file],
               {stdio: ["ignore", "ignore", "inherit"]});
  return {png: fs.readFileSync(png), svg: fs.readFileSync(svg, "latin1")};
}

// What the window shows of a fitted picture (rows of letters, its area in
// the viewBox of the SVG drawn with it) through the view: the canvas pixel
// (x, y) shows the figure's (x - view.x, y - view.y); brown beyond.
function throughView(rows, svg, [viewX, viewY]) {
  const [left, top] = svg.match(/viewBox="(-?\d+) (-?\d+) /).slice(1).map(Number);
  const window = [];
  for (let y = 0; y < pages.kHeight; ++y) {
    let row = "";
    for (let x = 0; x < pages.kWidth; ++x) {
      const line = rows[y - viewY - top];
      row += (line && line[x - viewX - left]) || "b";
    }
    window.push(row);
  }
  return window;
}

// --- the page's side ---------------------------------------------------

async function view(page) {
  return page.evaluate(() => [window.Module._sprout_view_x(),
                              window.Module._sprout_view_y()]);
}

// What the panel shows.
async function panel(page) {
  return page.evaluate(() => ({
    text: document.getElementById("text").value,
    length: document.getElementById("length").textContent,
    word: document.getElementById("word").textContent,
    message: document.getElementById("message").textContent,
    sets: document.getElementById("sets").childElementCount,
    hash: location.hash,
  }));
}

// The document's word, as the program holds it.
async function word(page) {
  return page.evaluate(() => window.Module.UTF8ToString(
      window.Module._sprout_word()));
}

// Wide enough for the panel to stand beside the canvas: nothing scrolls
// it away from under the pointer.
function openPage(address = url, background = undefined) {
  return pages.openPage(browser, address, {width: 1280, height: 900,
                                           background});
}

// Frames enough for what was just done to show on the canvas and in the
// panel.
async function settle(page) {
  await frames(page, 3);
  await page.waitForFunction(() => window.sproutPanel.settled(),
                             {timeout: 10000});
}

async function openExample(page, name) {
  await page.select("#examples", name);
  await settle(page);
}

async function typeDocument(page, text) {
  await page.evaluate((t) => {
    const area = document.getElementById("text");
    area.value = t;
    area.dispatchEvent(new Event("input", {bubbles: true}));
    document.getElementById("apply").click();
  }, text);
  await settle(page);
}

async function click(page, id) {
  await page.evaluate((i) => document.querySelector(i).click(), id);
  await settle(page);
}

// Points at the square of a command and returns the command that the pass
// then selects: the last one whose square holds the point. The command is
// the first from `index` on whose square the window shows whole and whose
// selected command is an "a" (whose branch a rewrite changes).
async function pointAt(page, text, index) {
  const squares = corners(text);
  const letters = grammarWord(text);
  const [viewX, viewY] = await view(page);
  const shown = ([x, y]) => x + viewX >= 0 && x + viewX + 8 <= pages.kWidth &&
      y + viewY >= 0 && y + viewY + 8 <= pages.kHeight;
  const selectedAt = ([px, py]) => {
    let selected = 0;
    squares.forEach(([sx, sy], i) => {
      if (sx < px && px < sx + 8 && sy < py && py < sy + 8) {
        selected = i;
      }
    });
    return selected;
  };
  for (; index < squares.length; ++index) {
    const point = [squares[index][0] + 4, squares[index][1] + 4];
    const selected = selectedAt(point);
    if (shown(squares[index]) && letters[selected] === "a") {
      await page.mouse.move(page.box.left + viewX + point[0],
                            page.box.top + viewY + point[1]);
      await settle(page);
      return selected;
    }
  }
  assert.fail(`no square from command ${index} on to point at`);
}

// A key with its modifiers held, to whatever has the focus.
async function press(page, name, modifiers = []) {
  for (const m of modifiers) {
    await page.keyboard.down(m);
  }
  await page.keyboard.press(name);
  for (const m of [...modifiers].reverse()) {
    await page.keyboard.up(m);
  }
  await settle(page);
}

async function key(page, name, modifiers = []) {
  await page.focus("#canvas");
  await press(page, name, modifiers);
}

// --- the tests -----------------------------------------------------------

test("the page opens with the seed figure as its document", async () => {
  const page = await openPage();
  const shown = await panel(page);
  assert.equal(shown.text, kSeed);
  assert.equal(shown.word, kSeed);
  assert.equal(shown.length, "46 commands");
  assert.equal(shown.sets, 0);
  await closePage(page);
});

test("an example rewritten from the panel draws as lsystem draws it; " +
     "its downloads are lsystem's pictures; its link opens the same", async () => {
  const text = fs.readFileSync(path.join(examples, "tree.txt"), "latin1");
  const page = await openPage();
  await openExample(page, "tree");
  assert.equal((await panel(page)).sets, 1);
  for (let i = 0; i < 3; ++i) {
    await click(page, "#sets button");
  }
  const expected = grammarWord(text, "rewrite", -1, 0, "rewrite", -1, 0,
                               "rewrite", -1, 0);
  assert.equal(await word(page), expected);
  const shown = await panel(page);
  assert.equal(shown.length, `${expected.length} commands`);
  assert.match(shown.hash, /^#doc=[A-Za-z0-9_-]+$/);

  // The canvas shows the part of the fitted picture that the view puts in
  // the window, in the picture's colours; the downloads are the pictures,
  // pixel for pixel and byte for byte. The rewrites grew the tree out of
  // view and fitted it: Home gives the view it opened with.
  await key(page, "0");
  const docText = (await panel(page)).text;
  const fitted = drawn(docText, "--steps", "0", "--fit");
  const fittedRows = await imageFigure(page, fitted.png);
  const figure = await canvasFigure(page);
  assertSameFigure(figure, throughView(fittedRows, fitted.svg, await view(page)),
                   "canvas against lsystem --png --fit");
  const pictures = await page.evaluate(async () => {
    const png = await window.sproutPictures.png();
    const svg = await window.sproutPictures.svg().text();
    const bytes = new Uint8Array(await png.arrayBuffer());
    return {png: Array.from(bytes), svg};
  });
  assert.equal(pictures.svg, fitted.svg, "SVG against lsystem --svg --fit");
  assertSameFigure(await imageFigure(page, Buffer.from(pictures.png)),
                   fittedRows, "PNG against lsystem --png --fit");
  await closePage(page);

  // A new page on the link: the same document, the same figure.
  const linked = await openPage(url + shown.hash);
  await settle(linked);
  assert.equal(await word(linked), expected);
  assert.equal((await panel(linked)).text, docText);
  assertSameFigure(await canvasFigure(linked),
                   throughView(fittedRows, fitted.svg, await view(linked)),
                   "figure from the link against lsystem --png --fit");
  // The README's picture of the page: the canvas and the panel.
  const bottom = await linked.evaluate(() => Math.max(
      document.getElementById("panel").getBoundingClientRect().bottom,
      document.getElementById("status").getBoundingClientRect().bottom));
  await linked.screenshot({path: path.join(shots, "workbench.png"),
                           clip: {x: 0, y: 0, width: 1220,
                                  height: Math.ceil(bottom) + 8}});
  await closePage(linked);
});

test("a text in the rule language opens and rewrites, seeded, to the words " +
     "of the native command; undo, redo and its link give them again", async () => {
  for (const name of ["stochastic-bush.txt", "parametric-tree.txt"]) {
    const file = path.join(examples, name);
    const text = fs.readFileSync(file, "latin1");
    // The native word after n steps, streamed, as the text it saves to.
    const native = (n) => execFileSync(
        lsystem, ["--steps", String(n), "--text", file], {encoding: "latin1"});
    const page = await openPage();
    await typeDocument(page, text);
    assert.equal((await panel(page)).sets, 1, name);
    for (let i = 0; i < 4; ++i) {
      await click(page, "#sets button");
    }
    const shown = await panel(page);
    assert.equal(shown.text, native(4), name);
    assert.equal(await word(page),
                 native(4).match(/^axiom: (.*)$/m)[1].replace(/\([^)]*\)/g, ""),
                 name);
    await key(page, "u");
    assert.equal((await panel(page)).text, native(3), `${name} undone`);
    await key(page, "U", ["Shift"]);
    assert.equal((await panel(page)).text, native(4), `${name} redone`);
    await closePage(page);

    const linked = await openPage(url + shown.hash, [255, 255, 255]);
    await settle(linked);
    assert.equal((await panel(linked)).text, native(4), `${name} linked`);
    await closePage(linked);
  }
});

test("buttons and keys against the grammar, undo and redo of every change", async () => {
  const page = await openPage();
  await openExample(page, "bush");
  await click(page, "#sets button");
  await click(page, "#sets button");
  let text = (await panel(page)).text;
  const words = [await word(page)];
  // Back to the view it opened with, at a scale of 1, wherever a rewrite
  // that grew out of view fitted it.
  await key(page, "0");
  // A drag, press to release, is one change: from a square, far out.
  const from = await pointAt(page, text, 1);
  await page.mouse.down();
  await settle(page);
  await page.mouse.move(page.box.left + 590, page.box.top + 390);
  await settle(page);
  await page.mouse.up();
  await settle(page);
  const grown = await word(page);
  assert.ok(grown.length > words[words.length - 1].length + 8,
            `the drag from command ${from} grew nothing`);
  words.push(grown);
  text = (await panel(page)).text;
  // Each step: what to do, and the grammar's operation on the word it
  // acts on, given the selected command.
  const steps = [
    ["key 1 at a square", 40, (p) => key(p, "1"), (at) => ["rewrite", at, 0]],
    ["Prune at a square", 25, (p) => click(p, "#prune"), (at) => ["erase", at]],
    ["key x at a square", 60, (p) => key(p, "x"), (at) => ["erase", at]],
    ["Rewrite 1 at a square", 20, (p) => click(p, "#sets button"),
     (at) => ["rewrite", at, 0]],
    ["key Delete at a square", 12, (p) => key(p, "Delete"), (at) => ["erase", at]],
  ];
  for (const [what, index, act, operation] of steps) {
    await key(page, "0");
    const at = await pointAt(page, text, index);
    assert.ok(at > 0, `${what}: no command under the pointer`);
    assert.equal(await page.evaluate(() => window.Module._sprout_selection()),
                 at, `${what}: the selection`);
    await act(page);
    const expected = grammarWord(text, ...operation(at));
    assert.equal(await word(page), expected, what);
    assert.notEqual(expected, words[words.length - 1], `${what} changed nothing`);
    words.push(expected);
    text = (await panel(page)).text;
  }
  // Undo, by each of its ways, back to the start; redo all the way again.
  const undos = [(p) => key(p, "u"), (p) => click(p, "#undo"),
                 (p) => key(p, "z", ["Control"]), (p) => key(p, "u"),
                 (p) => click(p, "#undo")];
  for (let i = words.length - 2; i >= 0; --i) {
    await undos[i % undos.length](page);
    assert.equal(await word(page), words[i], `undo to step ${i}`);
  }
  assert.equal(await page.$eval("#undo", (b) => b.disabled), false,
               "the rewrites before the steps can still be undone");
  const redos = [(p) => key(p, "U", ["Shift"]), (p) => click(p, "#redo"),
                 (p) => key(p, "Z", ["Control", "Shift"]),
                 (p) => key(p, "y", ["Control"]), (p) => key(p, "U", ["Shift"])];
  for (let i = 1; i < words.length; ++i) {
    await redos[i % redos.length](page);
    assert.equal(await word(page), words[i], `redo to step ${i}`);
  }
  assert.equal(await page.$eval("#redo", (b) => b.disabled), true);
  await closePage(page);
});

test("a file opens as the example does; a bad one gives a message", async () => {
  const page = await openPage();
  const input = await page.$("#file");
  await input.uploadFile(path.join(examples, "fern.txt"));
  await settle(page);
  const text = fs.readFileSync(path.join(examples, "fern.txt"), "latin1");
  assert.equal((await panel(page)).text, text);
  assert.equal(await word(page), grammarWord(text));
  await input.uploadFile(scratchFile("bad.bin", Buffer.from([0x7b, 0x7d, 0, 1, 2])));
  await settle(page);
  assert.match((await panel(page)).message, /^Cannot open the file bad\.bin: /);
  assert.equal((await panel(page)).text, text);
  await closePage(page);
});

test("keys typed in the panel are the panel's", async () => {
  const page = await openPage();
  await page.mouse.move(page.box.left + 366, page.box.top + 279);
  await settle(page);
  await page.focus("#text");
  await page.keyboard.type("1xuq");
  await page.keyboard.press("Escape");
  await settle(page);
  assert.equal(await word(page), kSeed);
  assert.equal((await panel(page)).text, kSeed + "1xuq");
  // On the canvas, they are the document's again.
  await key(page, "x");
  const erased = grammarWord(`{}${kSeed}`, "erase", 45);
  assert.equal(await word(page), erased);
  // Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y on a button of the panel are the
  // program's undo and redo, as on the canvas.
  await page.focus("#prune");
  for (const [modifiers, name, expected] of [
    [["Control"], "KeyZ", kSeed], [["Control", "Shift"], "KeyZ", erased],
    [["Control"], "KeyZ", kSeed], [["Control"], "KeyY", erased]]) {
    await press(page, name, modifiers);
    assert.equal(await word(page), expected, `${modifiers.join("+")}+${name}`);
  }
  await key(page, "F2");
  assert.match((await panel(page)).message, /does nothing here/);
  assert.doesNotMatch((await panel(page)).message, /quit/);
  // q and Escape end nothing here, and say so.
  for (const name of ["q", "Escape"]) {
    await key(page, name);
    assert.match((await panel(page)).message,
                 /does nothing here: the page closes with its tab/, name);
  }
  await closePage(page);
});

// Whether the page cancelled each key's default since the last call: a
// listener after the page's own on the window sees the event before the
// canvas does, and looks again once it has gone everywhere.
async function watchDefaults(page) {
  await page.evaluate(() => {
    window.defaults = [];
    window.addEventListener("keydown", (event) => setTimeout(() =>
      window.defaults.push([event.key, event.defaultPrevented])), true);
  });
  return () => page.evaluate(() => window.defaults.splice(0));
}

const said = (page) => page.evaluate(() => window.Module._sprout_said());

test("a click on the canvas gives it the keys; the browser keeps its reload " +
     "keys; a modifier alone says nothing", async () => {
  const page = await openPage();
  await openExample(page, "tree");
  const defaults = await watchDefaults(page);
  await page.focus("#text");
  // On the brown, away from every square: a click selects nothing.
  await page.mouse.click(page.box.left + 590, page.box.top + 10);
  await settle(page);
  assert.equal(await page.evaluate(() => document.activeElement.id), "canvas");
  // A rewrite, taken back: there is something to redo.
  const start = await word(page);
  await page.keyboard.press("1");
  await page.keyboard.press("u");
  await settle(page);
  assert.equal(await word(page), start);
  assert.equal(await page.$eval("#redo", (b) => b.disabled), false);
  defaults();
  const notes = await said(page);
  // Each: the keys, whether the program keeps the key from the browser.
  const cases = [
    [["Shift"], true], [["Control"], true], [["Alt"], true], [["Meta"], true],
    [["CapsLock"], true],
    [["F5"], false], [["Control", "F5"], false], [["Control", "r"], false],
    [["Control", "Shift", "R"], false], [["Control", "l"], false],
  ];
  for (const [keys, kept] of cases) {
    for (const k of keys) {
      await page.keyboard.down(k);
    }
    for (const k of [...keys].reverse()) {
      await page.keyboard.up(k);
    }
    await settle(page);
    const last = (await defaults()).pop();
    assert.deepEqual(last, [keys[keys.length - 1], kept], keys.join("+"));
  }
  assert.equal(await said(page), notes, "a key above said something");
  assert.equal(await word(page), start, "Ctrl+R redid");
  assert.equal(await page.evaluate(() => document.activeElement.id), "canvas");
  // Redo on the canvas is U, Ctrl+Shift+Z or Ctrl+Y.
  await key(page, "y", ["Control"]);
  assert.notEqual(await word(page), start);
  await closePage(page);
});

test("a message clears at the next action that succeeds", async () => {
  const page = await openPage();
  await openExample(page, "tree");
  await page.mouse.click(page.box.left + 590, page.box.top + 10);
  // Each: what gives a message, then what succeeds.
  const cases = [
    ["key k, then an arrow", (p) => key(p, "k"), (p) => key(p, "ArrowLeft")],
    ["Prune with nothing selected, then key 1", (p) => click(p, "#prune"),
     (p) => key(p, "1")],
    ["key 9, then Undo", (p) => key(p, "9"), (p) => click(p, "#undo")],
    ["a bad text, then key s", (p) => typeDocument(p, "{a:b;"),
     (p) => key(p, "s")],
  ];
  for (const [what, fail, succeed] of cases) {
    await fail(page);
    assert.notEqual((await panel(page)).message, "", what);
    await succeed(page);
    assert.equal((await panel(page)).message, "", what);
  }
  await closePage(page);
});

test("opening an example, a file or the text over changes not downloaded " +
     "asks first; cancelled, nothing changes", async () => {
  const page = await openPage();
  const asked = [];
  let answer = false;
  page.on("dialog", async (dialog) => {
    asked.push(dialog.message());
    await (answer ? dialog.accept() : dialog.dismiss());
  });
  const fern = path.join(examples, "fern.txt");
  const fernText = fs.readFileSync(fern, "latin1");
  const opens = [
    ["the example fern", (p) => openExample(p, "fern")],
    ["the file fern.txt", async (p) => {
      await (await p.$("#file")).uploadFile(fern);
      await settle(p);
    }],
    ["the text", (p) => typeDocument(p, fernText)],
  ];
  for (const [what, open] of opens) {
    // Unchanged, the document goes without a question.
    await openExample(page, "bush");
    assert.deepEqual(asked, [], what);
    await click(page, "#sets button");
    const changed = await panel(page);
    answer = false;
    await open(page);
    assert.equal(asked.length, 1, what);
    assert.match(asked.pop(), new RegExp(`opening ${what} puts it`), what);
    assert.equal(await word(page), grammarWord(changed.text), what);
    assert.equal(await page.$eval("#examples", (e) => e.value), "bush", what);
    assert.equal(await page.$eval("#undo", (b) => b.disabled), false, what);
    answer = true;
    await open(page);
    assert.equal(asked.length, 1, what);
    asked.pop();
    assert.equal(await word(page), grammarWord(fernText), what);
    assert.equal((await panel(page)).message, "", what);
  }
  // Once downloaded, it goes without a question too.
  await click(page, "#sets button");
  await key(page, "s");
  await openExample(page, "bush");
  assert.deepEqual(asked, []);
  await closePage(page);
});

// The word a text opens to: the grammar's, or for a text in the rule
// language the symbols of the axiom as the native command writes it.
function openedWord(text, name) {
  if (!/^axiom:/m.test(text)) return grammarWord(text);
  const saved = execFileSync(
      lsystem, ["--steps", "0", "--text", path.join(examples, `${name}.txt`)],
      {encoding: "latin1"});
  return saved.match(/^axiom: (.*)$/m)[1].replace(/\([^)]*\)/g, "");
}

test("the Open list holds every example, and each opens as the grammar " +
     "reads it, without a word of complaint", async () => {
  const names = fs.readdirSync(examples).filter((f) => f.endsWith(".txt"))
      .map((f) => f.replace(/\.txt$/, "")).sort();
  const page = await openPage();
  const listed = await page.$$eval("#examples option", (options) =>
    options.map((o) => o.value).filter((v) => v !== "" && v !== "seed"));
  assert.deepEqual(listed, names);
  for (const name of names) {
    const text = fs.readFileSync(path.join(examples, `${name}.txt`), "latin1");
    await openExample(page, name);
    const shown = await panel(page);
    assert.equal(shown.message, "", name);
    assert.equal(shown.text, text, name);
    assert.equal(await word(page), openedWord(text, name), name);
  }
  await closePage(page);
});

// What the page hands the browser to download: resolves to the bytes of
// the next file `name` once the panel has asked for it.
async function downloads(page) {
  await page.evaluate(() => {
    window.downloaded = [];
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      const name = this.download;
      window.downloaded.push(fetch(this.href).then((r) => r.arrayBuffer())
          .then((bytes) => ({name, bytes: Array.from(new Uint8Array(bytes))})));
      // The browser's own download goes on as ever.
      click.call(this);
    };
  });
  return async (name) => {
    const files = await page.evaluate(async () => {
      const done = await Promise.all(window.downloaded);
      window.downloaded = [];
      return done;
    });
    assert.deepEqual(files.map((f) => f.name), [name]);
    return Buffer.from(files[0].bytes);
  };
}

const documentBytes = async (page) => Buffer.from(await page.evaluate(() => {
  const start = window.Module._sprout_text();
  return Array.from(window.Module.HEAPU8.subarray(
      start, start + window.Module._sprout_text_length()));
}));

const modified = (page) =>
  page.evaluate(() => window.Module._sprout_modified() !== 0);

test("a save downloads the document's bytes and marks it saved; " +
     "the text area keeps them", async () => {
  const page = await openPage();
  const downloaded = await downloads(page);
  const input = await page.$("#file");
  // Lines broken with CR LF, and a comment that is not UTF-8 (Latin-1).
  const crlf = Buffer.from("A fern, \xe9dit\xe9e.\r\n{a:ab;}\r\na\r\n",
                           "latin1");
  const cases = [
    ["Open, as shown", crlf, (text) => text, crlf],
    ["Open, edited", crlf, (text) => text.replace("{a:ab;}", "{a:aab;}"),
     Buffer.from(crlf.toString("latin1").replace("{a:ab;}", "{a:aab;}"),
                 "latin1")],
    ["Open, UTF-8 edited", Buffer.from("\u00e9\r\n{a:ab;}a"),
     (text) => text + "a", Buffer.from("\u00e9\r\n{a:ab;}aa")],
  ];
  for (const [what, bytes, edit, expected] of cases) {
    await input.uploadFile(scratchFile("saved.txt", bytes));
    await settle(page);
    await page.evaluate((source) => {
      const area = document.getElementById("text");
      area.value = new Function("text", `return (${source})(text)`)(area.value);
      area.dispatchEvent(new Event("input", {bubbles: true}));
      document.getElementById("apply").click();
    }, edit.toString());
    await settle(page);
    assert.equal((await panel(page)).message, "", what);
    assert.deepEqual(await documentBytes(page), expected, what);
    // A change, then s on the canvas: the download, named after the file
    // the text came from, holds the document's bytes, and the document is
    // saved.
    await click(page, "#sets button");
    assert.equal(await modified(page), true, what);
    const changed = await documentBytes(page);
    await key(page, "s");
    assert.deepEqual(await downloaded("saved.txt"), changed, `${what}: s`);
    assert.equal(await modified(page), false, `${what}: saved by s`);
    // Back to the text as opened, saved with the panel's button.
    await click(page, "#undo");
    assert.equal(await modified(page), true, what);
    await click(page, "#save");
    assert.deepEqual(await downloaded("saved.txt"), expected, `${what}: Save`);
    assert.equal(await modified(page), false, `${what}: saved by Save`);
  }
  await closePage(page);
});

test("a malformed link gives a message and the seed figure, and stays in " +
     "the address until the document changes", async () => {
  const deflated = (bytes) => require("zlib").deflateRawSync(bytes)
      .toString("base64url");
  const cases = [
    ["#doc=not*base64", /base64url/],
    ["#doc=" + Buffer.from("plain text").toString("base64url"), /deflate/],
    ["#doc=" + deflated(Buffer.from("{a:b;}")).slice(0, 6), /deflate/],
    ["#doc=" + deflated(Buffer.alloc(70 << 20, 97)), /unpacks to more/],
    ["#something-else", /holds no document/],
  ];
  for (const [hash, why] of cases) {
    const page = await openPage(url + hash);
    await page.waitForFunction(
        () => document.getElementById("message").textContent !== "",
        {timeout: 10000});
    const shown = await panel(page);
    assert.match(shown.message, /^Cannot open the link: /, hash.slice(0, 40));
    assert.match(shown.message, why, hash.slice(0, 40));
    assert.equal(await word(page), kSeed);
    await settle(page);
    assert.equal((await panel(page)).hash, hash, hash.slice(0, 40));
    if (hash === cases[0][0]) {
      await openExample(page, "tree");
      assert.match((await panel(page)).hash, /^#doc=[A-Za-z0-9_-]+$/);
    }
    await closePage(page);
  }
});

test("a link that asks for too much work to replay is refused with one " +
     "message, and the page keeps its figure", async () => {
  // Doublings to the page's budget, then rewrites that flip the whole word,
  // as many as a link may unpack to: a few kilobytes in the address.
  const text = "{a:aa;}{a:b;b:a;}a";
  const lines = "rewrite 0 0\n".repeat(20) + "rewrite 0 1\n".repeat(2 << 20);
  const link = `sprout document 1\ntext ${text.length}\n${text}\n` +
      `${lines}undone 0\n`;
  const hash = "#doc=" +
      require("zlib").deflateRawSync(Buffer.from(link)).toString("base64url");
  const page = await openPage(url + hash);
  await page.waitForFunction(
      () => document.getElementById("message").textContent !== "",
      {timeout: 10000});
  const shown = await panel(page);
  assert.match(shown.message, new RegExp(
      "^Cannot open the link: it is too much work to replay: by change \\d+ " +
      "its changes have passed 128 MiB of words\\."));
  assert.equal(await word(page), kSeed);
  await closePage(page);
});

// The document in a link the address holds, as the program gives it.
async function linkIn(page) {
  return page.evaluate(() => {
    const start = window.Module._sprout_link();
    return Array.from(window.Module.HEAPU8.subarray(
        start, start + window.Module._sprout_link_length()));
  });
}

test("two quick changes: the address holds the second, however long the " +
     "first one's link takes", async () => {
  const page = await openPage();
  await openExample(page, "tree");
  // The first link after this takes a second to pack; the later ones none.
  await page.evaluate(() => {
    const Packer = window.CompressionStream;
    let slow = true;
    window.CompressionStream = class {
      constructor(format) {
        const packer = new Packer(format);
        const delay = slow ? 1000 : 0;
        slow = false;
        this.writable = packer.writable;
        this.readable = packer.readable.pipeThrough(new TransformStream({
          transform: (chunk, out) => new Promise((resolve) => setTimeout(() => {
            out.enqueue(chunk);
            resolve();
          }, delay)),
        }));
      }
    };
  });
  // The second change comes while the first one's link is being packed.
  await page.evaluate(() => new Promise((resolve) => {
    const rewrite = () => document.querySelector("#sets button").click();
    rewrite();
    setTimeout(() => {
      rewrite();
      setTimeout(resolve, 1500);
    }, 400);
  }));
  await settle(page);
  assert.equal(await word(page), grammarWord(
      fs.readFileSync(path.join(examples, "tree.txt"), "latin1"),
      "rewrite", -1, 0, "rewrite", -1, 0));
  const {hash} = await panel(page);
  assert.deepEqual(Array.from(require("zlib").inflateRawSync(
      Buffer.from(hash.slice("#doc=".length), "base64url"))),
                   await linkIn(page));
  await closePage(page);
});

test("once the program has ended, the panel calls it no more, and no loop " +
     "of the page runs: neither the program's frames nor the panel's watch",
     async () => {
  const page = await openPage();
  await settle(page);
  const seen = await page.evaluate(async () => {
    let calls = 0;
    for (const name of Object.keys(window.Module)) {
      if (name.startsWith("_sprout_")) {
        const real = window.Module[name];
        window.Module[name] = (...args) => {
          ++calls;
          return real(...args);
        };
      }
    }
    // Every frame callback the page asks the browser for, by name, but the
    // test recorder's own count of frames; this test waits with the
    // browser's own.
    const browserFrame = window.requestAnimationFrame.bind(window);
    let asked = [];
    window.requestAnimationFrame = (callback) => {
      if (callback.name !== "tick") {
        asked.push(callback.name || "anonymous");
      }
      return browserFrame(callback);
    };
    const frames = () => new Promise((resolve) =>
      browserFrame(() => browserFrame(resolve)));
    await frames();
    const watching = {calls, asked: [...new Set(asked)].sort()};
    // What the runtime tells the page when the program exits.
    calls = 0;
    asked = [];
    window.Module.onExit(0);
    for (let i = 0; i < 4; ++i) {
      await frames();
    }
    return {watching, ended: {calls, asked}};
  });
  assert.ok(seen.watching.calls > 0, "the panel does not watch the program");
  // Both loops were seen running: the program's frames and the panel's.
  assert.deepEqual(seen.watching.asked, ["Browser_mainLoop_runner", "watch"]);
  assert.equal(seen.ended.calls, 0);
  assert.deepEqual(seen.ended.asked, [], "frames asked for after the end");
  assert.match(await page.$eval("#status", (e) => e.textContent),
               /has ended/);
  assert.equal(await page.$eval("#prune", (b) => b.disabled), true);
  await closePage(page);
});

test("a bad document gives a message and nothing changes", async () => {
  const page = await openPage();
  await openExample(page, "fern");
  const budget = await page.evaluate(() => window.Module._sprout_budget());
  const before = await panel(page);
  const figure = await canvasFigure(page);
  for (const [what, text] of [
    ["binary", "{a:b;}a\u0000b\u0001"],
    ["no word", "{a:aa;}"],
    ["unbalanced", "{a:b;{b:a;}ab"],
    ["huge", "a".repeat(budget + 1)],
  ]) {
    await typeDocument(page, text);
    const after = await panel(page);
    assert.match(after.message, /^Cannot open the text: /, what);
    assert.equal(await word(page), grammarWord(before.text), what);
    assert.equal(after.hash, before.hash, what);
    assertSameFigure(await canvasFigure(page), figure, what);
  }
  await closePage(page);
});

test("a rewrite past the budget is refused at once, naming its length; " +
     "long documents and their links", async () => {
  const page = await openPage();
  const million = "a".repeat(1000000);
  await typeDocument(page, `{a:${million};}${million}`);
  assert.equal((await panel(page)).length, "1000000 commands");
  assert.equal((await panel(page)).message, "");
  // Two megabytes of text are not laid out in the text area.
  assert.deepEqual(await page.$eval("#text", (t) => [t.value, t.readOnly]),
                   ["", true]);
  assert.equal(await page.$eval("#apply", (b) => b.disabled), true);
  const started = Date.now();
  await click(page, "#sets button");
  const shown = await panel(page);
  assert.ok(Date.now() - started < 2000, "the refusal took its time");
  assert.match(shown.message, /1000000000000/);
  assert.equal(shown.length, "1000000 commands");
  assert.equal(await page.$eval("#undo", (b) => b.disabled), true);
  await closePage(page);

  // A document of the budget's length still opens from its link.
  const linked = await openPage(url + shown.hash);
  assert.equal((await panel(linked)).length, "1000000 commands");

  // One whose link would pass the limit leaves the address without it.
  let prose = "";
  for (let i = 0, x = 1; i < 1500000; ++i) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    prose += String.fromCharCode(97 + (x >>> 8) % 26);
  }
  // A document that long is opened from a file: the text area does not
  // take one of that size. The link's document was never downloaded: the
  // page asks before it goes.
  linked.once("dialog", (dialog) => dialog.accept());
  await (await linked.$("#file")).uploadFile(
      scratchFile("prose.txt", `${prose}\n{a:ab;}a`));
  await settle(linked);
  assert.equal(await word(linked), "a");
  assert.equal((await panel(linked)).hash, "");
  assert.match(await linked.$eval("#link", (e) => e.textContent),
               /^Too long for a link \(\d+ characters, at most 1048576\)/);
  await closePage(linked);
});

test("a picture the program has no memory for gives a message, and the " +
     "page goes on", async () => {
  const page = await openPage();
  page.on("dialog", (dialog) => dialog.accept());
  // Every byte the program can still have is taken, down to the smallest
  // blocks, then given back.
  const fill = () => page.evaluate(() => {
    window.taken = [];
    for (let size = 1 << 26; size >= 8; size >>= 2) {
      for (let block; (block = window.Module._malloc(size)) !== 0;) {
        window.taken.push(block);
      }
    }
    return window.taken.length;
  });
  const giveBack = () => page.evaluate(() => {
    window.taken.forEach((block) => window.Module._free(block));
  });
  // Squares, and lines.
  for (const name of ["fern", "plant"]) {
    await openExample(page, name);
    for (const kind of ["png", "svg"]) {
      assert.ok(await fill() > 0, kind);
      await click(page, `#${kind}`);
      await giveBack();
      assert.equal((await panel(page)).message,
                   "Cannot draw the picture: not enough memory.",
                   `${name}: ${kind}`);
    }
    // The document and its figure are as they were, and pictures draw
    // again.
    await key(page, "1");
    const pictures = await page.evaluate(async () => [
      (await window.sproutPictures.png()).size,
      (await window.sproutPictures.svg().text()).length]);
    assert.ok(pictures.every((size) => size > 0), name);
  }
  await closePage(page);
});

test("at every view the pointer selects the square drawn under it, " +
     "and the keys act on that command", async () => {
  const page = await openPage();
  await openExample(page, "bush");
  await click(page, "#sets button");
  const text = (await panel(page)).text;
  const start = await word(page);
  const squares = corners(text);
  const views = [
    ["+ on the canvas", (p) => key(p, "+")],
    ["the zoom-in button", (p) => click(p, "#zoom-in")],
    ["f on the canvas", (p) => key(p, "f")],
    ["the zoom-out button, twice", async (p) => {
      await click(p, "#zoom-out");
      await click(p, "#zoom-out");
    }],
    ["the Fit button", (p) => click(p, "#fit")],
  ];
  let scale = 1;
  for (const [how, change] of views) {
    await page.mouse.move(page.box.left + 599, page.box.top + 399);
    await change(page);
    const [now, left, top] = await page.evaluate(() => [
      window.Module._sprout_view_scale(), window.Module._sprout_view_left(),
      window.Module._sprout_view_top()]);
    assert.notEqual(now, scale, `${how} did not zoom`);
    scale = now;
    let tried = 0;
    for (let i = 3; i < squares.length && tried < 3; i += 7) {
      const px = Math.floor((squares[i][0] + 4) * scale + left);
      const py = Math.floor((squares[i][1] + 4) * scale + top);
      if (px < 0 || py < 0 || px >= pages.kWidth || py >= pages.kHeight) {
        continue;
      }
      // The last command whose square holds the figure point under the
      // pointer, strictly inside.
      const fx = (px - left) / scale;
      const fy = (py - top) / scale;
      let expected = 0;
      squares.forEach(([sx, sy], j) => {
        if (sx < fx && fx < sx + 8 && sy < fy && fy < sy + 8) {
          expected = j;
        }
      });
      if (expected === 0) {
        continue;
      }
      await page.mouse.move(page.box.left + px, page.box.top + py);
      await settle(page);
      assert.equal(await page.evaluate(() => window.Module._sprout_selection()),
                   expected, `${how}: the selection at ${px},${py}`);
      await key(page, "x");
      const pruned = grammarWord(text, "erase", expected);
      if (pruned !== start) {
        assert.equal(await word(page), pruned, `${how}: x at ${expected}`);
        await key(page, "u");
      }
      assert.equal(await word(page), start, `${how}: undone`);
      ++tried;
    }
    assert.ok(tried > 0, `${how}: no square to point at`);
  }
  await closePage(page);
});

// --- lines documents ---------------------------------------------------

// The page strokes lines with the browser's canvas, lsystem with Cairo:
// the same paths, anti-aliased by each its own way. Two pixels match when
// no channel differs by more than kChannelTolerance, and at most
// kMismatchShare of the pixels that either draws may fail that.
const kChannelTolerance = 64;
const kMismatchShare = 0.02;

// The canvas against a picture's top left 600 x 400 (a fitted picture may
// be smaller: the canvas shows `background` past it).
function comparePixels(canvas, picture, background) {
  let drawn = 0;
  let differ = 0;
  for (let y = 0; y < canvas.height; ++y) {
    for (let x = 0; x < canvas.width; ++x) {
      const at = 4 * (y * canvas.width + x);
      const inside = x < picture.width && y < picture.height;
      const from = 4 * (y * picture.width + x);
      let isBackground = true;
      let within = true;
      for (let c = 0; c < 3; ++c) {
        const shown = canvas.data[at + c];
        const want = inside ? picture.data[from + c] : background[c];
        isBackground = isBackground && shown === background[c] &&
            want === background[c];
        within = within && Math.abs(shown - want) <= kChannelTolerance;
      }
      drawn += isBackground ? 0 : 1;
      differ += within ? 0 : 1;
    }
  }
  return {drawn, differ};
}

function pixelAt(pixels, x, y) {
  const at = 4 * (y * pixels.width + x);
  return Array.from(pixels.data.subarray(at, at + 3));
}

test("every lines example opens as a lines document, drawn as lsystem " +
     "--turtle lines draws its word in the window's view", async () => {
  // Rewritten a few times, to figures of hundreds to thousands of lines;
  // the rule language's with their modules' lengths and turns (and the
  // bush's seeded choices), as lsystem draws the text the panel shows. The
  // signal plant stops short of its thickets, where lines drawn over each
  // other blend unlike Cairo's on the canvas.
  const steps = new Map([["arrowhead", 5], ["dragon", 10], ["koch", 3],
                         ["parametric-tree", 8], ["plant", 5],
                         ["sierpinski", 4], ["signal-plant", 24],
                         ["stochastic-bush", 4]]);
  const names = fs.readdirSync(examples).filter((f) => f.endsWith(".txt"))
      .filter((f) => {
        const text = fs.readFileSync(path.join(examples, f), "latin1");
        return /^turtle: lines$/m.test(text);
      })
      .map((f) => f.replace(/\.txt$/, "")).sort();
  assert.deepEqual(names, [...steps.keys()].sort());
  const page = await openPage();
  page.on("dialog", (dialog) => dialog.accept());
  for (const name of names) {
    await openExample(page, name);
    // The pointer in the corner, in the margin of any fitted view: no line
    // comes under it, and every rewrite is of the whole word.
    await page.mouse.move(page.box.left + 599, page.box.top + 399);
    for (let i = 0; i < steps.get(name); ++i) {
      await click(page, "#sets button");
    }
    assert.equal((await panel(page)).message, "", name);
    // The view it opened with, which the rewrites may have fitted.
    await key(page, "0");
    const canvas = await pages.canvasPixels(page);
    // The background of the text's lines (white), not the squares' brown.
    assert.deepEqual(pixelAt(canvas, 0, 0), [255, 255, 255],
                     `${name}: the corner`);
    const [viewX, viewY] = await view(page);
    const fits = viewX === 0 && viewY === 0;
    const text = (await panel(page)).text;
    const picture = await pages.imagePixels(
        page, drawn(text, "--steps", "0", ...(fits ? [] : ["--fit"])).png);
    const same = comparePixels(canvas, picture, [255, 255, 255]);
    assert.ok(same.drawn > 100, `${name}: ${same.drawn} pixels drawn`);
    assert.ok(same.differ <= kMismatchShare * same.drawn,
              `${name}: ${same.differ} of ${same.drawn} drawn pixels differ`);
    if (name === "plant") {
      // The README's picture of a lines document in the page.
      await page.mouse.move(page.box.left + 343, page.box.top + 116);
      await settle(page);
      const bottom = await page.evaluate(() => Math.max(
          document.getElementById("panel").getBoundingClientRect().bottom,
          document.getElementById("status").getBoundingClientRect().bottom));
      await page.screenshot({path: path.join(shots, "workbench-lines.png"),
                             clip: {x: 0, y: 0, width: 1220,
                                    height: Math.ceil(bottom) + 8}});
      await page.mouse.move(0, 0);
    }
  }
  await closePage(page);
});

// A text's scale: is the pixels a unit of its modules' lengths goes, on
// the page's canvas as in lsystem: a tree whose trunk is A(20), 40 pixels
// at scale 2, rewritten to hundreds of lines.
test("a text's scale: draws its modules' lengths as lsystem draws them",
     async () => {
  const page = await openPage();
  await typeDocument(
      page, "scale: 2\naxiom: A(20)\n" +
      "A(l) -> F(l)[+(35)A(l*0.75)][-(35)A(l*0.77)]\n");
  for (let i = 0; i < 7; ++i) {
    await click(page, "#sets button");
  }
  assert.equal((await panel(page)).message, "");
  assert.deepEqual(await view(page), [0, 0]);
  const canvas = await pages.canvasPixels(page);
  const white = [255, 255, 255];
  const text = (await panel(page)).text;
  const same = comparePixels(
      canvas, await pages.imagePixels(page, drawn(text, "--steps", "0").png),
      white);
  assert.ok(same.drawn > 500, `${same.drawn} pixels drawn`);
  assert.ok(same.differ <= kMismatchShare * same.drawn,
            `${same.differ} of ${same.drawn} drawn pixels differ`);
  // The trunk's top, 40 pixels up, is drawn; at scale 1 it would be 20.
  assert.notDeepEqual(pixelAt(canvas, 300, 165), white);
  await closePage(page);
});

// The turtle starts at (300.5, 200.5) facing up and steps 20: "F" up to
// y 180.5, "[+F]" left to x 280.5, "F" up to y 160.5.
const kSmallLines = "turtle: lines\nstep: 20\n\n{F:FF;}F[+F]F";

test("in a lines document the nearest line within 4 pixels selects, keys " +
     "rewrite and prune, a drag grows toward the pointer, undo takes it " +
     "back, and the link opens it again", async () => {
  const page = await openPage();
  await typeDocument(page, kSmallLines);
  assert.equal(await word(page), "F[+F]F");
  const selection = () => page.evaluate(() =>
    window.Module._sprout_selection());
  const moveTo = async (x, y) => {
    await page.mouse.move(page.box.left + x, page.box.top + y);
    await settle(page);
  };
  // Pixel (x, y) is the point (x + 0.5, y + 0.5): [pointer, selected].
  const hovers = [
    [[290, 182], 3],  // 1.5 below the branch
    [[298, 179], 3],  // the branch 1 away, the stem 2
    [[299, 177], 5],  // the stem 1 away, the branch 3
    [[250, 300], 5],  // far from every line: the selection holds
    [[284, 184], 3],  // 3.5 below the branch, still within reach
  ];
  for (const [[x, y], selected] of hovers) {
    await moveTo(x, y);
    assert.equal(await selection(), selected, `pointer at ${x},${y}`);
  }
  // The selected branch is marked, the rest not.
  let canvas = await pages.canvasPixels(page);
  assert.deepEqual(pixelAt(canvas, 290, 180), [255, 255, 0]);
  assert.deepEqual(pixelAt(canvas, 300, 170), [0, 0, 0]);

  await key(page, "1");
  assert.equal(await word(page), "F[+FF]F");
  assert.equal(await selection(), 3);
  // x prunes the selected branch; undone, the branch is back and nothing
  // is selected, so the pointer selects it again.
  await key(page, "x");
  assert.equal(await word(page), "F[+]F");
  await key(page, "u");
  assert.equal(await word(page), "F[+FF]F");
  await moveTo(291, 182);
  assert.equal(await selection(), 3);

  // Nothing drawn near (150, 90) until the drag grows branches there.
  const near = (pixels, cx, cy, reach) => {
    for (let y = cy - reach; y <= cy + reach; ++y) {
      for (let x = cx - reach; x <= cx + reach; ++x) {
        if (pixelAt(pixels, x, y).some((c) => c !== 255)) {
          return true;
        }
      }
    }
    return false;
  };
  assert.ok(!near(canvas, 150, 90, 20));
  await page.mouse.down();
  await page.mouse.move(page.box.left + 220, page.box.top + 140, {steps: 4});
  await page.mouse.move(page.box.left + 150, page.box.top + 90, {steps: 4});
  await frames(page, 4);
  await page.mouse.up();
  await settle(page);
  const grown = await word(page);
  assert.ok(grown.length > 7 + 4 * 5, grown);
  // Only bracketed branches were added: taking them out, innermost first,
  // gives the word back.
  let stripped = grown;
  for (let less; (less = stripped.replace(/\[[-+]*F\]/g, "")) !== stripped;) {
    stripped = less;
  }
  assert.equal(stripped, "F[+FF]F");
  await moveTo(599, 399);
  canvas = await pages.canvasPixels(page);
  assert.ok(near(canvas, 150, 90, 20), "no line grew near the pointer");
  // The grown figure is the command's picture of its word.
  const text = (await panel(page)).text;
  const picture = await pages.imagePixels(page, drawn(text, "--steps", "0").png);
  const same = comparePixels(canvas, picture, [255, 255, 255]);
  assert.ok(same.differ <= kMismatchShare * same.drawn,
            `${same.differ} of ${same.drawn} drawn pixels differ`);

  // The link holds the grown document, and opens as lines.
  const hash = (await panel(page)).hash;
  const linked = await openPage(url + hash, [255, 255, 255]);
  await settle(linked);
  assert.equal(await word(linked), grown);
  const shown = await pages.canvasPixels(linked);
  assert.deepEqual(pixelAt(shown, 0, 0), [255, 255, 255]);
  assert.ok(comparePixels(shown, picture, [255, 255, 255]).differ <=
            kMismatchShare * same.drawn, "the linked figure");
  await closePage(linked);

  // One drag, one change.
  await key(page, "u");
  assert.equal(await word(page), "F[+FF]F");
  await key(page, "U", ["Shift"]);
  assert.equal(await word(page), grown);
  // Back to squares: the seed figure draws in brown again.
  page.on("dialog", (dialog) => dialog.accept());
  await openExample(page, "seed");
  assert.equal(await word(page), kSeed);
  assert.deepEqual(pixelAt(await pages.canvasPixels(page), 0, 0), [102, 51, 0]);
  await closePage(page);
});

// A word that starts with a turn: command 1, not 0, draws the first line,
// and its branch, the whole word, is marked from the first segment on.
// The turtle turns left, "F" goes left to x 280.5, "[+F]" down to y 220.5,
// "F" left to x 260.5.
const kTurnFirst = "turtle: lines\nstep: 20\n\n{F:FF;}+F[+F]F";

function yellowPixels(pixels) {
  let count = 0;
  for (let i = 0; i < pixels.data.length; i += 4) {
    const [r, g, b] = pixels.data.subarray(i, i + 3);
    count += r > 160 && g > 160 && b < 96 ? 1 : 0;
  }
  return count;
}

test("in a lines document the marked colour goes with the selection, even " +
     "of the first line; zoomed, the lines are as wide as the window's " +
     "picture of the same view", async () => {
  const page = await openPage();
  await typeDocument(page, kTurnFirst);
  assert.equal(await word(page), "+F[+F]F");
  const moveTo = async (x, y) => {
    await page.mouse.move(page.box.left + x, page.box.top + y);
    await settle(page);
  };
  const selection = () => page.evaluate(() =>
    window.Module._sprout_selection());
  await moveTo(290, 201);
  assert.equal(await selection(), 1);
  let canvas = await pages.canvasPixels(page);
  assert.deepEqual(pixelAt(canvas, 290, 200), [255, 255, 0]);
  // Off every line the selection holds, and so does its colour.
  await moveTo(450, 350);
  assert.equal(await selection(), 1);
  assert.ok(yellowPixels(await pages.canvasPixels(page)) > 20);
  // A click there, pressed and released within one frame, grows nothing
  // and ends the selection: the figure is as it was, all in black.
  await page.evaluate((x, y) => {
    const canvas = document.getElementById("canvas");
    for (const type of ["mousedown", "mouseup"]) {
      canvas.dispatchEvent(new MouseEvent(type, {
        bubbles: true, cancelable: true, button: 0, clientX: x, clientY: y}));
    }
  }, page.box.left + 450, page.box.top + 350);
  await settle(page);
  assert.equal(await selection(), 0);
  assert.equal(await word(page), "+F[+F]F");
  canvas = await pages.canvasPixels(page);
  assert.equal(yellowPixels(canvas), 0, "the marked colour stayed");
  assert.deepEqual(pixelAt(canvas, 290, 200), [0, 0, 0]);

  // Zoomed in six steps about the window's middle, where the turtle
  // starts: the window's picture of that view is the turtle's with its
  // step and its lines' width (1) as many times longer, from the same
  // start.
  for (let i = 0; i < 6; ++i) {
    await click(page, "#zoom-in");
  }
  const scale = await page.evaluate(() => window.Module._sprout_view_scale());
  assert.equal(scale, 1.25 ** 6);
  canvas = await pages.canvasPixels(page);
  const picture = await pages.imagePixels(page, drawn(
      `turtle: lines\nstep: ${20 * scale}\nwidth: ${scale}\n\n{F:FF;}+F[+F]F`,
      "--steps", "0").png);
  const same = comparePixels(canvas, picture, [255, 255, 255]);
  assert.ok(same.drawn > 600, `${same.drawn} pixels drawn`);
  assert.ok(same.differ <= kMismatchShare * same.drawn,
            `${same.differ} of ${same.drawn} drawn pixels differ`);
  await closePage(page);
});

// An SVG drawn by the page's browser at the size of its viewBox (lsystem's,
// from Cairo, gives its size in points), as imagePixels gives a PNG.
async function svgPixels(page, text) {
  const {width, height, base64} = await page.evaluate(async (svg) => {
    const [w, h] = svg.match(/viewBox="0 0 ([\d.]+) ([\d.]+)"/).slice(1)
        .map(Number);
    const image = new Image();
    image.src = URL.createObjectURL(new Blob([svg], {type: "image/svg+xml"}));
    await image.decode();
    const copy = new OffscreenCanvas(w, h);
    const context = copy.getContext("2d", {willReadFrequently: true});
    context.drawImage(image, 0, 0, w, h);
    URL.revokeObjectURL(image.src);
    const pixels = context.getImageData(0, 0, w, h).data;
    let binary = "";
    for (let i = 0; i < pixels.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    }
    return {width: w, height: h, base64: btoa(binary)};
  }, text);
  return {width, height, data: Buffer.from(base64, "base64")};
}

test("a lines document downloads its lines picture, named after it: the " +
     "PNG is lsystem --png --fit's, the SVG holds lsystem --svg --fit's " +
     "lines", async () => {
  const page = await openPage();
  page.on("dialog", (dialog) => dialog.accept());
  const downloaded = await downloads(page);
  // The picture is drawn, then encoded, before the browser has it.
  const download = async (kind, name) => {
    await click(page, `#${kind}`);
    await page.waitForFunction(() => window.downloaded.length > 0,
                               {timeout: 10000});
    assert.equal((await panel(page)).message, "", name);
    return downloaded(name);
  };
  const white = [255, 255, 255];
  const assertSamePicture = (what, actual, expected) => {
    assert.deepEqual([actual.width, actual.height],
                     [expected.width, expected.height], `${what}: size`);
    const same = comparePixels(actual, expected, white);
    assert.ok(same.drawn > 500, `${what}: ${same.drawn} pixels drawn`);
    assert.ok(same.differ <= kMismatchShare * same.drawn,
              `${what}: ${same.differ} of ${same.drawn} drawn pixels differ`);
  };
  // The book's plant, its branches in the pens of their depths, a tree of
  // modules whose parameters set their lengths and turns, and a dragon of
  // 8,192 lines, stroked a few strokes at a time.
  for (const [name, steps] of [["plant", 4], ["parametric-tree", 7],
                               ["dragon", 13]]) {
    await openExample(page, name);
    for (let i = 0; i < steps; ++i) {
      await click(page, "#sets button");
    }
    const fitted = drawn((await panel(page)).text, "--steps", "0", "--fit");
    const png = await download("png", `${name}.png`);
    assertSamePicture(`${name}.png`, await pages.imagePixels(page, png),
                      await pages.imagePixels(page, fitted.png));
    const svg = (await download("svg", `${name}.svg`)).toString("latin1");
    assert.match(svg, /^<\?xml [^>]*>\n<svg /);
    assertSamePicture(`${name}.svg`, await svgPixels(page, svg),
                      await svgPixels(page, fitted.svg));
  }
  // A file is named after the file.
  await (await page.$("#file")).uploadFile(
      scratchFile("hedge.txt", kSmallLines));
  await settle(page);
  assert.equal(await word(page), "F[+F]F");
  const png = await download("png", "hedge.png");
  const picture = await pages.imagePixels(page, png);
  const expected = await pages.imagePixels(
      page, drawn(kSmallLines, "--steps", "0", "--fit").png);
  assert.deepEqual([picture.width, picture.height],
                   [expected.width, expected.height]);
  // Edited in the text area, it is still the file's document.
  await typeDocument(page, kSmallLines.replace("step: 20", "step: 30"));
  assert.equal((await panel(page)).message, "");
  const wider = await pages.imagePixels(
      page, await download("png", "hedge.png"));
  assert.ok(wider.width > picture.width, `${wider.width} wide`);
  await download("svg", "hedge.svg");
  await closePage(page);
});

// Widths set by !(w) and thinned by ! are lsystem's; the marked branch is
// at least 3 pixels wide on lines of one; a rewrite that leaves any line
// out of view fits the figure, as the window's does.
test("widths set by !(w) and thinned by ! draw as lsystem draws them; the " +
     "marked branch shows on thin lines; a rewrite out of view fits",
     async () => {
  const page = await openPage();
  const downloaded = await downloads(page);
  const texts = [
    "axiom: !(7)F(40)[+(90)!(3)F(20)]-(90)F(30)\n",
    "width: 6\nthinning: 0.5\naxiom: F(40)[+(90)!F(30)]-(90)!F(30)!F(20)\n",
  ];
  for (const text of texts) {
    await typeDocument(page, text);
    assert.equal((await panel(page)).message, "", text);
    await page.mouse.move(page.box.left + 599, page.box.top + 399);
    await settle(page);
    const canvas = await pages.canvasPixels(page);
    const [viewX, viewY] = await view(page);
    const fits = viewX === 0 && viewY === 0;
    const picture = await pages.imagePixels(
        page, drawn(text, "--steps", "0", ...(fits ? [] : ["--fit"])).png);
    const same = comparePixels(canvas, picture, [255, 255, 255]);
    assert.ok(same.drawn > 100, `${text}: ${same.drawn} pixels drawn`);
    assert.ok(same.differ <= kMismatchShare * same.drawn,
              `${text}: ${same.differ} of ${same.drawn} drawn pixels differ`);
    // Its PNG is lsystem --png --fit's, margins for the widest line and all.
    await click(page, "#png");
    await page.waitForFunction(() => window.downloaded.length > 0,
                               {timeout: 10000});
    const png = await pages.imagePixels(page, await downloaded("sprout.png"));
    const fitted = await pages.imagePixels(
        page, drawn(text, "--steps", "0", "--fit").png);
    assert.deepEqual([png.width, png.height], [fitted.width, fitted.height],
                     `${text}: the PNG's size`);
    const download = comparePixels(png, fitted, [255, 255, 255]);
    assert.ok(download.differ <= kMismatchShare * download.drawn,
              `${text}: ${download.differ} of ${download.drawn} PNG pixels ` +
              "differ");
  }

  // F(40) left from (300.5, 160.5), hovered at its middle: marked on rows
  // 159 to 161 of column 280.
  await typeDocument(page, "axiom: F(40)[+(90)F(40)]F(40)\n");
  await page.mouse.move(page.box.left + 280, page.box.top + 160);
  await settle(page);
  assert.equal(await page.evaluate(() => window.Module._sprout_selection()), 3);
  let canvas = await pages.canvasPixels(page);
  let marked = 0;
  for (let y = 150; y < 170; ++y) {
    marked += pixelAt(canvas, 280, y).join() === "255,255,0" ? 1 : 0;
  }
  assert.equal(marked, 3);

  // F doubles upward from (300.5, 200.5): 160 pixels show whole, 320 reach
  // past the top and are fitted, nothing of them in the margins.
  await typeDocument(page, "axiom: F\nF -> FF\n");
  await page.mouse.move(page.box.left + 599, page.box.top + 399);
  await settle(page);
  for (let i = 0; i < 4; ++i) {
    await click(page, "#sets button");
  }
  assert.equal(await word(page), "F".repeat(16));
  assert.deepEqual(await view(page), [0, 0]);
  await click(page, "#sets button");
  assert.equal(await word(page), "F".repeat(32));
  assert.notDeepEqual(await view(page), [0, 0]);
  canvas = await pages.canvasPixels(page);
  let top = pages.kHeight;
  let bottom = -1;
  for (let y = 0; y < pages.kHeight; ++y) {
    for (let x = 0; x < pages.kWidth; ++x) {
      if (pixelAt(canvas, x, y).some((c) => c !== 255)) {
        top = Math.min(top, y);
        bottom = Math.max(bottom, y);
        break;
      }
    }
  }
  assert.ok(top >= 7 && bottom <= pages.kHeight - 8, `rows ${top} to ${bottom}`);
  assert.ok(bottom - top > 300, `rows ${top} to ${bottom}`);
  await closePage(page);
});

test("a text with steps: opens grown, as lsystem draws it with no --steps; " +
     "the text it shows opens to the same word again", async () => {
  const page = await openPage();
  page.on("dialog", (dialog) => dialog.accept());
  for (const [name, steps] of [["stochastic-bush", 4], ["parametric-tree", 8]]) {
    const text = `steps: ${steps}\n` +
        fs.readFileSync(path.join(examples, `${name}.txt`), "latin1");
    const file = scratchFile("steps.txt", text);
    const written = execFileSync(lsystem, ["--text", file],
                                 {encoding: "latin1"});
    assert.match(written, /^steps: 0\n/, name);
    await typeDocument(page, text);
    const shown = await panel(page);
    assert.equal(shown.message, "", name);
    assert.equal(shown.text, written, `${name}: the text lsystem --text writes`);
    const grown = await word(page);
    assert.equal(grown,
                 written.match(/^axiom: (.*)$/m)[1].replace(/\([^)]*\)/g, ""),
                 name);
    const canvas = await pages.canvasPixels(page);
    const [viewX, viewY] = await view(page);
    const fits = viewX === 0 && viewY === 0;
    const picture = await pages.imagePixels(
        page, drawn(text, ...(fits ? [] : ["--fit"])).png);
    const same = comparePixels(canvas, picture, [255, 255, 255]);
    assert.ok(same.drawn > 100, `${name}: ${same.drawn} pixels drawn`);
    assert.ok(same.differ <= kMismatchShare * same.drawn,
              `${name}: ${same.differ} of ${same.drawn} drawn pixels differ`);
    // Its link grows the text again to the same word; the text it shows,
    // opened, is that word, not grown a second time.
    const linked = await openPage(url + shown.hash, [255, 255, 255]);
    await settle(linked);
    assert.equal(await word(linked), grown, `${name} linked`);
    await closePage(linked);
    await typeDocument(page, shown.text);
    assert.equal(await word(page), grown, `${name} opened again`);
  }
  await closePage(page);
});
