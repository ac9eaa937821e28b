// Frame times of the same figures in headless Chromium and natively on the
// dummy video driver, in one run, and the page's transfer size.
//
//   node tests/web/bench.cjs --native BIN --bench-dir DIR --page-dir DIR
//                            [--smoke] [--profile SIZE]
//
// BIN is the native frame_times, DIR the browser build's bench folder (the
// page of frame_times) and the page's folder (build/web). The page runs
// twice: drawing as the page does (fills into the screen's pixels, one image
// a frame: app/web/PixelScreen.cpp) and with one canvas call a square
// (app/web/sdl_fill.js, the page's drawing before). --smoke takes a few
// frames of the smallest figures only, drawing as the page does, to show
// that everything still runs. --profile SIZE loads the page once more with
// only that figure and a CPU profile running, and lists where the browser's
// main thread spends its time. Prints a table and
// "ratio | what | value | target | verdict" lines like the benchmark
// programs; exits 1 when a run fails or the builds drew different figures,
// not when a target is missed.
"use strict";

const {execFileSync} = require("child_process");
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const {launch} = require("./browser.cjs");
const {serve} = require("../../scripts/lib/serve.cjs");

function usage(message) {
  console.error(`bench.cjs: ${message}`);
  console.error("usage: node bench.cjs --native BIN --bench-dir DIR " +
                "--page-dir DIR [--smoke] [--profile SIZE]");
  process.exit(2);
}

function parseArgs(argv) {
  const options = {smoke: false, profile: null};
  for (let i = 0; i < argv.length; ++i) {
    const flag = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) {
        usage(`${flag} needs a value`);
      }
      return argv[++i];
    };
    switch (flag) {
      case "--native": options.native = value(); break;
      case "--bench-dir": options.benchDir = value(); break;
      case "--page-dir": options.pageDir = value(); break;
      case "--smoke": options.smoke = true; break;
      case "--profile": options.profile = Number(value()); break;
      default: usage(`unknown argument ${flag}`);
    }
  }
  if (!options.native || !options.benchDir || !options.pageDir) {
    usage("--native, --bench-dir and --page-dir are needed");
  }
  return options;
}

// "figure | size | commands | hash" and
// "times | commands | what | median | low | high | frames" lines.
function parseLines(lines) {
  const figures = new Map();
  const times = new Map();
  for (const line of lines) {
    const fields = line.split("|").map((field) => field.trim());
    if (fields[0] === "figure") {
      figures.set(Number(fields[1]), {commands: Number(fields[2]),
                                      hash: fields[3]});
    } else if (fields[0] === "times") {
      times.set(`${fields[1]} ${fields[2]}`, {
        median: Number(fields[3]), low: Number(fields[4]),
        high: Number(fields[5]), frames: Number(fields[6]),
      });
    }
  }
  return {figures, times};
}

// The native frame-time program's lines, run on SDL's dummy video driver.
function runNative(program, args) {
  return parseLines(execFileSync(program, args, {
    encoding: "utf8",
    env: Object.assign({}, process.env,
                       {SDL_VIDEODRIVER: "dummy", SDL_AUDIODRIVER: "dummy"}),
  }).split("\n"));
}

// `program`: the bench page's program, when not frame_times.
async function runPage(browser, url, args, draw, profile, program = null) {
  const page = await browser.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") {
      problems.push(message.text());
    }
  });
  let session = null;
  if (profile) {
    session = await page.createCDPSession();
    await session.send("Profiler.enable");
    await session.send("Profiler.setSamplingInterval", {interval: 200});
    await session.send("Profiler.start");
  }
  const query = new URLSearchParams({args: args.join(" "), draw});
  if (program) {
    query.set("program", program);
  }
  await page.goto(`${url}?${query}`);
  await page.waitForFunction(() => window.benchStatus !== undefined,
                             {timeout: 600000, polling: 200});
  const status = await page.evaluate(() => window.benchStatus);
  const lines = await page.evaluate(() => window.benchLines);
  // The last frame on the canvas, as a digest of its pixels: both ways of
  // drawing must leave the same one.
  const drawn = await page.evaluate(() => {
    const canvas = document.getElementById("canvas");
    const copy = new OffscreenCanvas(canvas.width, canvas.height);
    const context = copy.getContext("2d");
    context.drawImage(canvas, 0, 0);
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let hash = 2166136261;
    let squares = 0;
    for (let i = 0; i < data.length; i += 4) {
      hash = Math.imul(hash ^ (data[i] | data[i + 1] << 8 | data[i + 2] << 16),
                       16777619) >>> 0;
      squares += data[i] === 0 && data[i + 1] === 0 && data[i + 2] === 0;
    }
    return {hash, squares};
  });
  let cpu = null;
  if (session) {
    cpu = (await session.send("Profiler.stop")).profile;
  }
  await page.close();
  if (status !== 0 || problems.length > 0) {
    throw new Error(`the bench page failed (status ${status}): ` +
                    problems.join("; "));
  }
  return {lines, cpu, drawn};
}

// Self time by function over the profile, largest first.
function selfTimes(cpu) {
  const byId = new Map(cpu.nodes.map((node) => [node.id, node]));
  const totals = new Map();
  let all = 0;
  for (let i = 0; i < cpu.samples.length; ++i) {
    const node = byId.get(cpu.samples[i]);
    const delta = cpu.timeDeltas[i] || 0;
    const frame = node.callFrame;
    const name = frame.functionName || `(anonymous ${frame.url.split("/").pop()})`;
    totals.set(name, (totals.get(name) || 0) + delta);
    all += delta;
  }
  return [...totals.entries()].sort((a, b) => b[1] - a[1])
      .map(([name, micros]) => ({name, share: micros / all}));
}

function gzipped(file) {
  return zlib.gzipSync(fs.readFileSync(file), {level: 9}).length;
}

function verdict(what, value, shown, target, met) {
  console.log(`ratio | ${what} | ${shown} | ${target} | ${met ? "ok" : "MISSED"}`);
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const args = options.smoke ? ["smoke", "1000", "10000"] : [];

  const native = runNative(options.native, args);

  const {server, url} = await serve(options.benchDir);
  const {browser, close} = await launch();
  let web;
  let canvas = null;
  let profile = null;
  let drawn;
  try {
    const pixels = await runPage(browser, url, args, "pixels", false);
    // The canvas calls' fills (app/web/sdl_fill.js) run in the smoke run
    // too: their last frame must be the pixels' one.
    const calls = await runPage(browser, url, args, "canvas", false);
    web = parseLines(pixels.lines);
    canvas = parseLines(calls.lines);
    drawn = {pixels: pixels.drawn, calls: calls.drawn};
    if (options.profile) {
      profile = (await runPage(browser, url, [String(options.profile)],
                               "pixels", true)).cpu;
    }
  } finally {
    await close();
    server.close();
  }

  let failed = false;
  if (drawn.pixels.squares === 0 ||
      drawn.pixels.hash !== drawn.calls.hash) {
    console.error("bench.cjs: the last frames differ between the pixels and " +
                  `the canvas calls (${JSON.stringify(drawn)})`);
    failed = true;
  }
  console.log("| commands | web frame, ms | web period, ms | web fills, ms | " +
              "native frame, ms | native fills, ms | web / native frame | " +
              "canvas calls: web frame, ms | canvas calls: web period, ms | " +
              "canvas calls: web / native frame |");
  console.log("|---|---|---|---|---|---|---|---|---|---|");
  // Per number of commands: web frame, web period and native frame medians.
  const rows = new Map();
  for (const [size, figure] of native.figures) {
    const others = [web, canvas].filter(Boolean).map((set) => set.figures.get(size));
    if (others.some((other) => !other || other.hash !== figure.hash)) {
      console.error(`bench.cjs: the figures of ${size} commands differ ` +
                    `between the builds`);
      failed = true;
      continue;
    }
    const n = figure.commands;
    const get = (set, what) => set ? set.times.get(`${n} ${what}`) : null;
    const ms = (t) => t ? t.median.toFixed(3) : "-";
    const nativeFrame = get(native, "frame");
    const ratio = (t) => t ? (t.median / nativeFrame.median).toFixed(2) : "-";
    const webFrame = get(web, "frame");
    const webPeriod = get(web, "period");
    const canvasFrame = get(canvas, "frame");
    console.log(`| ${n} | ${ms(webFrame)} | ${ms(webPeriod)} | ` +
                `${ms(get(web, "fills"))} | ${ms(nativeFrame)} | ` +
                `${ms(get(native, "fills"))} | ${ratio(webFrame)} | ` +
                `${ms(canvasFrame)} | ${ms(get(canvas, "period"))} | ` +
                `${ratio(canvasFrame)} |`);
    rows.set(size, {n, webFrame, webPeriod, nativeFrame});
  }

  // At display rate the period is one refresh, 16.7 ms give or take the
  // clock's jitter; a frame that does not fit makes it two.
  const displayRate = {shown: "< 17.5 (display rate, 60 Hz)", limit: 17.5};
  const periods = new Map([
    [10000, displayRate], [100000, displayRate],
    [1000000, {shown: "< 34 (30 frames a second)", limit: 34}]]);
  for (const [size, {n, webFrame, webPeriod, nativeFrame}] of rows) {
    if (size === 10000) {
      verdict(`web frame of the ${n}-command figure, ms`,
              webFrame.median, webFrame.median.toFixed(2), "< 16.7",
              webFrame.median < 16.7);
    }
    if (periods.has(size)) {
      const {shown, limit} = periods.get(size);
      verdict(`web period of the ${n}-command figure, ms`, webPeriod.median,
              webPeriod.median.toFixed(2), shown, webPeriod.median < limit);
    }
    if (size >= 10000) {
      const ratio = webFrame.median / nativeFrame.median;
      verdict(`web / native frame, ${n} commands`, ratio, ratio.toFixed(2),
              "<= 2", ratio <= 2);
    }
  }
  if (rows.has(10000) && rows.has(1000000)) {
    const low = rows.get(10000);
    const high = rows.get(1000000);
    const slope = Math.log(high.webFrame.median / low.webFrame.median) /
                  Math.log(high.n / low.n);
    verdict(`web frame's growth, log-log slope from ${low.n} to ${high.n} ` +
            `commands`, slope, slope.toFixed(2), "<= 1.1", slope <= 1.1);
  }

  // The page is every file the browser build put in its folder.
  let total = 0;
  for (const name of fs.readdirSync(options.pageDir).sort()) {
    const bytes = gzipped(path.join(options.pageDir, name));
    total += bytes;
    console.log(`page | ${name} | ${bytes} bytes gzipped`);
  }
  // The page's budget is a size, not a time: past it the run fails, in the
  // smoke run too, so that no change lets the page grow past it unseen.
  const budget = 150 * 1024;
  verdict("page transfer, every file gzipped, KB", total / 1024,
          (total / 1024).toFixed(1), `< ${budget / 1024}`, total < budget);
  if (total >= budget) {
    console.error(`bench.cjs: the page is ${(total / 1024).toFixed(1)} KB ` +
                  `gzipped, past its budget of ${budget / 1024} KB`);
    failed = true;
  }

  if (profile) {
    console.log(`\nWhere the browser's main thread spends the frames of ` +
                `the ${options.profile}-command figure (self time):`);
    for (const {name, share} of selfTimes(profile).slice(0, 12)) {
      console.log(`  ${(100 * share).toFixed(1).padStart(5)} %  ${name}`);
    }
  }
  process.exit(failed ? 1 : 0);
}

module.exports = {parseLines, runNative, runPage};

if (require.main === module) {
  main().catch((error) => {
    console.error(`bench.cjs: ${error.stack || error}`);
    process.exit(1);
  });
}
