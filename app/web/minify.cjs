// Writes a file of the page smaller for its transfer: panel.js through
// the toolchain's own whitespace minifier (tools/acorn-optimizer.js of
// emscripten), index.html without its comments and indentation. The
// sources keep their comments; the page's budget counts the bytes served.
//   node minify.cjs EMSCRIPTEN_ROOT IN OUT
"use strict";
const fs = require("fs");
const {execFileSync} = require("child_process");

const [root, input, output] = process.argv.slice(2);
let text;
if (input.endsWith(".js")) {
  text = execFileSync(process.execPath,
                      [`${root}/tools/acorn-optimizer.js`, input,
                       "minifyWhitespace"],
                      {encoding: "utf8", maxBuffer: 64 << 20});
} else {
  // Whole-line comments only: a "//" inside a line may be a string's.
  text = fs.readFileSync(input, "utf8")
      .replace(/<!--[\s\S]*?-->/g, "")
      .replace(/^[ \t]*\/\/.*\n/gm, "")
      .replace(/^[ \t]+/gm, "")
      .replace(/\n{2,}/g, "\n");
}
fs.writeFileSync(`${output}.part`, text);
fs.renameSync(`${output}.part`, output);
