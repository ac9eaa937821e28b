// The workbench's panel: the document's text, the examples, one button per
// rule set, prune, undo and redo, the word's length, downloads, and the
// document kept in the address. Every change to the document is made by
// the program itself, through the functions app/web/PageExports.cpp
// exports; the panel only shows what they report, and turns the link's
// text into bytes and back (the browser's deflate and base64url).
"use strict";

(function () {
  // The word is shown while it has at most this many commands.
  const kShownWord = 2000;
  // The text is editable up to this many bytes: past it, laying the text
  // area out alone would hold the page up for tenths of a second.
  const kEditableText = 100000;
  // The longest fragment the address holds. Browsers take addresses of a
  // few megabytes; past this the panel says so and the address keeps no
  // document.
  const kLinkLimit = 1 << 20;
  // The most bytes a link may unpack to: a document can hold no more (the
  // program refuses longer ones anyway), and a link crafted to unpack to
  // gigabytes stops here.
  const kUnpackLimit = 64 << 20;
  // Work that lasts longer than this shows that it is under way.
  const kProgressAfter = 500;
  const kLinkPrefix = "#doc=";

  let M = null;          // the program's Module, while it runs
  let ended = false;     // the program has ended: the panel stops watching
  let revision = -1;     // of the document the panel last showed
  let said = 0;          // the program's notes the panel has shown
  let saves = 0;         // the program's save requests the panel has met
  let textEdited = false;
  let linkTimer = 0;
  let busy = 0;
  // What the downloads are called: the name of the example or the file
  // the document was opened from (edited in the text area or not), else
  // "sprout".
  let name = "sprout";
  // The example the document is, or "": what the Open list shows.
  let example = "";
  // Where the view stood when the panel last looked: a key that moves it
  // is an action that succeeded.
  let viewAt = "";

  const $ = (id) => document.getElementById(id);

  function say(text, problem) {
    const line = $("message");
    line.textContent = text;
    line.className = problem ? "problem" : "";
  }

  // --- the program's exported functions -------------------------------

  function withBytes(bytes, call) {
    const pointer = M._malloc(Math.max(1, bytes.length));
    try {
      M.HEAPU8.set(bytes, pointer);
      return call(pointer, bytes.length);
    } finally {
      M._free(pointer);
    }
  }

  function bytesAt(pointer, length) {
    return M.HEAPU8.slice(pointer, pointer + length);
  }

  const program = {
    openSeed: () => M._sprout_open_seed() !== 0,
    open: (bytes) => withBytes(bytes, (p, n) => M._sprout_open(p, n)) !== 0,
    openLink: (bytes) =>
      withBytes(bytes, (p, n) => M._sprout_open_link(p, n)) !== 0,
    message: () => M.UTF8ToString(M._sprout_message()),
    text: () => bytesAt(M._sprout_text(), M._sprout_text_length()),
    linkBytes: () => bytesAt(M._sprout_link(), M._sprout_link_length()),
    length: () => M._sprout_length(),
    word: () => M.UTF8ToString(M._sprout_word()),
    ruleSets: () => M._sprout_rule_sets(),
    revision: () => M._sprout_revision(),
    saveRequests: () => M._sprout_save_requests(),
    saved: () => M._sprout_saved(),
    // Cmd as Ctrl: Cmd+Z undoes on a Mac.
    key: (event) => M._sprout_key(M.sdlKeyOf(event),
                                  event.ctrlKey || event.metaKey,
                                  event.shiftKey, event.altKey, false) !== 0,
    modified: () => M._sprout_modified() !== 0,
    view: () => `${M._sprout_view_x()},${M._sprout_view_y()}`,
    said: () => M._sprout_said(),
    canUndo: () => M._sprout_can_undo() !== 0,
    canRedo: () => M._sprout_can_redo() !== 0,
    rewrite: (set) => M._sprout_rewrite(set) !== 0,
    prune: () => M._sprout_prune() !== 0,
    undo: () => M._sprout_undo() !== 0,
    redo: () => M._sprout_redo() !== 0,
    fit: () => M._sprout_fit(),
    zoom: (steps) => M._sprout_zoom(steps),
  };

  // --- text, bytes and the link ------------------------------------------

  // A document is bytes. The text area shows them as UTF-8 when they are
  // (ASCII is), else one character a byte; what is typed there goes back
  // the same way (a character past 255 then cannot be a byte, and the text
  // is refused). The text area keeps line breaks as LF alone, whatever the
  // text held: a text that breaks its lines with CR LF gets them back, and
  // one not edited since it was shown goes back as the very bytes it came
  // from.
  const utf8 = new TextDecoder("utf-8", {fatal: true});
  let textIsUtf8 = true;
  let shownBytes = new Uint8Array(0);
  let shownValue = "";
  let breaksWithCrlf = false;

  function binaryString(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return text;
  }

  function textOf(bytes) {
    try {
      textIsUtf8 = true;
      return utf8.decode(bytes);
    } catch (error) {
      textIsUtf8 = false;
      return binaryString(bytes);
    }
  }

  function bytesOf(value) {
    if (value === shownValue) {
      return shownBytes;
    }
    const text = breaksWithCrlf ? value.replace(/\r?\n/g, "\r\n") : value;
    if (textIsUtf8) {
      return new TextEncoder().encode(text);
    }
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) {
      const code = text.charCodeAt(i);
      if (code > 255) {
        return null;
      }
      bytes[i] = code;
    }
    return bytes;
  }

  async function pipe(bytes, stream, limit) {
    const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
    const parts = [];
    let total = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) {
        break;
      }
      total += value.length;
      if (total > limit) {
        await reader.cancel();
        throw new RangeError(`it unpacks to more than ${limit} bytes`);
      }
      parts.push(value);
    }
    return new Uint8Array(await new Blob(parts).arrayBuffer());
  }

  function toBase64url(bytes) {
    return btoa(binaryString(bytes)).replace(/\+/g, "-").replace(/\//g, "_")
        .replace(/=+$/, "");
  }

  function fromBase64url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) {
      throw new SyntaxError("it is not base64url");
    }
    const binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) {
      bytes[i] = binary.charCodeAt(i);
    }
    return bytes;
  }

  async function encodeLink(bytes) {
    const packed = await pipe(bytes, new CompressionStream("deflate-raw"),
                              Infinity);
    return kLinkPrefix + toBase64url(packed);
  }

  async function decodeLink(hash) {
    const packed = fromBase64url(hash.slice(kLinkPrefix.length));
    try {
      return await pipe(packed, new DecompressionStream("deflate-raw"),
                        kUnpackLimit);
    } catch (error) {
      throw error instanceof RangeError ? error
          : new SyntaxError("it is not deflate data");
    }
  }

  // The address follows the document, a moment after each change, without
  // adding to the browser's history.
  function scheduleLink() {
    clearTimeout(linkTimer);
    linkTimer = setTimeout(writeLink, 150);
  }

  async function writeLink() {
    const shown = revision;
    if (shown === heldAddress) {
      linked = shown;  // a link that failed stays to be seen and copied
      return;
    }
    const hash = await encodeLink(program.linkBytes());
    if (shown !== revision) {
      return;  // changed again meanwhile: that change writes its own
    }
    linked = shown;
    const state = $("link");
    if (hash.length - 1 > kLinkLimit) {
      history.replaceState(null, "", location.pathname + location.search);
      state.textContent = `Too long for a link (${hash.length - 1} ` +
          `characters, at most ${kLinkLimit}): download the document to ` +
          "keep it.";
    } else {
      history.replaceState(null, "", hash);
      state.textContent = "The address holds this document: bookmark it " +
          "or share it.";
    }
    lastHash = location.hash;
  }
  let lastHash = "";
  let linked = -1;  // the revision the address holds
  // The revision shown when a link could not be opened: the address keeps
  // that link until the document changes.
  let heldAddress = null;

  // --- work that may last ----------------------------------------------

  // Runs `work` (a promise maker) with the panel's buttons off; past half a
  // second the message line says what is under way.
  async function lasting(what, work) {
    ++busy;
    setEnabled();
    const shown = setTimeout(() => say(`${what}\u2026`), kProgressAfter);
    try {
      return await work();
    } finally {
      clearTimeout(shown);
      --busy;
      setEnabled();
    }
  }

  // --- showing the document ------------------------------------------

  function setEnabled() {
    const ready = M !== null && busy === 0;
    for (const button of document.querySelectorAll("#panel button")) {
      button.disabled = !ready;
    }
    if (!ready) {
      return;
    }
    $("undo").disabled = !program.canUndo();
    $("redo").disabled = !program.canRedo();
    // A text too long to show cannot be opened from the text area.
    $("apply").disabled = $("text").readOnly;
  }

  function showSets(count) {
    const sets = $("sets");
    if (sets.childElementCount === count) {
      return;
    }
    sets.textContent = "";
    for (let i = 0; i < count; ++i) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = `Rewrite ${i + 1}`;
      button.title = `Rewrite the selected branch (or the whole word) with ` +
          `rule set ${i + 1} (key ${i + 1} on the figure)`;
      button.dataset.set = String(i);
      button.addEventListener("click", () => act(() => program.rewrite(i)));
      sets.appendChild(button);
    }
  }

  // The text follows the document, unless it holds edits not yet opened:
  // those stay, and "Open" makes them the document.
  function show() {
    revision = program.revision();
    const bytes = program.text();
    const area = $("text");
    if (bytes.length > kEditableText) {
      textEdited = false;
      area.value = "";
      area.readOnly = true;
      area.placeholder = `The document has ${bytes.length} bytes, too ` +
          `many to edit here (at most ${kEditableText}): download it to ` +
          "edit it, or open another.";
    } else {
      area.readOnly = false;
      area.placeholder = "";
      if (!textEdited) {
        const text = textOf(bytes);
        area.value = text;
        shownBytes = bytes;
        shownValue = area.value;
        breaksWithCrlf = text.includes("\r\n");
      }
    }
    $("edited").textContent = textEdited ? "edited: Open makes it the document" : "";
    const length = program.length();
    $("length").textContent = `${length} command${length === 1 ? "" : "s"}`;
    $("word").textContent = length <= kShownWord ? program.word() : "";
    showSets(program.ruleSets());
    setEnabled();
    scheduleLink();
  }

  // Shows the document whenever it changed, whoever changed it: the keys
  // on the canvas change it from inside the program.
  // Its notes (a key without meaning, a refusal) go to the message line.
  // A message stays until the next action that succeeds: a change, the
  // view moved, a save.
  function watch() {
    if (M !== null && busy === 0) {
      const noted = program.said() !== said;
      const acted = program.revision() !== revision ||
          program.view() !== viewAt || program.saveRequests() !== saves;
      if (noted) {
        said = program.said();
        say(program.message(), true);
      } else if (acted) {
        say("");
      }
      viewAt = program.view();
      if (program.revision() !== revision) {
        show();
      }
      if (program.saveRequests() !== saves) {
        saves = program.saveRequests();
        save();
      }
    }
    if (!ended) {
      requestAnimationFrame(watch);
    }
  }

  // A change from the panel: the program either makes it or says why not.
  function act(change) {
    if (M === null || busy !== 0) {
      return;
    }
    if (change()) {
      say("");
    } else {
      say(program.message(), true);
    }
    said = program.said();
    show();
  }

  // The program opened a document (`example`, when it is one): the panel
  // shows it.
  function opened(which) {
    textEdited = false;
    example = which;
    name = which || "sprout";
    $("examples").value = which;
    say("");
    show();
    viewAt = program.view();
  }

  // Opening another document over changes not yet downloaded asks first:
  // the document, its history and its link would go.
  function mayReplace(what) {
    return !program.modified() || window.confirm(
        "The document has changes that are not downloaded: opening " +
        `${what} puts it, and its undo history, away for good. Open it?`);
  }

  function openText(bytes, from, which = "") {
    if (bytes === null) {
      say(`Cannot open ${from}: it holds a character that is not one byte.`,
          true);
      return false;
    }
    if (!program.open(bytes)) {
      said = program.said();
      say(`Cannot open ${from}: ${program.message()}.`, true);
      return false;
    }
    opened(which);
    return true;
  }

  async function openLink(hash) {
    heldAddress = revision;
    let bytes;
    try {
      bytes = await lasting("Opening the link", () => decodeLink(hash));
    } catch (error) {
      say(`Cannot open the link: ${error.message}. The document stays as ` +
          "it was.", true);
      return;
    }
    if (!program.openLink(bytes)) {
      said = program.said();
      say(`Cannot open the link: ${program.message()}. The document stays ` +
          "as it was.", true);
      return;
    }
    heldAddress = null;
    opened("");
  }

  // --- downloads -------------------------------------------------------

  // The document as a file: "s" on the canvas does the same. Once the
  // browser has the bytes, the document is saved as they stand.
  function save() {
    download(new Blob([program.text()], {type: "text/plain"}), `${name}.txt`);
    program.saved();
  }

  function download(blob, fileName) {
    const a = document.createElement("a");
    a.href = URL.createObjectURL(blob);
    a.download = fileName;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }

  // The picture `lsystem --png --fit` draws, as an image: the program
  // draws it into its one-bit canvas, the panel spreads it into pixels of
  // the palette's two colours, as the program gives them, and the browser
  // encodes them. A lines document's picture the program strokes on a
  // canvas of its own, as it strokes the page's.
  function pictureCanvas() {
    const info = M._sprout_png();
    if (info === 0) {
      throw new Error(program.message());
    }
    const words = M.HEAPU32.subarray(info >> 2, (info >> 2) + 6);
    const [width, height, stride, bits, brown, black] = words;
    if (bits === 0) {
      const lines = M.sproutLinePicture;
      M.sproutLinePicture = null;
      M._sprout_picture_done();
      return lines;
    }
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d");
    const image = context.createImageData(width, height);
    // RGBA in memory order, on a little-endian machine as every browser's.
    const pixels = new Uint32Array(image.data.buffer);
    const heap = M.HEAPU8;
    for (let y = 0; y < height; ++y) {
      const row = bits + y * stride;
      const out = y * width;
      for (let x = 0; x < width; ++x) {
        pixels[out + x] = (heap[row + (x >> 3)] >> (7 - (x & 7))) & 1
            ? black : brown;
      }
    }
    M._sprout_picture_done();
    context.putImageData(image, 0, 0);
    return canvas;
  }

  function pngBlob() {
    const canvas = pictureCanvas();
    if (canvas.convertToBlob) {
      return canvas.convertToBlob({type: "image/png"});
    }
    return new Promise((resolve, reject) => canvas.toBlob((blob) => {
      if (blob) {
        resolve(blob);
      } else {
        reject(new Error("the browser could not encode the picture"));
      }
    }, "image/png"));
  }

  function svgBlob() {
    const text = M._sprout_svg();
    if (text === 0) {
      throw new Error(program.message());
    }
    const blob = new Blob([bytesAt(text, M._sprout_svg_length())],
                          {type: "image/svg+xml"});
    M._sprout_picture_done();
    return blob;
  }

  async function downloadPicture(kind) {
    try {
      const blob = await lasting(`Drawing the ${kind.toUpperCase()}`,
                                 kind === "png" ? pngBlob : async () => svgBlob());
      download(blob, `${name}.${kind}`);
      say("");
    } catch (error) {
      said = program.said();
      say(`Cannot draw the picture: ${error.message}.`, true);
    }
  }

  // What the tests read: the same pictures the downloads hold.
  window.sproutPictures = {png: pngBlob, svg: svgBlob};

  // --- wiring -----------------------------------------------------------

  function wire() {
    const examples = $("examples");
    for (const {name} of window.sproutExamples || []) {
      const option = document.createElement("option");
      option.value = name;
      option.textContent = name;
      examples.appendChild(option);
    }
    examples.addEventListener("change", () => {
      const chosen = (window.sproutExamples || [])
          .find((e) => e.name === examples.value);
      if (!mayReplace(chosen ? `the example ${chosen.name}`
                             : "the seed figure")) {
        examples.value = example;
        return;
      }
      if (chosen) {
        openText(new TextEncoder().encode(chosen.text),
                 `the example ${chosen.name}`, chosen.name);
      } else if (program.openSeed()) {
        opened("");
      }
    });
    $("file").addEventListener("change", async () => {
      const file = $("file").files[0];
      $("file").value = "";
      if (!file) {
        return;
      }
      if (file.size > kUnpackLimit) {
        say(`Cannot open the file ${file.name}: it has ${file.size} bytes, ` +
            `more than ${kUnpackLimit}.`, true);
        return;
      }
      if (!mayReplace(`the file ${file.name}`)) {
        return;
      }
      const bytes = await lasting(`Reading ${file.name}`,
          async () => new Uint8Array(await file.arrayBuffer()));
      if (openText(bytes, `the file ${file.name}`)) {
        name = file.name.replace(/\.txt$/, "") || "sprout";
      }
    });
    $("text").addEventListener("input", () => {
      textEdited = true;
      $("edited").textContent = "edited: Open makes it the document";
    });
    $("apply").addEventListener("click", () => {
      if (mayReplace("the text")) {
        // The text as edited is still the document it was shown for: its
        // downloads keep that one's name.
        const was = name;
        if (openText(bytesOf($("text").value), "the text")) {
          name = was;
        }
      }
    });
    $("prune").addEventListener("click", () => act(program.prune));
    $("undo").addEventListener("click", () => act(program.undo));
    $("redo").addEventListener("click", () => act(program.redo));
    // They change what is shown only: nothing to say, nothing to record.
    const onView = (move) => () => {
      if (M !== null && busy === 0) {
        move();
      }
    };
    $("fit").addEventListener("click", onView(() => program.fit()));
    $("zoom-in").addEventListener("click", onView(() => program.zoom(1)));
    $("zoom-out").addEventListener("click", onView(() => program.zoom(-1)));
    $("save").addEventListener("click", save);
    $("png").addEventListener("click", () => downloadPicture("png"));
    $("svg").addEventListener("click", () => downloadPicture("svg"));

    const panel = $("panel");
    // Keys typed in the panel are the panel's: the program listens on the
    // canvas alone. Held with Ctrl (or Cmd), on the panel's buttons or the
    // page around them, the program's key map has them first, and keeps
    // those it makes an undo or a redo (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y), as on
    // the canvas; in the text they edit the text.
    window.addEventListener("keydown", (event) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey ||
          event.target === $("text") || M === null || busy !== 0) {
        return;
      }
      if (!panel.contains(event.target) && event.target !== document.body) {
        return;
      }
      if (program.key(event)) {
        event.preventDefault();
      }
    });

    window.addEventListener("hashchange", () => {
      if (location.hash !== lastHash && location.hash.startsWith(kLinkPrefix)) {
        lastHash = location.hash;
        openLink(location.hash);
      }
    });
  }

  // Called by the page once the program runs and has opened the seed.
  window.sproutPanel = {
    // Called by the page once the program has ended: nothing is left to
    // call, the buttons go off and the panel stops watching.
    stop: function () {
      ended = true;
      M = null;
      setEnabled();
    },
    // Whether the panel and the address show the document as it stands.
    settled: () => M !== null && busy === 0 && revision === program.revision() &&
        linked === revision,
    start: function (module) {
      M = module;
      const hash = location.hash;
      lastHash = hash;
      show();
      viewAt = program.view();
      if (hash.startsWith(kLinkPrefix)) {
        openLink(hash);
      } else if (hash.length > 1) {
        heldAddress = revision;
        say("Cannot open the link: it holds no document (it should start " +
            `with ${kLinkPrefix}). The page shows the seed figure.`, true);
      }
      requestAnimationFrame(watch);
    },
  };

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", wire);
  } else {
    wire();
  }
  setEnabled();
})();
