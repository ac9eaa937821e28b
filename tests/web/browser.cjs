// Starts Debian's Chromium, headless, for the page's tests and benchmark,
// through puppeteer-core (which never downloads a browser of its own).
//
// The browser is the one named by SPROUT_CHROMIUM, else chromium (or
// chromium-browser) on PATH. The flags keep it from reaching for a network
// this machine may not have (component updates, sync, QUIC probes), which
// otherwise stalls or floods the log; each run gets a fresh profile, removed
// at the end. The sandbox needs an unprivileged user: as root it is off.
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
// Where the web stage installs it (build/npm), else wherever node finds it.
const puppeteer = require(require.resolve("puppeteer-core", {
  paths: [path.resolve(__dirname, "../../build/npm/node_modules"),
          ...module.paths],
}));

function findChromium() {
  const named = process.env.SPROUT_CHROMIUM;
  if (named) {
    return named;
  }
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const file = path.join(dir || ".", name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch (error) {
        // not here
      }
    }
  }
  throw new Error("no chromium on PATH (install Debian's chromium, or set " +
                  "SPROUT_CHROMIUM to a Chromium executable)");
}

// Resolves to {browser, close}; close() ends the browser and removes its
// profile.
async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "sprout-chromium-"));
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  if (typeof process.getuid === "function" && process.getuid() === 0) {
    args.push("--no-sandbox");
  }
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: findChromium(),
      headless: true,
      userDataDir: profile,
      args,
      // The wrapper script reports on standard error what it sources; the
      // tests read the page's console, not the browser's.
      dumpio: false,
    });
  } catch (error) {
    fs.rmSync(profile, {recursive: true, force: true});
    throw error;
  }
  return {
    browser,
    close: async function () {
      await browser.close();
      fs.rmSync(profile, {recursive: true, force: true});
    },
  };
}

module.exports = {launch};
