// The page's server (scripts/lib/serve.cjs) against requests that a page
// open in the same browser, or any local program, can send: each is written
// byte for byte on a socket of its own, and after every one the server must
// still serve the page.
//
//   node --test tests/web/serve_test.cjs
"use strict";

const {after, before, test} = require("node:test");
const assert = require("node:assert/strict");
const fs = require("fs");
const net = require("net");
const os = require("os");
const path = require("path");
const {serve} = require("../../scripts/lib/serve.cjs");

let folder;
let server;
let port;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), "sprout-serve-"));
  fs.writeFileSync(path.join(folder, "index.html"), "<!doctype html>page\n");
  fs.mkdirSync(path.join(folder, "sub"));
  fs.writeFileSync(path.join(folder, "sub", "a.js"), "// a\n");
  // Links inside the folder: one to a file beside it, one out of it.
  fs.symlinkSync("index.html", path.join(folder, "alias.html"));
  fs.symlinkSync("/etc/passwd", path.join(folder, "passwd.html"));
  fs.symlinkSync("/etc", path.join(folder, "etc"));
  // A folder beside it whose name starts with the served folder's.
  fs.mkdirSync(folder + "-x");
  fs.writeFileSync(path.join(folder + "-x", "file"), "root:beside\n");
  fs.symlinkSync(path.join(folder + "-x", "file"), path.join(folder, "beside"));
  fs.symlinkSync(folder + "-x", path.join(folder, "beside-folder"));
  ({server} = await serve(folder));
  port = server.address().port;
});

after(() => {
  server.close();
  fs.rmSync(folder, {recursive: true, force: true});
  fs.rmSync(folder + "-x", {recursive: true, force: true});
});

// Sends the bytes and resolves to the status of the answer and its body
// (null status if the server closed without one).
function send(bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, "127.0.0.1");
    const chunks = [];
    socket.on("data", (chunk) => chunks.push(chunk));
    socket.on("error", reject);
    socket.setTimeout(5000, () => {
      socket.destroy(new Error(`no answer in 5 s to ${JSON.stringify(bytes)}`));
    });
    socket.on("close", () => {
      const text = Buffer.concat(chunks).toString("latin1");
      const match = /^HTTP\/1\.[01] (\d{3}) /.exec(text);
      const end = text.indexOf("\r\n\r\n");
      resolve({status: match ? Number(match[1]) : null,
               headers: text.slice(0, end).toLowerCase(),
               body: text.slice(end + 4)});
    });
    // Written, not ended: the server closes the connection once it has
    // answered (Connection: close, HTTP/1.0, or a request it refuses).
    socket.write(Buffer.from(bytes, "latin1"));
  });
}

const get = (target, host = `127.0.0.1:${port}`) =>
  send(`GET ${target} HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`);

async function assertStillServing(after) {
  const {status, body} = await get("/");
  assert.equal(status, 200, `no page after ${after}`);
  assert.equal(body, "<!doctype html>page\n");
}

test("every request gets an answer, and the page is served after it", async () => {
  const cases = [
    // [what, request target or raw bytes, status]
    ["the page", "/", 200],
    ["a file in a folder", "/sub/a.js", 200],
    ["a link to a file in the folder", "/alias.html", 200],
    ["a NUL byte", "/%00", 400],
    ["a NUL byte before an extension", "/index.html%00.png", 400],
    ["a NUL byte in a folder's name", "/sub%00/a.js", 400],
    ["a truncated percent sign", "/index.html%", 400],
    ["percent and no hex", "/%zz", 400],
    ["an invalid UTF-8 sequence", "/%C3%28", 400],
    ["a lone continuation byte", "/%80", 400],
    ["no such file", "/nothing.html", 404],
    ["a folder", "/sub", 404],
    ["dot segments", "/../../../etc/passwd", 404],
    ["encoded dot segments", "/%2e%2e/%2e%2e/etc/passwd", 404],
    ["encoded slashes", "/..%2f..%2f..%2fetc%2fpasswd", 404],
    ["a link out of the folder", "/passwd.html", 404],
    ["through a linked folder out of it", "/etc/passwd", 404],
    ["a link into a folder beside it, its name the folder's and more",
     "/beside", 404],
    ["through a link to that folder", "/beside-folder/file", 404],
    ["a name too long for the system", "/" + "a".repeat(8000), 404],
    ["a path too long for the headers", "/" + "a".repeat(20000), 431],
    ["a query", "/?a=%00", 200],
    ["an absolute target", `http://127.0.0.1:${port}/`, 200],
    ["an absolute target naming another host", "http://evil.example/", 421],
    ["an asterisk", "*", 404],
    ["no request line at all", {raw: "\x00\x01\x02 nothing\r\n\r\n"}, 400],
    ["another method", {raw: `POST / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n` +
                              "Content-Length: 0\r\nConnection: close\r\n\r\n"},
     405],
  ];
  for (const [what, target, status] of cases) {
    const answer = typeof target === "string" ? await get(target)
                                              : await send(target.raw);
    assert.equal(answer.status, status, what);
    if (status === 404) {
      assert.doesNotMatch(answer.body, /root:/, what);
    }
    await assertStillServing(what);
  }
});

test("only the server's own names are answered", async () => {
  const cases = [
    [`127.0.0.1:${port}`, 200],
    [`localhost:${port}`, 200],
    [`LocalHost:${port}`, 200],
    // A name that someone's DNS points at 127.0.0.1, with or without the port.
    [`rebound.example:${port}`, 421],
    ["rebound.example", 421],
    ["127.0.0.1", 421],
    [`127.0.0.1:${port + 1}`, 421],
    [`[::1]:${port}`, 421],
    [`127.0.0.1:${port}.evil.example`, 421],
  ];
  for (const [host, status] of cases) {
    assert.equal((await get("/", host)).status, status, host);
  }
  // HTTP/1.0 may leave the Host out: not one of the names either.
  assert.equal((await send("GET / HTTP/1.0\r\n\r\n")).status, 421, "no Host");
  await assertStillServing("the names");
});

test("HEAD answers as GET does, without the body", async () => {
  const head = await send(`HEAD /sub/a.js HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n` +
                          "Connection: close\r\n\r\n");
  assert.equal(head.status, 200);
  assert.match(head.headers, /\r\ncontent-type: text\/javascript/);
  assert.match(head.headers, /\r\ncontent-length: 5\r\n/);
  assert.equal(head.body, "");
  await assertStillServing("HEAD");
});

test("the server listens on the loopback address alone", async () => {
  assert.equal(server.address().address, "127.0.0.1");
  const others = Object.values(os.networkInterfaces()).flat()
      .filter((i) => i.family === "IPv4" && !i.internal);
  for (const {address} of others) {
    await assert.rejects(new Promise((resolve, reject) => {
      const socket = net.connect(port, address, () => {
        socket.destroy();
        resolve();
      });
      socket.on("error", reject);
    }), {code: "ECONNREFUSED"}, address);
  }
});
