// The page as ./scripts/run --web serves it, against the folder it serves
// (scripts/stages/readme.sh runs it while the server is up):
//
//   node tests/web/served_as_built.cjs URL FOLDER
//
// Every file of the page's folder, byte for byte as built, with its type,
// and the folder itself as its index.html; the files that index.html loads
// must be among them.
"use strict";
const fs = require("fs");
const [url, folder] = process.argv.slice(2);
if (!url || !folder) {
  console.error("usage: node served_as_built.cjs URL FOLDER");
  process.exit(2);
}
const types = {".html": "text/html", ".js": "text/javascript",
               ".css": "text/css", ".wasm": "application/wasm"};
const fail = (message) => {
  console.error(`FAIL: ${message}`);
  process.exit(1);
};
const names = fs.readdirSync(folder).sort();
const files = [["", "index.html", "text/html"]];
for (const name of names) {
  const type = types[name.slice(name.lastIndexOf("."))];
  if (!type) fail(`${folder}/${name}: no type known for it`);
  files.push([name, name, type]);
}
const index = fs.readFileSync(`${folder}/index.html`, "latin1");
for (const [, loaded] of index.matchAll(/(?:src|href)="([^":]+)"/g)) {
  if (!names.includes(loaded)) fail(`index.html loads ${loaded}, not built`);
}
(async () => {
  for (const [name, file, type] of files) {
    const response = await fetch(url + name);
    const body = Buffer.from(await response.arrayBuffer());
    const problem = response.status !== 200 ? `status ${response.status}`
        : !(response.headers.get("content-type") || "").startsWith(type)
        ? `type ${response.headers.get("content-type")}`
        : !body.equals(fs.readFileSync(`${folder}/${file}`))
        ? "other bytes than the build's" : "";
    if (problem) fail(`${url}${name}: ${problem}`);
  }
})().catch((error) => fail(error.message));
