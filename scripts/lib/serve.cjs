// Serves one folder over HTTP on the loopback interface only: the page for
// `./scripts/run --web`, and for its tests and benchmark. A page opened from
// file:// cannot load its .wasm, so it needs a server, and one that names
// the .wasm's type, or the browser compiles it the slow way.
//
//   node scripts/lib/serve.cjs FOLDER [PORT]
//
// PORT 0 (the default) takes a free one. Prints "serving FOLDER at URL" once
// it listens, then one line per request on standard error. Only GET and
// HEAD of files inside the folder, asked for by the address it printed (or
// localhost and its port); nothing is cached, so a rebuilt page is
// the one a reload gets. The headers that isolate the page from other
// origins also give it the fine-grained clock the benchmark times with.
"use strict";

const fs = require("fs");
const http = require("http");
const path = require("path");

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
};

// Answers every request, however malformed, and never throws: a page
// open in the same browser can send anything to 127.0.0.1.
//   400  a path that does not decode, or holds a NUL byte
//   404  no such file, or one whose real path (links followed) lies
//        outside the folder
//   405  a method other than GET and HEAD
//   421  a Host other than 127.0.0.1:PORT or localhost:PORT: a name that
//        some other site made resolve to 127.0.0.1 (DNS rebinding) must not
//        let that site read what is served
// (Node answers a request it cannot parse with 400, and one with headers
// over its limit, a huge path say, with 431.)
function handler(folder, log, port) {
  const root = fs.realpathSync(folder);
  const within = (file) => file === root || file.startsWith(root + path.sep);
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
    const text = (status, body) =>
      reply(status, {"Content-Type": "text/plain"}, body);
    const names = [`127.0.0.1:${port()}`, `localhost:${port()}`];
    if (!names.includes(String(request.headers.host).toLowerCase())) {
      text(421, "this server answers only to " + names.join(" and ") + "\n");
      return;
    }
    if (request.method !== "GET" && request.method !== "HEAD") {
      reply(405, {"Allow": "GET, HEAD"}, "");
      return;
    }
    let name;
    try {
      const target = new URL(request.url, `http://${names[0]}`);
      if (!names.includes(target.host)) {
        text(421, "this server answers only to " + names.join(" and ") + "\n");
        return;
      }
      name = decodeURIComponent(target.pathname);
    } catch (error) {
      text(400, "bad request\n");
      return;
    }
    if (name.includes("\0")) {
      text(400, "bad request\n");
      return;
    }
    if (name.endsWith("/")) {
      name += "index.html";
    }
    const file = path.join(root, path.normalize(name));
    if (!within(file)) {
      text(404, "not found\n");
      return;
    }
    // The real path, not the name: a link inside the folder may point
    // anywhere.
    fs.realpath(file, function (error, real) {
      if (error || !within(real)) {
        text(404, "not found\n");
        return;
      }
      fs.readFile(real, function (readError, body) {
        if (readError) {
          text(404, "not found\n");
          return;
        }
        reply(200, {
          "Content-Type": kTypes[path.extname(file)] || "application/octet-stream",
          "Content-Length": body.length,
        }, body);
      });
    });
  };
}

// Resolves to {server, url} once the folder is served.
function serve(folder, port = 0, log = null) {
  return new Promise(function (resolve, reject) {
    let server = null;
    const answer = handler(folder, log, () => server.address().port);
    server = http.createServer(function (request, response) {
      try {
        answer(request, response);
      } catch (error) {
        // Nothing above should throw; if it does, the request still gets
        // an answer and the server goes on.
        if (!response.headersSent) {
          response.writeHead(500, {"Content-Type": "text/plain"});
        }
        response.end("internal error\n");
      }
    });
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
