// The workbench page's times on documents of 10^4 to 10^6 commands (the
// bush example rewritten 4, 5 and 6 times, whose squares lie mostly beyond
// the canvas, and the seed figure drawn over itself in 20,800 branches, a
// million squares all inside it), in headless Chromium, beside
// the same workbench natively on the same documents (workbench_times on the
// dummy driver), in one run:
//   open    the document opened from its text (parse, budget, walker);
//   first   from before the open until the frame after it has been drawn:
//           what the user waits for (in the page: the panel shown too);
//   frame   natively, the median idle frame; in the page the period
//           between two frames, median of 2 s (a frame that fits in one
//           refresh shows as 16.7 ms);
// and, where rule set 1 rewrites the whole word into one within the page's
// budget, that rewrite and the frame after it.
//
//   node tests/web/workbench_bench.cjs --native BIN --lsystem BIN
//                                      --page-dir DIR [--smoke]
//
// BIN: the native workbench_times and lsystem; DIR the page (build/web).
// --smoke: the smallest document only, a few frames.
"use strict";

const {execFileSync} = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const {launch} = require("./browser.cjs");
const {serve} = require("../../scripts/lib/serve.cjs");

const root = path.resolve(__dirname, "../..");

function parseArgs(argv) {
  const options = {smoke: false};
  for (let i = 0; i < argv.length; ++i) {
    const flag = argv[i];
    const value = () => argv[++i];
    switch (flag) {
      case "--native": options.native = value(); break;
      case "--lsystem": options.lsystem = value(); break;
      case "--page-dir": options.pageDir = value(); break;
      case "--smoke": options.smoke = true; break;
      default:
        console.error(`workbench_bench.cjs: unknown argument ${flag}`);
        process.exit(2);
    }
  }
  if (!options.native || !options.lsystem || !options.pageDir) {
    console.error("usage: node workbench_bench.cjs --native BIN --lsystem BIN " +
                  "--page-dir DIR [--smoke]");
    process.exit(2);
  }
  return options;
}

// The bush after `steps` rewrites, as a document: its blocks, then the word.
function bush(lsystem, steps) {
  const file = path.join(root, "examples/bush.txt");
  const text = fs.readFileSync(file, "latin1");
  const blocks = text.slice(0, text.lastIndexOf("}") + 1);
  const word = execFileSync(lsystem, ["--steps", String(steps), file],
                            {encoding: "latin1", maxBuffer: 1 << 28})
      .replace(/\n$/, "");
  return blocks + word;
}

async function pageTimes(page, text, frames) {
  return page.evaluate(async (docText, count) => {
    const M = window.Module;
    const bytes = new TextEncoder().encode(docText);
    const pointer = M._malloc(bytes.length);
    M.HEAPU8.set(bytes, pointer);
    const nextFrame = () => new Promise((r) => requestAnimationFrame(r));
    await nextFrame();
    const start = performance.now();
    const opened = M._sprout_open(pointer, bytes.length);
    const open = performance.now() - start;
    M._free(pointer);
    if (opened === 0) {
      throw new Error(M.UTF8ToString(M._sprout_message()));
    }
    // The program's frame runs in a frame callback registered before ours:
    // by the second callback after the open, the frame that drew the new
    // document is done.
    await nextFrame();
    await nextFrame();
    const first = performance.now() - start;
    const periods = [];
    let last = performance.now();
    const until = last + (count > 10 ? 2000 : 0);
    while (periods.length < count || performance.now() < until) {
      await nextFrame();
      const now = performance.now();
      periods.push(now - last);
      last = now;
    }
    periods.sort((a, b) => a - b);
    const result = {length: M._sprout_length(), open, first,
                    period: periods[Math.floor((periods.length - 1) / 2)]};
    // Rule set 1 over the whole word, when the page holds what it makes.
    const asked = performance.now();
    if (M._sprout_rewrite(0) !== 0) {
      const done = performance.now();
      await nextFrame();
      await nextFrame();
      result.rewrite = {result: M._sprout_length(), time: done - asked,
                        first: performance.now() - done};
    }
    return result;
  }, text, frames);
}

// "times | commands | open | first | frame" of each document, natively.
function nativeTimes(binary, documents, smoke) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "sprout-bench-"));
  try {
    const files = documents.map((text, i) => {
      const file = path.join(folder, `${i}.txt`);
      fs.writeFileSync(file, text, "latin1");
      return file;
    });
    const output = execFileSync(binary, [...(smoke ? ["smoke"] : []), ...files], {
      encoding: "utf8",
      env: Object.assign({}, process.env,
                         {SDL_VIDEODRIVER: "dummy", SDL_AUDIODRIVER: "dummy"}),
    });
    const times = [];
    for (const line of output.split("\n")) {
      const fields = line.split("|").map((field) => field.trim());
      const numbers = fields.slice(1).map(Number);
      if (fields[0] === "times") {
        const [commands, open, first, frame] = numbers;
        times.push({commands, open, first, frame});
      } else if (fields[0] === "rewrite" && times.length > 0) {
        const [, result, time, first] = numbers;
        times[times.length - 1].rewrite = {result, time, first};
      }
    }
    return times;
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const steps = options.smoke ? [4] : [4, 5, 6];
  const documents = steps.map((n) => bush(options.lsystem, n));
  if (!options.smoke) {
    const seed = "aaa++++aa----aa+++++[----------aa]++++++aaraaa";
    documents.push(`[${seed}]`.repeat(20800));
  }
  const {server, url} = await serve(options.pageDir);
  const {browser, close} = await launch();
  const results = [];
  try {
    const page = await browser.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push(error.message));
    await page.goto(url);
    await page.waitForFunction(() => window.sproutPanel &&
                               window.Module && window.Module._sprout_open,
                               {timeout: 15000});
    for (const text of documents) {
      results.push(await pageTimes(page, text, options.smoke ? 3 : 120));
    }
    await page.close();
    if (problems.length > 0) {
      throw new Error(problems.join("; "));
    }
  } finally {
    await close();
    server.close();
  }
  const native = nativeTimes(options.native, documents, options.smoke);
  console.log("| commands | open, ms: page / native | open to first frame, " +
              "ms: page / native | frame, ms: page period / native | " +
              "page / native frame |");
  console.log("|---|---|---|---|---|");
  let failed = false;
  results.forEach((r, i) => {
    const n = native[i];
    if (!n || n.commands !== r.length) {
      console.error("workbench_bench.cjs: the page and the native workbench " +
                    "opened different words");
      failed = true;
      return;
    }
    const ms = (v) => v.toFixed(v < 10 ? 2 : 1);
    console.log(`| ${r.length} | ${ms(r.open)} / ${ms(n.open)} | ` +
                `${ms(r.first)} / ${ms(n.first)} | ${ms(r.period)} / ` +
                `${ms(n.frame)} | ${(r.period / n.frame).toFixed(1)} |`);
  });
  for (const [i, r] of results.entries()) {
    const n = native[i];
    if (!r.rewrite || !n || !n.rewrite) {
      continue;
    }
    if (r.rewrite.result !== n.rewrite.result) {
      console.error("workbench_bench.cjs: the rewrites made different words");
      failed = true;
      continue;
    }
    const ms = (v) => v.toFixed(v < 10 ? 2 : 1);
    console.log(`rewrite | ${r.length} to ${r.rewrite.result} commands | ` +
                `rewrite, ms: page ${ms(r.rewrite.time)} / native ` +
                `${ms(n.rewrite.time)} | then the first frame, ms: page ` +
                `${ms(r.rewrite.first)} / native ${ms(n.rewrite.first)}`);
  }
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(`workbench_bench.cjs: ${error.stack || error}`);
  process.exit(1);
});
