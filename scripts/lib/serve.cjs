// Serves one folder over HTTP on the loopback interface only: the page for
// `./scripts/run --web`, and for its tests and benchmark. A page opened from
// file:// cannot load its .wasm, so it needs a server, and one that names
// the .wasm's type, or the browser compiles it the slow way.
//
//   node scripts/lib/serve.cjs FOLDER [PORT]
//
// PORT 0 (the default) takes a free one. Prints "serving FOLDER at URL" once
// it listens, then one line per request on standard error. Only GET and
// HEAD of files inside the folder; nothing is cached, so a rebuilt page is
// the one a reload gets. The headers that isolate the page from other
// origins also give it the fine-grained clock the benchmark times with.
"use strict";

const fs = require("fs");
const http = require("http");
const path = require("path");

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
};

function handler(folder, log) {
  const root = path.resolve(folder);
  return function (request, response) {
    const reply = function (status, headers, body) {
      response.writeHead(status, Object.assign({
        "Cache-Control": "no-store",
        "Cross-Origin-Opener-Policy": "same-origin",
        "Cross-Origin-Embedder-Policy": "require-corp",
        "X-Content-Type-Options": "nosniff",
      }, headers));
      response.end(request.method === "HEAD" ? undefined : body);
      if (log) {
        log(`${request.method} ${request.url} ${status}`);
      }
    };
    if (request.method !== "GET" && request.method !== "HEAD") {
      reply(405, {"Allow": "GET, HEAD"}, "");
      return;
    }
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, "http://host").pathname);
    } catch (error) {
      reply(400, {}, "bad request\n");
      return;
    }
    if (name.endsWith("/")) {
      name += "index.html";
    }
    const file = path.join(root, path.normalize(name));
    if (file !== root && !file.startsWith(root + path.sep)) {
      reply(404, {"Content-Type": "text/plain"}, "not found\n");
      return;
    }
    fs.readFile(file, function (error, body) {
      if (error) {
        reply(404, {"Content-Type": "text/plain"}, "not found\n");
        return;
      }
      reply(200, {
        "Content-Type": kTypes[path.extname(file)] || "application/octet-stream",
        "Content-Length": body.length,
      }, body);
    });
  };
}

// Resolves to {server, url} once the folder is served.
function serve(folder, port = 0, log = null) {
  return new Promise(function (resolve, reject) {
    const server = http.createServer(handler(folder, log));
    server.once("error", reject);
    server.listen(port, "127.0.0.1", function () {
      resolve({server, url: `http://127.0.0.1:${server.address().port}/`});
    });
  });
}

module.exports = {serve};

if (require.main === module) {
  const [folder, portText = "0"] = process.argv.slice(2);
  const port = Number(portText);
  if (!folder || !Number.isInteger(port) || port < 0 || port > 65535) {
    console.error("usage: node serve.cjs FOLDER [PORT]");
    process.exit(2);
  }
  if (!fs.existsSync(folder) || !fs.statSync(folder).isDirectory()) {
    console.error(`serve: no folder ${folder}`);
    process.exit(1);
  }
  serve(folder, port, (line) => console.error(line)).then(function ({url}) {
    console.log(`serving ${folder} at ${url}`);
  }, function (error) {
    console.error(`serve: cannot listen on 127.0.0.1:${port}: ${error.message}`);
    process.exit(1);
  });
}
