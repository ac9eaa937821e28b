// A lines document's frame times in headless Chromium (the page's painter,
// on the browser's canvas) and natively on the dummy video driver (the
// window's, Cairo), in one run: line_times (app/bench/LineTimes.cpp) built
// both ways, on dragon curves of 2^17 and 2^20 lines.
//
//   node tests/web/lines_bench.cjs --native BIN --bench-dir DIR [--smoke]
//
// BIN is the native line_times, DIR the browser build's bench folder.
// --smoke: a few frames of 2^10 and 2^13 lines, to show that it runs.
// Prints a table and "ratio | what | value | target | verdict" lines;
// exits 1 when a run fails or the builds drew different words, not when a
// target is missed.
"use strict";

const {launch} = require("./browser.cjs");
const {serve} = require("../../scripts/lib/serve.cjs");
const {parseLines, runNative, runPage} = require("./bench.cjs");

function parseArgs(argv) {
  const options = {smoke: false};
  for (let i = 0; i < argv.length; ++i) {
    switch (argv[i]) {
      case "--native": options.native = argv[++i]; break;
      case "--bench-dir": options.benchDir = argv[++i]; break;
      case "--smoke": options.smoke = true; break;
      default:
        console.error(`lines_bench.cjs: unknown argument ${argv[i]}`);
        process.exit(2);
    }
  }
  if (!options.native || !options.benchDir) {
    console.error("usage: node lines_bench.cjs --native BIN --bench-dir DIR " +
                  "[--smoke]");
    process.exit(2);
  }
  return options;
}

function verdict(what, shown, target, met) {
  console.log(`ratio | ${what} | ${shown} | ${target} | ${met ? "ok" : "MISSED"}`);
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const args = options.smoke ? ["smoke"] : [];
  const native = runNative(options.native, args);
  const {server, url} = await serve(options.benchDir);
  const {browser, close} = await launch();
  let web;
  try {
    web = parseLines((await runPage(browser, url, args, "pixels", false,
                                    "line_times")).lines);
  } finally {
    await close();
    server.close();
  }

  let failed = false;
  const what = ["stroke", "idle", "hover"];
  console.log("| lines | " + what.map((w) => `page ${w}, ms | page ${w} ` +
              `period, ms | window ${w}, ms | page / window`).join(" | ") + " |");
  console.log("|---|" + what.map(() => "---|---|---|---|").join(""));
  const rows = [];
  for (const [steps, figure] of native.figures) {
    const other = web.figures.get(steps);
    if (!other || other.hash !== figure.hash) {
      console.error(`lines_bench.cjs: the words of ${steps} steps differ`);
      failed = true;
      continue;
    }
    const lines = 2 ** steps;
    const get = (set, name) => set.times.get(`${lines} ${name}`);
    const cells = what.map((w) => {
      const page = get(web, w);
      const period = get(web, `${w} period`);
      const window = get(native, w);
      return `${page.median.toFixed(3)} | ${period.median.toFixed(3)} | ` +
          `${window.median.toFixed(3)} | ` +
          `${(page.median / window.median).toFixed(2)}`;
    });
    console.log(`| ${lines} | ${cells.join(" | ")} |`);
    rows.push({steps, lines, get: (set, name) => get(set, name).median});
  }
  const [small, large] = rows;
  if (small) {
    const page = small.get(web, "stroke");
    verdict(`page frame stroking a ${small.lines}-line figure, ms`,
            page.toFixed(2), "< 16.7", page < 16.7);
    const ratio = page / small.get(native, "stroke");
    verdict(`page / window frame stroking ${small.lines} lines`,
            ratio.toFixed(2), "<= 2", ratio <= 2);
  }
  if (large) {
    const page = large.get(web, "hover");
    verdict(`page frame hovering a ${large.lines}-line figure, ms`,
            page.toFixed(2), "< 16.7", page < 16.7);
  }
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(`lines_bench.cjs: ${error.stack || error}`);
  process.exit(1);
});
