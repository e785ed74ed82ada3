// The program in real browsers. Headless Chromium, driven over the DevTools protocol on a pipe,
// loads the page from a local static server and types a whole PPE coder application with real
// key events. It holds the page's screens against the terminal program's for the same keys, the
// kept and downloaded files against the saved file's bytes, pixels of screenshots against the
// VGA colours, the spinner's pace, what the screen reader is told, and the line under the canvas
// once QUIT has ended the program. Firefox ESR runs headless over WebDriver BiDi, and then it and
// Chromium run in windows of their own on a virtual X server with a window manager (Xvfb and
// openbox), typed into with real X key events (xdotool) at a person's pace on the US
// international layout. It prints what the page costs: the processor time of each browser's
// processes at the idle menu and at the spinner beside an empty page's, and the timers a second.
//
// Usage: node browser_test.mjs WEB_DIR SCREEN_STATES OUT_DIR
//   WEB_DIR        the built page's site folder (build-web/site/)
//   SCREEN_STATES  the native helper that prints the terminal program's screens
//   OUT_DIR        where the screenshots of the menu and the filled form are left
//                  (browser-menu.png, browser-form.png)
// ORVAPP_BROWSERS=chromium runs Chromium alone (headless and on X); =on-x only the browsers on the
// virtual X server.
import { spawn, execFileSync } from "node:child_process";
import { createConnection, createServer } from "node:net";
import { randomBytes } from "node:crypto";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, writeFileSync, existsSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, extname } from "node:path";
import { createServer as createHttpServer } from "node:http";
import { inflateSync } from "node:zlib";

const [webDir, screenStates, outDir] = process.argv.slice(2);
const kWholeRunMs = 300000;  // the whole test, browser start included
const kWaitMs = 15000;  // any one condition
const kPollMs = 20;
const kCommandMs = 10000;  // any one DevTools command
const kPaceMs = 150;  // a person's pace: the time between one key and the next
const kQuitPauseMs = 300;  // the pause before the Enter on QUIT
const kColumns = 80;
const kRows = 25;
const kCellWidth = 9;
const kCellHeight = 16;
const kVga = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
              0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];

// The worked example's keys: Enter on PPE CODER, then Quill's answers, the form filled but not saved.
const kApplicationKeys = "\rQuill\rSam Sample\r19\rSpringfield\rOH\r5551234567\r5557653200\rnone\r" +
                         "Wrote two door games\r\r\rnone yet";

const work = mkdtempSync(join(tmpdir(), "orvapp-browser-"));
const children = [];
const servers = [];
let failures = 0;
let passes = 0;

function cleanUp() {
  for (const server of servers) server.close();
  for (const child of children) {
    try { process.kill(-child.pid, "SIGKILL"); } catch (e) { /* already gone */ }
  }
  rmSync(work, { recursive: true, force: true });
}

const watchdog = setTimeout(() => {
  console.error("FAIL: the browser test ran longer than " + kWholeRunMs / 1000 + " s");
  cleanUp();
  process.exit(1);
}, kWholeRunMs);

function check(ok, what) {
  console.log((ok ? "ok   " : "FAIL ") + what);
  if (ok) ++passes; else ++failures;
  return ok;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until probe() gives a true value, for at most ms; returns the last value. A probe that
// throws (a page between two documents) has given nothing yet.
async function waitFor(probe, ms = kWaitMs) {
  const end = Date.now() + ms;
  let value;
  do {
    try {
      value = await probe();
    } catch (error) {
      value = undefined;
    }
    if (value) return value;
    await sleep(kPollMs);
  } while (Date.now() < end);
  return value;
}

// ---- The static server: python's, on a free port of 127.0.0.1.
async function startServer() {
  const server = spawn("python3", ["-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                                   "--directory", webDir],
                       { stdio: ["ignore", "pipe", "pipe"], detached: true });
  children.push(server);
  let said = "";
  server.stdout.on("data", (d) => { said += d; });
  const port = await waitFor(() => (said.match(/port (\d+)/) || [])[1]);
  if (!port) throw new Error("the static server did not start: " + said);
  return port;
}

// ---- A server that sends the precompressed files beside the page, as a server set up for them
// would (Content-Encoding br or gzip, as the browser takes them).
function startCompressingServer() {
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                  ".txt": "text/plain" };
  const server = createHttpServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, "http://x").pathname).slice(1) || "index.html";
    const file = join(webDir, name);
    if (name.includes("..") || !existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    const accepted = request.headers["accept-encoding"] || "";
    const encoding = [["br", ".br"], ["gzip", ".gz"]].find(([e, suffix]) =>
        accepted.includes(e) && existsSync(file + suffix));
    const headers = { "Content-Type": types[extname(name)] || "application/octet-stream",
                      "Cache-Control": "no-store" };
    if (encoding) headers["Content-Encoding"] = encoding[0];
    response.writeHead(200, headers);
    response.end(readFileSync(encoding ? file + encoding[1] : file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => {
    servers.push(server);
    resolve(server.address().port);
  }));
}

// ---- Chromium over --remote-debugging-pipe: JSON messages ended by a zero byte on fds 3 and 4.
// Chromium headless, or in a window of its own on the X display given.
function startBrowser(display = null) {
  const browser = spawn("chromium", [
    ...(display ? [] : ["--headless=new"]), "--no-sandbox", "--remote-debugging-pipe",
    "--user-data-dir=" + join(work, display ? "profile-x" : "profile"),
    "--no-first-run", "--no-default-browser-check", "--disable-gpu", "--disable-extensions",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows", "--mute-audio", "--window-size=1000,700",
    "about:blank"], { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"], detached: true,
                      env: display ? { ...process.env, DISPLAY: display } : process.env });
  children.push(browser);
  let errors = "";
  browser.stderr.on("data", (d) => { errors += d; });
  const toBrowser = browser.stdio[3];
  const fromBrowser = browser.stdio[4];
  let nextId = 1;
  const pending = new Map();
  const listeners = [];
  let buffered = Buffer.alloc(0);
  fromBrowser.on("data", (chunk) => {
    buffered = Buffer.concat([buffered, chunk]);
    let end;
    while ((end = buffered.indexOf(0)) >= 0) {
      const message = JSON.parse(buffered.subarray(0, end).toString());
      buffered = buffered.subarray(end + 1);
      if (message.id && pending.has(message.id)) {
        const { resolve, reject, timer } = pending.get(message.id);
        pending.delete(message.id);
        clearTimeout(timer);
        if (message.error) reject(new Error(JSON.stringify(message.error)));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of listeners) listener(message);
      }
    }
  });
  function send(method, params = {}, sessionId = undefined) {
    const id = nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        pending.delete(id);
        reject(new Error(method + " got no answer; browser said: " + errors.slice(-2000)));
      }, kCommandMs);
      pending.set(id, { resolve, reject, timer });
      toBrowser.write(JSON.stringify(message) + "\0");
    });
  }
  return { send, listeners, pid: browser.pid };
}

// ---- The page's session.
class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
  }
  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }
  async evaluate(expression, awaitPromise = false) {
    const result = await this.send("Runtime.evaluate",
                                   { expression, returnByValue: true, awaitPromise });
    if (result.exceptionDetails) {
      const details = result.exceptionDetails;
      throw new Error(expression + ": " + (details.exception && details.exception.description || details.text));
    }
    return result.result.value;
  }
  screen() { return this.evaluate("window.orvapp ? window.orvapp.screen() : null"); }

  async key(key, code, vk, { text = "", modifiers = 0 } = {}) {
    const event = { key, code, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk, modifiers };
    await this.send("Input.dispatchKeyEvent", { type: text ? "keyDown" : "rawKeyDown", text,
                                                unmodifiedText: text, ...event });
    await this.send("Input.dispatchKeyEvent", { type: "keyUp", ...event });
  }
  async type(text) {
    for (const c of text) {
      if (c === "\r") await this.key("Enter", "Enter", 13, { text: "\r" });
      else if (c === " ") await this.key(" ", "Space", 32, { text: " " });
      else if (/[0-9]/.test(c)) await this.key(c, "Digit" + c, c.charCodeAt(0), { text: c });
      else if (/[a-zA-Z]/.test(c)) {
        const upper = c.toUpperCase();
        await this.key(c, "Key" + upper, upper.charCodeAt(0),
                       { text: c, modifiers: c === upper ? 8 : 0 });  // 8: Shift
      } else throw new Error("no key for " + JSON.stringify(c));
    }
  }
  down() { return this.key("ArrowDown", "ArrowDown", 40); }
  backspace() { return this.key("Backspace", "Backspace", 8); }
  // Keys at a person's pace: kPaceMs between one key and the next.
  async typeAtPace(text) {
    for (const c of text) {
      await this.type(c);
      await sleep(kPaceMs);
    }
  }
  async downAtPace(times) {
    for (let i = 0; i < times; ++i) {
      await this.down();
      await sleep(kPaceMs);
    }
  }
  focused() { return this.evaluate("document.activeElement && document.activeElement.id"); }
  // The mirror's row (from 1) as its text.
  mirrorRow(row) { return this.evaluate(`document.getElementById("mirror").children[${row - 1}].textContent`); }
  // Starts counting the animation frames at which the mirror's text differs from the screen's
  // cells (the spinner's cell aside); stopMirrorWatch() gives the frames seen and the mismatches.
  watchMirror() {
    return this.evaluate(`(() => {
      const watch = window.mirrorWatch = { frames: 0, mismatches: [], on: true };
      const glyph = (b) => b === 0 || b === 32 ? " " : String.fromCharCode(b);
      (function look() {
        if (!watch.on) return;
        const s = window.orvapp.screen();
        const rows = document.getElementById("mirror").children;
        ++watch.frames;
        for (let row = 11; row <= 12; ++row) {
          const text = s.cells.filter((v, i) => i % 2 === 0).slice((row - 1) * 80, row * 80)
                           .map(glyph).join("").replace(/\\s+$/, "");
          if (rows[row - 1].textContent !== text) watch.mismatches.push(row + ": " + rows[row - 1].textContent + " for " + text);
        }
        requestAnimationFrame(look);
      })();
      return true;
    })()`);
  }
  stopMirrorWatch() {
    return this.evaluate(`(() => { window.mirrorWatch.on = false;
      return { frames: window.mirrorWatch.frames, mismatches: window.mirrorWatch.mismatches }; })()`);
  }
  // The accessible name of the element that takes the keys, as the accessibility tree has it.
  async keysName() {
    const { nodes } = await this.send("Accessibility.getFullAXTree");
    const node = nodes.find((n) => !n.ignored && n.role && n.role.value === "textbox");
    return node && node.name && node.name.value;
  }
  said() { return this.evaluate(`document.getElementById("said").textContent`); }
  // Waits until the live line says something that contains text.
  async expectSaid(text, what) {
    const last = await waitFor(async () => {
      const now = await this.said();
      return now.includes(text) && now;
    });
    check(!!last, `the live line says ${what} (${JSON.stringify(last || await this.said())})`);
  }
  // The names of the accessibility tree's nodes, joined.
  async accessibleText() {
    const { nodes } = await this.send("Accessibility.getFullAXTree");
    return nodes.filter((n) => !n.ignored && n.name && n.name.value).map((n) => n.name.value).join("\n");
  }
  async rect(selector) {
    return this.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)})
      .getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; })()`);
  }
  async tap(x, y) {
    await this.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
    await this.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  }
  async tapElement(selector) {
    const r = await this.rect(selector);
    await this.tap(r.x + r.width / 2, r.y + r.height / 2);
  }
  // A tap on the cell at column, row (from 1) of the canvas.
  async tapCell(column, row) {
    const r = await this.rect("#screen");
    await this.tap(r.x + (column - 0.5) * r.width / kColumns, r.y + (row - 0.5) * r.height / kRows);
  }
  // The task time of the page's main thread over ms, as a share of one core.
  async cpuShare(ms) {
    const taskTime = async () => (await this.send("Performance.getMetrics")).metrics
                                     .find((m) => m.name === "TaskDuration").value;
    const before = await taskTime();
    const start = Date.now();
    await sleep(ms);
    return (await taskTime() - before) * 1000 / (Date.now() - start);
  }
  // Whether a key event of the page's keyboard gets its default prevented (taken by the program).
  taken(list) {
    return this.evaluate(`${JSON.stringify(list)}.map(([code, key, mods]) => {
      const event = new KeyboardEvent("keydown", { code, key, ctrlKey: mods.includes("c"),
          altKey: mods.includes("a"), shiftKey: mods.includes("s"), bubbles: true, cancelable: true });
      document.getElementById("keys").dispatchEvent(event);
      return event.defaultPrevented;
    })`);
  }
  beforeUnloadAsks() {
    return this.evaluate(`(() => { const event = new Event("beforeunload", { cancelable: true });
      window.dispatchEvent(event); return event.defaultPrevented; })()`);
  }
  // Pastes text as the browser does on Ctrl-V: a paste event with the text on its clipboard.
  paste(text) {
    return this.evaluate(`(() => { const data = new DataTransfer();
      data.setData("text/plain", ${JSON.stringify(text)});
      document.getElementById("keys").dispatchEvent(
          new ClipboardEvent("paste", { clipboardData: data, bubbles: true })); })()`);
  }
  async click(selector) {
    const box = await this.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)})
      .getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()`);
    for (const type of ["mousePressed", "mouseReleased"]) {
      await this.send("Input.dispatchMouseEvent",
                      { type, x: box[0], y: box[1], button: "left", clickCount: 1 });
    }
  }
  // The canvas as a PNG of 720x400, its pixels decoded.
  async canvasShot() {
    // Two animation frames: what the page last drew has reached the screen.
    await this.evaluate("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))",
                        true);
    const r = await this.evaluate(`(() => { const r = document.getElementById("screen")
      .getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()`);
    const shot = await this.send("Page.captureScreenshot",
                                 { format: "png", clip: { x: r[0], y: r[1], width: r[2], height: r[3],
                                                          scale: 1 } });
    const png = Buffer.from(shot.data, "base64");
    return { png, image: decodePng(png) };
  }
}

// A PNG of 8-bit RGB or RGBA, decoded to { width, height, rgb(x, y) }.
function decodePng(png) {
  let at = 8;
  let width, height, colorType;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8) throw new Error("PNG bit depth " + body[8]);
      colorType = body[9];
    } else if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  const channels = colorType === 6 ? 4 : colorType === 2 ? 3 : 0;
  if (!channels) throw new Error("PNG colour type " + colorType);
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; ++i) {
      const x = raw[y * (stride + 1) + 1 + i];
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? pixels[(y - 1) * stride + i - channels] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      const add = [0, a, b, (a + b) >> 1, paeth][filter];
      pixels[y * stride + i] = (x + add) & 0xff;
    }
  }
  return {
    width, height,
    rgb: (x, y) => {
      const o = y * stride + x * channels;
      return (pixels[o] << 16) | (pixels[o + 1] << 8) | pixels[o + 2];
    },
  };
}

// ---- The terminal program's screens, from the native helper.
function terminalScreens(stages, dir) {
  const hex = stages.map((s) => Buffer.from(s, "latin1").toString("hex"));
  const out = execFileSync(screenStates, [dir, ...hex], { timeout: kWaitMs, encoding: "latin1" });
  return out.trim().split("\n").map((line) => {
    const [cells, column, row, visible] = line.split(" ");
    return { cells: Array.from(Buffer.from(cells, "hex")), column: +column, row: +row,
             cursorVisible: visible === "1" };
  });
}

const cellIndex = (column, row) => ((row - 1) * kColumns + column - 1) * 2;

// ---- What the page costs: the processor time of a browser's processes (the one started and
// every process under it: renderer, GPU, parent), and the timers a page sets.
const kCpuWindowMs = 1500;
const kCpuWindows = 3;
// A page with nothing to do, for a page's costs to stand beside.
const kEmptyPage = "data:text/html,<title>empty</title><p>empty</p>";
// How long a page just navigated away from may keep the browser busy (its collection, its
// storage written out) before what the next page costs is measured.
const kSettleMs = 3000;

// The time on the processor of each thread of the processes under rootPid (and its own), in ms
// by "pid/thread", to the nanosecond the scheduler counts (each thread's schedstat), with the
// thread's name as "process: thread" (the process's --type as Chromium gives it, or its name).
function processTreeCpuMs(rootPid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch (error) {
      // The process ended between the listing and the read.
    }
  }
  const threads = new Map();
  for (const pid of parents.keys()) {
    let p = pid;
    while (p > 1 && p !== rootPid) p = parents.get(p);
    if (p !== rootPid) continue;
    try {
      const command = readFileSync(`/proc/${pid}/cmdline`, "utf8");
      const type = (command.match(/--type=([\w-]+)/) || [])[1] ||
                   (pid === rootPid ? "parent" : (command.includes("-isForBrowser") ? "content" : "child"));
      for (const task of readdirSync(`/proc/${pid}/task`)) {
        const ns = Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, "utf8").split(" ")[0]);
        const name = readFileSync(`/proc/${pid}/task/${task}/comm`, "utf8").trim();
        threads.set(pid + "/" + task, { ms: ns / 1e6, name: type + ": " + name });
      }
    } catch (error) {
      // Gone meanwhile.
    }
  }
  return threads;
}

// The processor time between two readings of processTreeCpuMs, in ms, in all and by thread name:
// a thread that ended meanwhile counts up to the first reading, one that began counts whole.
function cpuBetween(before, after) {
  let ms = 0;
  const byName = new Map();
  for (const [thread, now] of after) {
    const spent = now.ms - (before.has(thread) ? before.get(thread).ms : 0);
    ms += spent;
    byName.set(now.name, (byName.get(now.name) || 0) + spent);
  }
  return { ms, byName };
}

// The processor time the browser's processes take, in ms a second: the least of a few windows
// of kCpuWindowMs, so that a moment's work of the browser's own does not count: perSecond, and
// threads, where that window's time went by thread name, the busiest first, in ms a second.
async function browserCpu(rootPid) {
  let least = null;
  for (let i = 0; i < kCpuWindows; ++i) {
    const before = processTreeCpuMs(rootPid);
    const start = Date.now();
    await sleep(kCpuWindowMs);
    const spent = cpuBetween(before, processTreeCpuMs(rootPid));
    const seconds = (Date.now() - start) / 1000;
    if (!least || spent.ms / seconds < least.perSecond) least = { perSecond: spent.ms / seconds, spent, seconds };
  }
  return { perSecond: least.perSecond,
           threads: [...least.spent.byName].map(([name, ms]) => [name, ms / least.seconds])
                                           .sort((a, b) => b[1] - a[1]) };
}

// Where the page's script spends its time over 2 s, from a sampling profile of its renderer's
// main thread: the functions that take the most of it by their own time, and the whole script's
// share beside the idle time.
async function printScriptTime(page, where) {
  await page.send("Profiler.enable");
  await page.send("Profiler.setSamplingInterval", { interval: 200 });
  await page.send("Profiler.start");
  await sleep(2000);
  const { profile } = await page.send("Profiler.stop");
  await page.send("Profiler.disable");
  const gaps = profile.timeDeltas;
  const self = new Map();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  profile.samples.forEach((id, i) => {
    const frame = byId.get(id).callFrame;
    const name = (frame.functionName || "(anonymous)") + " " + (frame.url.split("/").pop() || "");
    self.set(name, (self.get(name) || 0) + (gaps[i + 1] || 0) / 1000);
  });
  const total = [...self.values()].reduce((a, b) => a + b, 0);
  const idle = self.get("(idle) ") || 0;
  const top = [...self].filter(([name]) => !/^\((idle|program|garbage collector)\)/.test(name))
      .sort((a, b) => b[1] - a[1]).slice(0, 6);
  console.log(`figure: the page's script at ${where}: ${((total - idle) * 1000 / total).toFixed(1)} ms/s ` +
              `busy on the main thread; its own time: ` +
              top.map(([name, ms]) => `${name.trim()} ${(ms * 1000 / total).toFixed(2)} ms/s`).join(", "));
}

// Where the renderer's and the display compositor's threads spend their time over 2 s, from a
// trace of the browser: the events that take the most, by their whole time (an event's time
// holds the events inside it), in ms a second.
async function printTraceTime(browser, where) {
  const events = [];
  let complete;
  const completed = new Promise((resolve) => { complete = resolve; });
  const listener = (m) => {
    if (m.method === "Tracing.dataCollected") events.push(...m.params.value);
    if (m.method === "Tracing.tracingComplete") complete();
  };
  browser.listeners.push(listener);
  await browser.send("Tracing.start", { transferMode: "ReportEvents", traceConfig: {
    includedCategories: ["toplevel", "devtools.timeline", "blink", "cc", "viz", "v8"] } });
  await sleep(2000);
  await browser.send("Tracing.end");
  await completed;
  browser.listeners.splice(browser.listeners.indexOf(listener), 1);
  const threadNames = new Map();
  for (const e of events) {
    if (e.ph === "M" && e.name === "thread_name") threadNames.set(e.pid + "/" + e.tid, e.args.name);
  }
  const spent = new Map();
  for (const e of events) {
    const thread = threadNames.get(e.pid + "/" + e.tid) || "";
    if (e.ph !== "X" || !e.dur || !/^(CrRendererMain|Compositor|VizCompositorThread)$/.test(thread)) continue;
    const key = thread + " " + e.name;
    spent.set(key, (spent.get(key) || 0) + e.dur / 1000);
  }
  const top = [...spent].filter(([key]) => !/RunTask$/.test(key)).sort((a, b) => b[1] - a[1]).slice(0, 12);
  console.log(`figure: the trace at ${where}: ` + top.map(([key, ms]) => `${key} ${(ms / 2).toFixed(1)}`).join(", ") + " ms/s");
}

// Counts, in the page, every timer and animation frame it asks for (window.timersAsked()).
const countTimersScript = `(() => {
  let asked = 0;
  for (const name of ["setTimeout", "setInterval", "requestAnimationFrame"]) {
    const original = window[name];
    window[name] = function (...args) { ++asked; return original.apply(this, args); };
  }
  window.timersAsked = () => asked;
})()`;

// The timers a second the page asks for over ms.
async function timersPerSecond(evaluate, ms) {
  const before = await evaluate("window.timersAsked()");
  const start = Date.now();
  await sleep(ms);
  return ((await evaluate("window.timersAsked()")) - before) * 1000 / (Date.now() - start);
}

// A page that does nothing but turn one cell of a 720x400 canvas 20 times a second, as the
// spinner does: what the browser itself takes for such a frame, for the page's figure to stand
// beside.
const kOneCellPage = "data:text/html," + encodeURIComponent(`<title>one cell</title>
<body style="background:#000"><canvas id="c" width="720" height="400"></canvas><script>
const context = document.getElementById("c").getContext("2d", { alpha: false, desynchronized: true });
const cell = new ImageData(9, 16);
let turn = 0;
(function spin() {
  cell.data.fill(++turn % 2 ? 255 : 0);
  context.putImageData(cell, 216, 384);
  setTimeout(spin, 50);
})();
</script>`);

// A cost beside the empty page's, and the threads that took the most of it.
const cpuFigure = (browserName, where, cpu, empty, target) =>
  console.log(`figure: ${browserName}'s processes at ${where} ${cpu.perSecond.toFixed(1)} ms/s of CPU, ` +
              `an empty page ${empty.perSecond.toFixed(1)} ms/s: ${(cpu.perSecond - empty.perSecond).toFixed(1)} ` +
              `above it (target ${target}); the busiest threads: ` +
              cpu.threads.slice(0, 5).map(([name, ms]) => `${name} ${ms.toFixed(1)}`).join(", "));

// What the spinner costs beyond the browser's own cost of turning one cell of a canvas.
const beyondOneCell = (browserName, spinner, oneCell, which = "the spinner") =>
  console.log(`figure: ${browserName}: ${which} ${(spinner.perSecond - oneCell.perSecond).toFixed(1)} ms/s ` +
              `above a page that turns one cell and nothing else`);

// In the page: the bytes behind the download link of a kept file, in base64; null when the list
// under the screen has no such file.
const keptFileScript = (name) => `(async () => {
  const link = [...document.querySelectorAll("#file-list a")].find((a) => a.download === ${JSON.stringify(name)});
  if (!link) return null;
  const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
  let text = "";
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text);
})()`;
const keptNamesScript = `[...document.querySelectorAll("#file-list a")].map((a) => a.download).join(" ")`;

// The first difference between two screens, or "" when they are the same; `masked` cells are not
// compared (the spinner, whose frame depends on when it is looked at).
function difference(got, want, masked = []) {
  if (!got) return "no screen";
  for (let row = 1; row <= kRows; ++row) {
    for (let column = 1; column <= kColumns; ++column) {
      if (masked.some(([c, r]) => c === column && r === row)) continue;
      const i = cellIndex(column, row);
      if (got.cells[i] !== want.cells[i] || got.cells[i + 1] !== want.cells[i + 1]) {
        return `cell ${column},${row}: ${got.cells[i]}/${got.cells[i + 1]} for ` +
               `${want.cells[i]}/${want.cells[i + 1]}`;
      }
    }
  }
  if (got.column !== want.column || got.row !== want.row) {
    return `cursor at ${got.column},${got.row} for ${want.column},${want.row}`;
  }
  if (got.cursorVisible !== want.cursorVisible) return "cursor visibility";
  return "";
}

async function expectScreen(page, want, what, masked = []) {
  let last = "";
  await waitFor(async () => {
    last = difference(await page.screen(), want, masked);
    return last === "";
  });
  check(last === "", what + (last ? " (" + last + ")" : ""));
}

// Every pixel of the cell is its foreground or its background colour, as the VGA palette gives
// them; a glyph shows both, a full block only the foreground.
function checkCellPixels(image, screen, column, row, what) {
  const attr = screen.cells[cellIndex(column, row) + 1];
  const ch = screen.cells[cellIndex(column, row)];
  const fg = kVga[attr & 15];
  const bg = kVga[(attr >> 4) & 7];
  const seen = new Set();
  for (let y = 0; y < kCellHeight; ++y) {
    for (let x = 0; x < kCellWidth; ++x) {
      seen.add(image.rgb((column - 1) * kCellWidth + x, (row - 1) * kCellHeight + y));
    }
  }
  const want = ch === 0xdb ? [fg] : ch === 0x20 ? [bg] : [fg, bg];
  const ok = seen.size === want.length && want.every((c) => seen.has(c));
  const hex = (set) => [...set].map((c) => c.toString(16).padStart(6, "0")).join(",");
  check(ok, `${what}: cell ${column},${row} in ${hex(want)}` + (ok ? "" : ` (got ${hex(seen)})`));
}

// The file of the worked example: Quill's PPE coder application of 9:05 on the 7th of March 1995.
function exampleFile() {
  const line = (s) => s + "\r\n";
  const h = "\xc4";
  return Buffer.from(
      line("\xda" + h.repeat(73)) +
      line("\xb3          Quill filled this to be a PPE CODER") +
      line("\xb3           on 3-7-1995 at 9:5.....") +
      line("\xc0" + h.repeat(5) + "[ORVANTE Application]" + h.repeat(24) + "[\xfato\xfa]" + h.repeat(8)) +
      line("") +
      line("      Handle: Quill") + line("   Real Name: Sam Sample") + line(" Current Age: 19") +
      line("        City: Springfield") + line("       State: OH") +
      line("  Data Phone: (555) 123-4567") + line(" Voice Phone: (555) 765-3200") +
      line("Prior Groups: none") + line("Experience: 1> Wrote two door games") +
      line("            2> ") + line("            3> ") + line("Released PPE: none yet"),
      "latin1");
}

async function main() {
  const downloads = join(work, "downloads");
  const terminalDir = join(work, "terminal");
  mkdirSync(downloads);
  mkdirSync(terminalDir);
  mkdirSync(outDir, { recursive: true });

  // The application's keys, a stage at a time, as a terminal sends them.
  const down = "\x1b[B";
  const stages = [
    "",
    kApplicationKeys,
    "\r",
    "\r",
    down + down + down + "\r",
  ];
  const want = terminalScreens(stages, terminalDir);

  // The page's weight: what a browser fetches, as it is and as the precompressed files beside it.
  const weight = (suffix) => ["index.html", "orvapp_page.js", "orvapp.js", "orvapp.wasm"]
      .reduce((sum, name) => sum + (existsSync(join(webDir, name + suffix))
                                        ? readFileSync(join(webDir, name + suffix)).length : NaN), 0);
  const kb = (bytes) => (bytes / 1024).toFixed(1) + " KiB";
  console.log(`figure: page weight ${kb(weight(""))} raw, ${kb(weight(".gz"))} gzip, ` +
              `${kb(weight(".br"))} brotli (target 70 KB compressed)`);
  check(weight(".gz") > 0, "the page's files are there compressed with gzip");
  const pageFiles = ["index.html", "orvapp_page.js", "orvapp.js", "orvapp.wasm", "FONT-LICENSE.txt"];
  const others = readdirSync(webDir).filter((name) => !pageFiles.some((f) => [f, f + ".gz", f + ".br"].includes(name)));
  check(others.length === 0, "the folder served holds the page's files alone " + others.join(" "));

  const port = await startServer();
  if (process.env.ORVAPP_BROWSERS === "on-x") {
    await firefoxOnX(want, port);
    await chromiumOnX(want, port);
    return;
  }
  const browser = startBrowser();
  const target = await waitFor(async () => {
    const { targetInfos } = await browser.send("Target.getTargets");
    return targetInfos.find((t) => t.type === "page");
  });
  if (!target) throw new Error("the browser shows no page");
  const { sessionId } = await browser.send("Target.attachToTarget",
                                           { targetId: target.targetId, flatten: true });
  const page = new Page(browser, sessionId);
  await browser.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
  await page.send("Page.enable");
  await page.send("Runtime.enable");
  await page.send("Performance.enable");
  await page.send("Page.addScriptToEvaluateOnNewDocument", { source: countTimersScript });
  // The empty page, for the page's costs to stand beside, once the browser has started.
  let emptyCpu;
  // A dialog is accepted at once; a beforeunload one is counted.
  const dialogs = [];
  browser.listeners.push((m) => {
    if (m.method === "Page.javascriptDialogOpening") {
      dialogs.push(m.params.type);
      page.send("Page.handleJavaScriptDialog", { accept: true }).catch(() => {});
    }
  });
  page.dialogs = dialogs;
  await page.send("Emulation.setDeviceMetricsOverride",
                  { width: 1000, height: 700, deviceScaleFactor: 1, mobile: false });
  const pageErrors = [];
  browser.listeners.push((m) => {
    if (m.method === "Runtime.exceptionThrown") pageErrors.push(m.params.exceptionDetails.text);
  });
  // Nothing may be fetched from anywhere but the local server, and nothing it serves is missing.
  await page.send("Network.enable");
  const foreign = [];
  const missing = [];
  const requests = new Map();  // request id -> { url, sent, finished }
  browser.listeners.push((m) => {
    if (m.method === "Network.requestWillBeSent") {
      requests.set(m.params.requestId, { url: m.params.request.url, sent: m.params.timestamp });
    }
    if (m.method === "Network.loadingFinished" && requests.has(m.params.requestId)) {
      requests.get(m.params.requestId).finished = m.params.timestamp;
    }
    if (m.method === "Network.requestWillBeSent" && !/^(http:\/\/127\.0\.0\.1:\d+\/|file:|data:|blob:)/
        .test(m.params.request.url)) foreign.push(m.params.request.url);
    if (m.method === "Network.responseReceived" && m.params.response.status >= 400) {
      missing.push(m.params.response.url + " " + m.params.response.status);
    }
  });

  // Opened as a file, the page says how to serve it.
  await page.send("Page.navigate", { url: "file://" + resolve(webDir, "index.html") });
  const fileMessage = await waitFor(() => page.evaluate(`(() => { const p = document.getElementById("status");
    return !!p && !p.hidden && p.classList.contains("error") && p.textContent; })()`));
  check(!!fileMessage && fileMessage.includes("serve this folder over HTTP") &&
        fileMessage.includes("python3 -m http.server -d build-web/site --bind 127.0.0.1 8000"),
        `opened as a file, the page says to serve it (${JSON.stringify(fileMessage)})`);

  // A failed request for the module says so too.
  await page.send("Network.setBlockedURLs", { urls: ["*/orvapp.wasm"] });
  await page.send("Page.navigate", { url: `http://127.0.0.1:${port}/index.html` });
  const blockedMessage = await waitFor(() => page.evaluate(`(() => { const p = document.getElementById("status");
    return !!p && !p.hidden && p.classList.contains("error") && p.textContent; })()`));
  check(!!blockedMessage && blockedMessage.includes("orvapp.wasm") &&
        blockedMessage.includes("serve this folder over HTTP"),
        `a module that cannot be fetched is reported (${JSON.stringify(blockedMessage)})`);
  await page.send("Network.setBlockedURLs", { urls: [] });

  // On a slow link (500 kbit/s, 400 ms each way) the loading line shows until the first frame;
  // the files come compressed, from the files beside the page.
  const compressingPort = await startCompressingServer();
  await page.send("Network.setCacheDisabled", { cacheDisabled: true });
  await page.send("Network.emulateNetworkConditions", {
    offline: false, latency: 400, downloadThroughput: 500000 / 8, uploadThroughput: 500000 / 8 });
  const slowStart = Date.now();
  await page.send("Page.navigate", { url: `http://127.0.0.1:${compressingPort}/index.html` });
  const loading = await waitFor(() => page.evaluate(`(() => { const p = document.getElementById("status");
    return !!p && !p.hidden && !window.orvapp.frames() && p.textContent; })()`));
  check(!!loading && loading.startsWith("Loading"), `a slow link shows the loading line (${JSON.stringify(loading)})`);
  const loadingPlace = await page.rect("#stage");
  const slowFrame = await waitFor(() => page.evaluate("window.orvapp.frames() > 0"), 30000);
  const shownPlace = await page.rect("#stage");
  check(shownPlace.y === loadingPlace.y && shownPlace.height === loadingPlace.height,
        `the screen keeps its place when the loading line goes (${loadingPlace.y} and ${shownPlace.y})`);
  console.log(`figure: first frame ${Date.now() - slowStart} ms after the start of the load on ` +
              "500 kbit/s with 400 ms latency, the files sent compressed");
  check(slowFrame, "the first frame comes on a slow link, from the compressed files");
  const encodings = await page.evaluate(`performance.getEntriesByType("resource")
      .filter((e) => /orvapp\\.(js|wasm)$/.test(e.name)).map((e) => e.encodedBodySize < e.decodedBodySize)`);
  check(encodings.length === 2 && encodings.every((e) => e), `the module came compressed (${encodings})`);
  await page.send("Network.emulateNetworkConditions",
                  { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await page.send("Network.setCacheDisabled", { cacheDisabled: false });

  await page.send("Page.navigate", { url: `http://127.0.0.1:${port}/index.html` });
  await waitFor(() => page.evaluate("!!(window.orvapp && window.orvapp.screen())"));
  await page.evaluate("window.orvapp.setClock(1995, 3, 7, 9, 5)");
  const firstFrame = await waitFor(() => page.evaluate("window.orvapp.firstFrameMs()"));
  const last = (name) => [...requests.values()].filter((r) => r.url.endsWith("/" + name)).pop();
  const wasm = last("orvapp.wasm");
  const js = last("orvapp.js");
  check(wasm && js && js.finished && wasm.sent <= js.finished,
        "the wasm is asked for before orvapp.js has come (preloaded, beside it)");
  console.log(`figure: first frame ${firstFrame.toFixed(0)} ms after the page's start`);
  check(await page.evaluate(`document.getElementById("status").hidden`),
        "the loading line is gone once the first frame shows");
  const icon = await page.evaluate(`(document.querySelector("link[rel=icon]") || {}).href || ""`);
  check(icon.startsWith("data:image/"), "the page has its favicon inline");
  check(await page.evaluate(`!!document.querySelector("a[href='FONT-LICENSE.txt']")`),
        "the page links the font's licence");
  const heading = await page.evaluate(`(document.querySelector("h1") || {}).textContent`);
  check(heading === "ORVANTE Application Generator", `the page has a heading (${JSON.stringify(heading)})`);
  // The contrast of the links against the page's background, as WCAG reckons it.
  const contrasts = await page.evaluate(`(() => {
    const rgb = (css) => css.match(/\\d+(\\.\\d+)?/g).slice(0, 3).map(Number);
    const luminance = (css) => rgb(css).map((v) => v / 255)
        .map((c) => c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4)
        .reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
    const background = luminance(getComputedStyle(document.body).backgroundColor);
    return [...document.querySelectorAll("a")].map((a) => {
      const l = luminance(getComputedStyle(a).color);
      return (Math.max(l, background) + 0.05) / (Math.min(l, background) + 0.05);
    });
  })()`);
  check(contrasts.length > 0 && contrasts.every((c) => c >= 4.5),
        `the links' contrast is at least 4.5 (${contrasts.map((c) => c.toFixed(1))})`);

  // The first menu, and its picture.
  await expectScreen(page, want[0], "the first menu is the terminal program's");
  check(await page.focused() === "keys", "the keys go to the program at the start");
  const menuShot = await page.canvasShot();
  writeFileSync(join(outDir, "browser-menu.png"), menuShot.png);
  check(menuShot.image.width === 720 && menuShot.image.height === 400,
        `the canvas is 720x400 (${menuShot.image.width}x${menuShot.image.height})`);
  const block = want[0].cells.findIndex((v, i) => i % 2 === 0 && v === 0xdb) / 2;
  checkCellPixels(menuShot.image, want[0], block % kColumns + 1, Math.floor(block / kColumns) + 1,
                  "a logo block");
  checkCellPixels(menuShot.image, want[0], 16, 15, "the highlight's blank");
  checkCellPixels(menuShot.image, want[0], 17, 15, "the highlight's P");
  const menuCpu = await page.cpuShare(2000);
  console.log(`figure: CPU at the menu ${(menuCpu * 100).toFixed(1)}% of a core (target 1%)`);
  const menuTimers = await timersPerSecond((e) => page.evaluate(e), 2000);
  console.log(`figure: timers a second at the idle menu ${menuTimers.toFixed(1)} (target 0)`);
  check(menuTimers === 0, "the idle menu waits on events, with no timer");
  await sleep(kSettleMs);
  const menuCost = await browserCpu(browser.pid);
  check(!(await page.beforeUnloadAsks()), "a reload at the menu does not ask");

  // The browser keeps its own shortcuts; Tab leaves the screen and Shift-Tab comes back.
  const shortcuts = [["Digit1", "1", "c"], ["Digit9", "9", "c"], ["Digit2", "2", "a"],
                     ["KeyL", "l", "c"], ["KeyD", "d", "a"], ["F6", "F6", ""],
                     ["ArrowLeft", "ArrowLeft", "a"], ["KeyP", "p", "c"], ["KeyH", "h", "c"],
                     ["KeyJ", "j", "c"], ["KeyU", "u", "c"], ["KeyC", "C", "cs"], ["KeyK", "K", "cs"],
                     ["F5", "F5", ""], ["KeyR", "r", "c"], ["KeyW", "w", "c"],
                     ["Equal", "+", "cs"], ["Equal", "=", "c"], ["Minus", "-", "c"],
                     ["Digit0", "0", "c"]];
  const takenShortcuts = await page.taken(shortcuts);
  check(takenShortcuts.every((t) => !t),
        "Ctrl+1..9, Alt+1..9, Ctrl+L, Alt+D, F6, Alt+Left, Ctrl+P/H/J/U, Ctrl+Shift+C/K, F5, " +
            "Ctrl+R, Ctrl+W and the zoom's Ctrl++ (Ctrl+Shift+=), Ctrl+=, Ctrl+- and Ctrl+0 stay " +
            "the browser's " +
            shortcuts.filter((k, i) => takenShortcuts[i]).map((k) => k[0] + "+" + k[2]).join(" "));
  check(JSON.stringify(await page.taken([["KeyA", "a", "c"], ["F6", "F6", "s"]])) === "[true,true]",
        "Ctrl+A and Shift+F6 are the program's");
  await page.key("Tab", "Tab", 9);
  const tabbedTo = await page.focused();
  check(tabbedTo !== "keys", `Tab leaves the screen (to ${tabbedTo})`);
  await page.key("Tab", "Tab", 9, { modifiers: 8 });
  check(await page.focused() === "keys", "Shift+Tab comes back to the screen");
  await page.key("F", "KeyF", 70, { modifiers: 2 | 8 });  // Ctrl+Shift+F: the focus mode
  const focusMode = await page.evaluate(`document.getElementById("focus-mode").getAttribute("aria-pressed")`);
  check(focusMode === "true", "Ctrl+Shift+F turns the focus mode on, and its button shows it");
  check(JSON.stringify(await page.taken([["Tab", "Tab", ""]])) === "[true]",
        "in the focus mode Tab is the program's");
  await page.key("F", "KeyF", 70, { modifiers: 2 | 8 });
  check(JSON.stringify(await page.taken([["Tab", "Tab", ""]])) === "[false]",
        "and out of it, the browser's again");
  await expectScreen(page, want[0], "the menu stands through the browser's keys");

  // The menu at a person's pace: the live line says the highlighted caption, the accessibility
  // tree holds the captions.
  await page.downAtPace(1);
  await page.expectSaid("BOARD, 2 of 4", "the highlighted caption");
  await page.key("ArrowUp", "ArrowUp", 38);
  await page.expectSaid("PPE CODER, 1 of 4", "the caption highlighted again");
  const menuText = await page.accessibleText();
  check(["PPE CODER", "BOARD", "CREDITS", "QUIT"].every((c) => menuText.includes(c)),
        "the accessibility tree holds the menu's captions");

  // The form, typed key by key at a person's pace.
  // A correction at a person's pace: the mirror follows the canvas frame by frame, and the live
  // line says the field's whole value once the keys stop, with nothing of the other rows.
  await page.typeAtPace(kApplicationKeys.slice(0, 1));
  await page.expectSaid("PPE CODER form. Handle: blank", "the form's kind and its first field");
  await page.watchMirror();
  await page.typeAtPace("a");
  await page.expectSaid("Handle: a", "the first letter typed");
  check(await page.said() === "Handle: a", `only the field is said (${JSON.stringify(await page.said())})`);
  await page.typeAtPace("bce");
  await page.backspace();
  await sleep(kPaceMs);
  await page.typeAtPace("f");
  await page.expectSaid("Handle: abcf", "the value after the correction");
  const mirrored = await waitFor(async () => (await page.mirrorRow(11)).startsWith("   Handle : [abcf "));
  check(mirrored, `the mirror says abcf (${JSON.stringify(await page.mirrorRow(11))})`);
  const watched = await page.stopMirrorWatch();
  check(watched.frames > 10 && watched.mismatches.length === 0,
        `the mirror said what the screen showed at each of ${watched.frames} frames ` +
            JSON.stringify(watched.mismatches.slice(0, 3)));
  const fieldName = await page.keysName();
  check(fieldName === "Handle: abcf", `the keys' element is named for the field (${JSON.stringify(fieldName)})`);
  const keysValue = await page.evaluate(`document.getElementById("keys").value`);
  check(keysValue === "", `with keys alone the keys' element holds no text for a reader (${JSON.stringify(keysValue)})`);
  for (let i = 0; i < 4; ++i) {
    await page.backspace();
    await sleep(kPaceMs);
  }
  await page.typeAtPace(kApplicationKeys.slice(1, 6));
  await page.expectSaid("Handle: Quill", "what is typed");
  const formCpu = await page.cpuShare(1500);
  console.log(`figure: CPU at a form ${(formCpu * 100).toFixed(1)}% of a core`);
  check(await page.beforeUnloadAsks(), "a reload in a form asks first");
  await page.typeAtPace(kApplicationKeys.slice(6));
  await expectScreen(page, want[1], "the filled form, typed at a person's pace, is the terminal program's");
  const formText = await page.accessibleText();
  check(["Handle", "Real Name".slice(5), "Quill", "Sam Sample", "Springfield", "none yet"]
            .every((c) => formText.includes(c)),
        "the accessibility tree holds the labels and the typed answers");
  const formShot = await page.canvasShot();
  writeFileSync(join(outDir, "browser-form.png"), formShot.png);
  checkCellPixels(formShot.image, want[1], 4, 11, "the label's white");
  checkCellPixels(formShot.image, want[1], 6, 11, "the label's light green");
  checkCellPixels(formShot.image, want[1], 8, 11, "the label's dark grey");

  // The save: the saved message, the file kept and listed, the spinner.
  await page.type("\r");
  await expectScreen(page, want[2], "the saved message is the terminal program's", [[25, 25]]);
  const keptBase64 = await waitFor(() => page.evaluate(keptFileScript("ORV-PPE.APP"), true));
  const file = keptBase64 && Buffer.from(keptBase64, "base64");
  const example = exampleFile();
  check(file && Buffer.compare(file, example) === 0,
        "the file ORV-PPE.APP kept under the screen is the worked example, byte for byte" +
            (file ? ` (${file.length} bytes)` : " (none listed)"));
  check(file && Buffer.compare(file, readFileSync(join(terminalDir, "ORV-PPE.APP"))) === 0,
        "the kept file is the terminal program's file");
  await page.expectSaid("ORV-PPE.APP", "the saved message");
  check((await page.said()).includes("kept in this browser"), "and says where the file is kept");
  check((await page.said()).includes("Press Enter to Continue"), "and the prompt to continue");
  check(!(await page.beforeUnloadAsks()), "once the form is saved a reload does not ask");
  check(await page.focused() === "keys", "after the save the keys are still the program's");
  const rate = await page.evaluate(`new Promise((resolve) => {
    const spinner = ${cellIndex(25, 25)};
    let last = -1, turns = 0;
    const start = performance.now();
    (function look() {
      const now = window.orvapp.screen().cells[spinner];
      if (last >= 0 && now !== last) ++turns;
      last = now;
      const spent = performance.now() - start;
      if (spent < 2000) setTimeout(look, 4); else resolve(turns * 1000 / spent);
    })();
  })`, true);
  check(rate >= 15 && rate <= 25, `the spinner turns at about 20 frames a second (${rate.toFixed(1)})`);
  const saidAtSpinner = await page.said();
  const spinnerCpu = await page.cpuShare(2000);
  check(await page.said() === saidAtSpinner, "the live line does not follow the spinner");
  console.log(`figure: CPU at the spinner ${(spinnerCpu * 100).toFixed(1)}% of a core (target 3%)`);
  const spinnerCost = await browserCpu(browser.pid);
  await printScriptTime(page, "the spinner");
  await printTraceTime(browser, "the spinner");
  check(readdirSync(downloads).length === 0, "no download started by itself " + readdirSync(downloads));

  // QUIT at a person's pace: the Enter after the save reaches the program, then a pause on
  // QUIT before Enter; the line under the canvas says the program ended.
  await page.typeAtPace("\r");
  await expectScreen(page, want[3], "the Enter after the save reaches the program: the menu");
  await page.downAtPace(3);
  await sleep(kQuitPauseMs);
  await page.type("\r");
  await expectScreen(page, want[4], "QUIT at a person's pace leaves the menu and sign-off");
  const ended = await waitFor(() => page.evaluate(`(() => { const p = document.getElementById("ended");
    return !p.hidden && p.textContent.replace(/\\s+/g, " ").trim(); })()`));
  check(ended === "The program has ended. Start again",
        `the line under the canvas: ${JSON.stringify(ended)}`);
  check(!(await page.evaluate("window.orvapp.running()")), "the program has ended");
  await page.expectSaid("The program has ended.", "that the program has ended");
  const saidLater = await waitFor(async () => (await page.said()) !== "The program has ended.", 1000);
  check(!saidLater, `and nothing after it (${JSON.stringify(await page.said())})`);
  check(await page.focused() === "restart", "the focus is on Start again");
  check(JSON.stringify(await page.taken([["KeyA", "a", ""]])) === "[false]",
        "the ended program takes no keys");

  // Start again: the menu comes back and keys reach the new program.
  await page.click("#restart");
  await expectScreen(page, want[0], "Start again shows the first menu");
  await page.down();
  const moved = await waitFor(async () => {
    const s = await page.screen();
    return s && s.cells[cellIndex(15, 16) + 1] !== want[0].cells[cellIndex(15, 16) + 1];
  });
  check(!!moved, "the new program takes keys");
  // The credits' spinner, with no cursor blinking under it: what the spinner alone costs.
  await page.down();
  await page.type("\r");
  const credits = await waitFor(() => page.evaluate(
      `document.getElementById("mirror").textContent.includes("Press Enter to Continue")`));
  check(!!credits, "the credits show their prompt to continue");
  await sleep(kSettleMs);
  const creditsCost = await browserCpu(browser.pid);
  check(await page.evaluate(`document.getElementById("ended").hidden`), "the ended line is gone");

  // Printed, the page shows the screen without its controls. Last, as the controls hidden for
  // print take the focus with them.
  await page.send("Emulation.setEmulatedMedia", { media: "print" });
  const printed = await page.evaluate(`["screen", "soft-keys", "controls", "restart", "keys"].map((id) =>
      getComputedStyle(document.getElementById(id)).display)`);
  check(printed[0] !== "none" && printed.slice(1).every((d) => d === "none"),
        `printed, the screen shows and the controls do not (${printed})`);
  await page.send("Emulation.setEmulatedMedia", { media: "" });

  // The same browser with the empty page, now that it has long started.
  await page.send("Page.navigate", { url: kEmptyPage });
  await waitFor(() => page.evaluate(`document.title === "empty"`));
  await sleep(kSettleMs);
  emptyCpu = await browserCpu(browser.pid);
  cpuFigure("Chromium", "the idle menu", menuCost, emptyCpu, "1 ms/s");
  cpuFigure("Chromium", "the spinner", spinnerCost, emptyCpu, "15 ms/s");
  await page.send("Page.navigate", { url: kOneCellPage });
  await waitFor(() => page.evaluate(`document.title === "one cell"`));
  await sleep(kSettleMs);
  const oneCellCpu = await browserCpu(browser.pid);
  cpuFigure("Chromium", "a page that turns one cell and nothing else", oneCellCpu, emptyCpu, "none");
  await printTraceTime(browser, "a page that turns one cell");
  beyondOneCell("Chromium", spinnerCost, oneCellCpu);
  cpuFigure("Chromium", "the credits' spinner, no cursor blinking", creditsCost, emptyCpu, "15 ms/s");
  beyondOneCell("Chromium", creditsCost, oneCellCpu, "the credits' spinner");
  await page.send("Page.navigate", { url: `http://127.0.0.1:${port}/index.html` });
  await waitFor(() => page.evaluate("!!(window.orvapp && window.orvapp.screen())"));
  await expectScreen(page, want[0], "the page loaded again shows the first menu");
  await page.down();

  // Pasted text is typed: a line end as Enter (CR LF as one), a character code page 437 lacks
  // left out. Enter on BOARD, then the handle: the cursor goes on to the Name field.
  await page.paste("\r");
  await page.paste("Qu\u20acill\r\n");
  const pasted = await waitFor(async () => {
    const s = await page.screen();
    return s && s.column === 57 && s.row === 11 && s;
  });
  const rowText = (s, row, from, to) => s && String.fromCharCode(
      ...s.cells.filter((v, i) => i % 2 === 0).slice(cellIndex(from, row) / 2, cellIndex(to, row) / 2));
  check(rowText(pasted, 11, 14, 20) === "Quill ", `pasted text typed into the board form (${JSON.stringify(rowText(pasted, 11, 14, 20))})`);

  // A dead key composes: ´ then e gives é (code page 437's 130).
  await page.key("Dead", "Equal", 187);
  await page.send("Input.imeSetComposition", { text: "\u00b4", selectionStart: 1, selectionEnd: 1 });
  await page.send("Input.insertText", { text: "\u00e9" });
  const composed = await waitFor(async () => {
    const s = await page.screen();
    return s && s.cells[cellIndex(57, 11)] === 130 && s;
  });
  check(!!composed, "a dead key and e compose é, byte 130");
  // Ctrl+V and Shift+Insert paste from the clipboard.
  await browser.send("Browser.grantPermissions", { permissions: ["clipboardReadWrite", "clipboardSanitizedWrite"],
                                                   origin: `http://127.0.0.1:${port}` });
  await page.evaluate(`navigator.clipboard.writeText("xy")`, true);
  await page.send("Input.dispatchKeyEvent", { type: "rawKeyDown", key: "Insert", code: "Insert",
                                              windowsVirtualKeyCode: 45, modifiers: 8, commands: ["paste"] });
  await page.send("Input.dispatchKeyEvent", { type: "keyUp", key: "Insert", code: "Insert",
                                              windowsVirtualKeyCode: 45, modifiers: 8 });
  await page.send("Input.dispatchKeyEvent", { type: "rawKeyDown", key: "v", code: "KeyV",
                                              windowsVirtualKeyCode: 86, modifiers: 2, commands: ["paste"] });
  await page.send("Input.dispatchKeyEvent", { type: "keyUp", key: "v", code: "KeyV",
                                              windowsVirtualKeyCode: 86, modifiers: 2 });
  const clipboardPasted = await waitFor(async () => {
    const s = await page.screen();
    return rowText(s, 11, 57, 62) === "\x82xyxy" && s;
  });
  check(!!clipboardPasted, `Shift+Insert and Ctrl+V paste (${JSON.stringify(rowText(await page.screen(), 11, 57, 62))})`);
  // A dead key as some browsers send it: the e that follows is a plain keydown, outside any
  // composition, and the composed é comes as its text.
  await page.key("Dead", "Quote", 222);
  await page.send("Input.dispatchKeyEvent", { type: "keyDown", key: "e", code: "KeyE", text: "\u00e9",
                                              unmodifiedText: "e", windowsVirtualKeyCode: 69 });
  await page.send("Input.dispatchKeyEvent", { type: "keyUp", key: "e", code: "KeyE", windowsVirtualKeyCode: 69 });
  const deadComposed = await waitFor(async () => rowText(await page.screen(), 11, 57, 63) === "\x82xyxy\x82");
  check(deadComposed, `a plain keydown after a dead key gives the composed é (${JSON.stringify(rowText(await page.screen(), 11, 57, 63))})`);

  // The full-screen control fills the display and leaves the keys with the program.
  await page.click("#full-screen");
  const full = await waitFor(() => page.evaluate("!!document.fullscreenElement"), 3000);
  check(full, "the Full screen button fills the display");
  check(await page.focused() === "keys", "and the keys stay the program's");
  await page.click("#full-screen");
  check(await waitFor(() => page.evaluate("!document.fullscreenElement"), 3000),
        "a second press leaves full screen");

  // Narrow windows show the whole screen: fitted to the width at 720:400.
  for (const [width, height, ratio] of [[600, 700, 1], [1000, 700, 1.5]]) {
    await page.send("Emulation.setDeviceMetricsOverride",
                    { width, height, deviceScaleFactor: ratio, mobile: false });
    const box = await waitFor(async () => {
      const r = await page.rect("#screen");
      return r.x >= 0 && r.x + r.width <= width + 0.5 && Math.abs(r.width * 400 - r.height * 720) < 720 &&
             (ratio === 1 || r.width === 960) && r;
    }, 2000);
    check(!!box, `at ${width} px (ratio ${ratio}) the whole screen shows (${JSON.stringify(box || await page.rect("#screen"))})`);
    if (ratio !== 1) {
      check(box && box.width === 960, `a whole number of the display's pixels to a pixel (${box && box.width})`);
    }
  }
  check(await page.beforeUnloadAsks(), "a reload in the board form asks first");

  await phone(browser, page, port, downloads);
  if (process.env.ORVAPP_BROWSERS !== "chromium") await firefox(want, port);
  if (process.env.ORVAPP_BROWSERS !== "chromium") await firefoxOnX(want, port);
  await chromiumOnX(want, port);

  check(pageErrors.length === 0, "no error on the page " + pageErrors.join("; "));
  check(foreign.length === 0, "nothing fetched from another host " + foreign.join(" "));
  check(missing.length === 0, "nothing the page asks for is missing (a favicon) " + missing.join(" "));
}


// ---- Firefox over WebDriver BiDi: a websocket on --remote-debugging-port, spoken by the test's
// own client (text frames only, masked as a client must).
function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function openSocket(port, path) {
  return new Promise((resolve, reject) => {
    const socket = createConnection({ host: "127.0.0.1", port });
    const key = randomBytes(16).toString("base64");
    const listeners = [];
    let buffered = Buffer.alloc(0);
    let open = false;
    let text = [];
    socket.on("error", reject);
    socket.on("connect", () => socket.write(
        `GET ${path} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\n` +
        `Connection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n\r\n`));
    function sendFrame(opcode, payload) {
      const mask = randomBytes(4);
      const length = payload.length;
      const head = length < 126 ? Buffer.from([0x80 | opcode, 0x80 | length])
          : length < 65536 ? Buffer.from([0x80 | opcode, 0x80 | 126, length >> 8, length & 255])
          : Buffer.concat([Buffer.from([0x80 | opcode, 0x80 | 127, 0, 0, 0, 0]),
                           Buffer.from([length >>> 24, (length >> 16) & 255, (length >> 8) & 255, length & 255])]);
      const body = Buffer.from(payload);
      for (let i = 0; i < body.length; ++i) body[i] ^= mask[i & 3];
      socket.write(Buffer.concat([head, mask, body]));
    }
    socket.on("data", (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      if (!open) {
        const end = buffered.indexOf("\r\n\r\n");
        if (end < 0) return;
        const head = buffered.subarray(0, end).toString();
        if (!head.startsWith("HTTP/1.1 101")) { reject(new Error("no websocket: " + head)); return; }
        buffered = buffered.subarray(end + 4);
        open = true;
        resolve({ send: (message) => sendFrame(1, Buffer.from(message)), listeners,
                  close: () => socket.destroy() });
      }
      for (;;) {
        if (buffered.length < 2) return;
        let length = buffered[1] & 127;
        let at = 2;
        if (length === 126) { if (buffered.length < 4) return; length = buffered.readUInt16BE(2); at = 4; }
        else if (length === 127) { if (buffered.length < 10) return; length = Number(buffered.readBigUInt64BE(2)); at = 10; }
        if (buffered.length < at + length) return;
        const opcode = buffered[0] & 15;
        const fin = (buffered[0] & 0x80) !== 0;
        const payload = buffered.subarray(at, at + length);
        buffered = buffered.subarray(at + length);
        if (opcode === 9) sendFrame(10, payload);
        if (opcode === 1 || opcode === 0) {
          text.push(payload);
          if (fin) {
            const message = Buffer.concat(text).toString();
            text = [];
            for (const listener of listeners) listener(message);
          }
        }
      }
    });
  });
}

// Firefox with its WebDriver BiDi: headless, or on the X display given, as a person's window.
async function startFirefox(downloads, display = null) {
  const port = await freePort();
  const profile = join(work, display ? "firefox-x-profile" : "firefox-profile");
  mkdirSync(profile);
  // Downloads go to the test's folder without a question; the downloads panel keeps its default
  // (it opens on each download).
  writeFileSync(join(profile, "user.js"), [
    ["browser.download.dir", downloads], ["browser.download.folderList", 2],
    ["browser.download.useDownloadDir", true], ["browser.shell.checkDefaultBrowser", false],
    ["datareporting.policy.dataSubmissionEnabled", false], ["app.update.disabledForTesting", true],
    ["browser.aboutwelcome.enabled", false], ["network.proxy.type", 0],
    // The remote agent would put the focus manager in its test mode, in which a text field takes
    // no input method: a dead key would not compose there as it does for a person.
    ...(display ? [["focusmanager.testmode", false]] : []),
  ].map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});`).join("\n") + "\n");
  const env = { ...process.env, MOZ_CRASHREPORTER_DISABLE: "1" };
  if (display) env.DISPLAY = display;
  const firefox = spawn("firefox-esr", [...(display ? [] : ["--headless"]), "--no-remote", "--profile", profile,
                                        "--remote-debugging-port", String(port), "--width=1000",
                                        "--height=700", "about:blank"],
                        { stdio: ["ignore", "pipe", "pipe"], detached: true, env });
  children.push(firefox);
  let said = "";
  firefox.stderr.on("data", (d) => { said += d; });
  firefox.stdout.on("data", (d) => { said += d; });
  const listening = await waitFor(() => said.includes("WebDriver BiDi listening"), 30000);
  if (!listening) throw new Error("Firefox did not start its WebDriver BiDi: " + said.slice(-2000));
  const socket = await openSocket(port, "/session");
  let nextId = 1;
  const pending = new Map();
  socket.listeners.push((text) => {
    const message = JSON.parse(text);
    if (message.id && pending.has(message.id)) {
      const { resolve, reject } = pending.get(message.id);
      pending.delete(message.id);
      if (message.type === "error") reject(new Error(message.error + ": " + message.message));
      else resolve(message.result);
    }
  });
  function send(method, params = {}) {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => { pending.delete(id); reject(new Error(method + " got no answer")); },
                               kCommandMs);
      pending.set(id, { resolve: (r) => { clearTimeout(timer); resolve(r); },
                        reject: (e) => { clearTimeout(timer); reject(e); } });
      socket.send(JSON.stringify({ id, method, params }));
    });
  }
  await send("session.new", { capabilities: {} });
  const { contexts } = await send("browsingContext.getTree", {});
  const context = contexts[0].context;
  await send("script.addPreloadScript", { functionDeclaration: `() => ${countTimersScript}` });
  return {
    send, context, pid: firefox.pid,
    async evaluate(expression) {
      const r = await send("script.evaluate", {
        expression: `(async () => JSON.stringify(await (${expression})))()`, awaitPromise: true,
        target: { context } });
      if (r.type === "exception") throw new Error(expression + ": " + r.exceptionDetails.text);
      return r.result.value === undefined ? undefined : JSON.parse(r.result.value);
    },
    screen() { return this.evaluate("window.orvapp ? window.orvapp.screen() : null"); },
    focused() { return this.evaluate("document.activeElement && document.activeElement.id"); },
    // Keys as WebDriver names them: characters, and \uE007 Enter, \uE015 Down, \uE004 Tab.
    keys(text, pauseMs = 0) {
      const actions = [];
      for (const c of text) {
        const value = c === "\r" ? "\uE007" : c;
        actions.push({ type: "keyDown", value }, { type: "keyUp", value });
        if (pauseMs) actions.push({ type: "pause", duration: pauseMs });
      }
      return send("input.performActions",
                  { context, actions: [{ type: "key", id: "keyboard", actions }] });
    },
    chord(modifier, value) {
      return send("input.performActions", { context, actions: [{ type: "key", id: "keyboard", actions: [
        { type: "keyDown", value: modifier }, { type: "keyDown", value }, { type: "keyUp", value },
        { type: "keyUp", value: modifier }] }] });
    },
  };
}

// Firefox with a downloads folder of its own (on `display`, or headless), the page loaded and its
// clock set to the worked example's; `expect` checks a screen against the terminal program's,
// its checks named after `label`.
async function openInFirefox(port, folder, display, label) {
  const downloads = join(work, folder);
  mkdirSync(downloads);
  const fx = await startFirefox(downloads, display);
  await fx.send("browsingContext.navigate",
                { context: fx.context, url: `http://127.0.0.1:${port}/index.html`, wait: "complete" });
  await waitFor(() => fx.evaluate("!!(window.orvapp && window.orvapp.screen())"));
  await fx.evaluate("window.orvapp.setClock(1995, 3, 7, 9, 5)");
  const expect = async (screen, what, masked = []) => {
    let last = "";
    await waitFor(async () => { last = difference(await fx.screen(), screen, masked); return last === ""; });
    check(last === "", label + ": " + what + (last ? " (" + last + ")" : ""));
  };
  return { fx, expect, downloads };
}

// The page in Firefox: the application typed, the download, the Enter after it, Tab and QUIT
// at a person's pace.
async function firefox(want, port) {
  const { fx, expect, downloads } = await openInFirefox(port, "firefox-downloads", null, "Firefox");
  await expect(want[0], "the first menu is the terminal program's");
  check(await fx.focused() === "keys", "Firefox: the keys go to the program at the start");
  const fxMenuTimers = await timersPerSecond((e) => fx.evaluate(e), 2000);
  console.log(`figure: Firefox: timers a second at the idle menu ${fxMenuTimers.toFixed(1)} (target 0)`);
  const earlyMenuCost = await browserCpu(fx.pid);
  // Headless, the window never has the system's focus; what it had before the save it keeps.
  const windowFocused = await fx.evaluate("document.hasFocus()");
  await fx.keys("\uE004");
  check(await fx.focused() !== "keys", "Firefox: Tab leaves the screen");
  await fx.chord("\uE008", "\uE004");
  check(await fx.focused() === "keys", "Firefox: Shift+Tab comes back");
  await fx.keys(kApplicationKeys, 5);
  await expect(want[1], "the filled form is the terminal program's");
  // What the canvas holds, as Firefox drew it: the cells' colours are the VGA's.
  const canvasPng = await fx.evaluate(`document.getElementById("screen").toDataURL("image/png")`);
  const canvasImage = decodePng(Buffer.from(canvasPng.split(",")[1], "base64"));
  checkCellPixels(canvasImage, want[1], 4, 11, "Firefox: the label's white");
  checkCellPixels(canvasImage, want[1], 6, 11, "Firefox: the label's light green");
  checkCellPixels(canvasImage, want[1], 8, 11, "Firefox: the label's dark grey");
  const block = want[1].cells.findIndex((v, i) => i % 2 === 0 && v === 0xdb) / 2;
  if (block >= 0) {
    checkCellPixels(canvasImage, want[1], block % kColumns + 1, Math.floor(block / kColumns) + 1,
                    "Firefox: a block");
  }
  // The accessibility tree names the keys' element for the field the cursor is in.
  const fieldName = "If You Have Ever Released ANY PPE's List Them: none yet";
  const named = await waitFor(async () => {
    const { nodes } = await fx.send("browsingContext.locateNodes",
                                    { context: fx.context, locator: { type: "accessibility", value: { name: fieldName } } });
    return nodes.length > 0;
  }, 5000);
  check(named, "Firefox: the accessibility tree names the keys' element for the field and its value");
  await fx.keys("\r");
  await expect(want[2], "the saved message is the terminal program's", [[25, 25]]);
  const kept = await waitFor(() => fx.evaluate(keptFileScript("ORV-PPE.APP")));
  check(kept && Buffer.compare(Buffer.from(kept, "base64"), exampleFile()) === 0,
        "Firefox: the kept file is the worked example, byte for byte");
  const spinnerCost = await browserCpu(fx.pid);
  const focus = await waitFor(() => fx.evaluate(
      `document.hasFocus() === ${windowFocused} && document.activeElement.id === "keys"`), 3000);
  check(focus, "Firefox: after the save the keys are still the program's");
  await sleep(kPaceMs);
  await fx.keys("\r");
  await expect(want[3], "the Enter after the save reaches the program");
  await fx.keys("\uE015\uE015\uE015", kPaceMs);
  await sleep(kQuitPauseMs);
  await fx.keys("\r");
  await expect(want[4], "QUIT at a person's pace leaves the menu and sign-off");
  const ended = await waitFor(() => fx.evaluate(`!window.orvapp.running() && !document.getElementById("ended").hidden`));
  check(ended, "Firefox: the line under the canvas says the program has ended");
  const lastSaid = await fx.evaluate(`document.getElementById("said").textContent`);
  check(lastSaid === "The program has ended.", `Firefox: the live line's last words (${JSON.stringify(lastSaid)})`);
  check(await fx.focused() === "restart", "Firefox: the focus is on Start again");

  // Shift+Insert and Ctrl+V paste in Firefox too: text copied from a field of the page with
  // Ctrl+C, pasted into the handle of a new program's form.
  await fx.evaluate(`(() => { document.getElementById("restart").click(); return true; })()`);
  await expect(want[0], "Start again shows the first menu");
  await fx.keys("\r");
  await waitFor(async () => { const s = await fx.screen(); return s && s.cursorVisible; });
  await fx.evaluate(`(() => { const field = document.createElement("input");
    field.id = "copied"; field.value = "xy"; document.body.append(field); field.select();
    return true; })()`);
  await fx.chord("\uE009", "c");
  await fx.evaluate(`(() => { document.getElementById("copied").remove();
    document.getElementById("keys").focus(); return true; })()`);
  await fx.chord("\uE008", "\uE016");  // Shift+Insert
  await fx.chord("\uE009", "v");
  const pasted = await waitFor(async () => {
    const s = await fx.screen();
    const text = s && String.fromCharCode(...s.cells.filter((v, i) => i % 2 === 0)
                                              .slice(cellIndex(14, 11) / 2, cellIndex(18, 11) / 2));
    return text === "xyxy" && text;
  });
  check(!!pasted, "Firefox: Shift+Insert and Ctrl+V paste");
  check(await fx.evaluate(`(() => { const event = new Event("beforeunload", { cancelable: true });
    window.dispatchEvent(event); return event.defaultPrevented; })()`), "Firefox: a reload in a form asks first");
  for (const width of [600, 390]) {
    await fx.send("browsingContext.setViewport", { context: fx.context, viewport: { width, height: 700 } });
    const box = await waitFor(() => fx.evaluate(`(() => { const r = document.getElementById("screen")
      .getBoundingClientRect(); return r.x >= 0 && r.right <= ${width} + 0.5 && r.width > ${width} - 2 &&
      [r.width, r.height]; })()`), 3000);
    check(!!box, `Firefox: at ${width} px the whole screen shows (${box})`);
  }
  // The person downloads the kept file when they choose.
  check(readdirSync(downloads).length === 0, "Firefox: no download started by itself");
  await fx.evaluate(`(() => { document.querySelector("#file-list a").click(); return true; })()`);
  const saved = join(downloads, "ORV-PPE.APP");
  const file = await waitFor(() => existsSync(saved) && readFileSync(saved).length >= 515 && readFileSync(saved));
  check(file && Buffer.compare(file, exampleFile()) === 0, "Firefox: its link downloads the worked example, byte for byte");
  // The same browser with the empty page.
  await fx.send("browsingContext.navigate", { context: fx.context, wait: "complete",
                                             url: kEmptyPage });
  await sleep(kSettleMs);
  const emptyCpu = await browserCpu(fx.pid);
  cpuFigure("Firefox", "the spinner", spinnerCost, emptyCpu, "30 ms/s");
  await fx.send("browsingContext.navigate", { context: fx.context, wait: "complete", url: kOneCellPage });
  await sleep(kSettleMs);
  const oneCellCpu = await browserCpu(fx.pid);
  cpuFigure("Firefox", "a page that turns one cell and nothing else", oneCellCpu, emptyCpu, "none");
  beyondOneCell("Firefox", spinnerCost, oneCellCpu);
  // The idle menu again, now that the browser has long started, as the empty page was measured:
  // a browser just started keeps busy for a while with work of its own (the first figure).
  await fx.send("browsingContext.navigate", { context: fx.context, wait: "complete",
                                             url: `http://127.0.0.1:${port}/index.html` });
  await waitFor(() => fx.evaluate("!!(window.orvapp && window.orvapp.screen())"));
  await expect(want[0], "the page loaded again shows the first menu");
  await sleep(kSettleMs);
  const menuCost = await browserCpu(fx.pid);
  cpuFigure("Firefox", "the idle menu, just started", earlyMenuCost, emptyCpu, "1 ms/s");
  cpuFigure("Firefox", "the idle menu", menuCost, emptyCpu, "1 ms/s");
  await fx.keys("\uE015\uE015\r", kPaceMs);
  const credits = await waitFor(() => fx.evaluate(
      `document.getElementById("mirror").textContent.includes("Press Enter to Continue")`));
  check(!!credits, "Firefox: the credits show their prompt to continue");
  await sleep(kSettleMs);
  const creditsCost = await browserCpu(fx.pid);
  cpuFigure("Firefox", "the credits' spinner, no cursor blinking", creditsCost, emptyCpu, "30 ms/s");
  beyondOneCell("Firefox", creditsCost, oneCellCpu, "the credits' spinner");
  await fx.send("session.end", {}).catch(() => {});
}

// The worked example typed with X key events at a person's pace, saved, and the Enter after the
// save: each screen held against the terminal program's.
async function typeApplicationOnX(screen, expect, want) {
  await screen.type(kApplicationKeys);
  await expect(want[1], "the form typed with X key events at a person's pace is the terminal program's");
  await screen.keys("Return");
  await expect(want[2], "the saved message is the terminal program's", [[25, 25]]);
  await sleep(kPaceMs);
  await screen.keys("Return");
  await expect(want[3], "the Enter after the save reaches the program");
}

// ---- A virtual X server with a window manager, for browsers in windows of their own typed into
// with real X key events (xdotool), as a person's keyboard gives them.
async function startX() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                     { stdio: ["ignore", "ignore", "pipe", "pipe"], detached: true });
  children.push(xvfb);
  let number = "";
  xvfb.stdio[3].on("data", (d) => { number += d; });
  const ready = await waitFor(() => number.includes("\n"), 10000);
  if (!ready) throw new Error("Xvfb did not start");
  const display = ":" + number.trim();
  const wm = spawn("openbox", [], { stdio: "ignore", detached: true, env: { ...process.env, DISPLAY: display } });
  children.push(wm);
  const x = (tool, ...args) => execFileSync(tool, args, { env: { ...process.env, DISPLAY: display },
                                                         timeout: kWaitMs, encoding: "utf8" });
  // The window manager has taken the display when it names itself on the root window.
  const managed = await waitFor(() => { try { return x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").includes("window id"); } catch (e) { return false; } }, 10000);
  if (!managed) throw new Error("openbox did not start on " + display);
  // The US international layout, whose ' is a dead acute.
  x("setxkbmap", "us", "intl");
  return {
    display,
    x,
    // Keys as xdotool names them (Return, Down, dead_acute), kPaceMs apart.
    async keys(...names) {
      for (const name of names) {
        x("xdotool", "key", "--clearmodifiers", name);
        await sleep(kPaceMs);
      }
    },
    // Text typed key by key at a person's pace; \r is Return.
    async type(text) {
      for (const [i, part] of text.split("\r").entries()) {
        if (i > 0) await this.keys("Return");
        if (part) {
          x("xdotool", "type", "--delay", String(kPaceMs), part);
          await sleep(kPaceMs);
        }
      }
    },
    // Brings the window whose class is name to the front, with the keyboard's focus.
    activate(name) {
      const id = x("xdotool", "search", "--sync", "--onlyvisible", "--class", name).trim().split("\n")[0];
      x("xdotool", "windowactivate", "--sync", id);
      return id;
    },
  };
}

// Firefox in a window of its own on the virtual X server, with its downloads panel as it comes:
// a whole application typed with real X key events at a person's pace, the Enter after the save,
// the download the person asks for, and a dead key that composes é.
let theX = null;
async function sharedX() {
  if (!theX) theX = await startX();
  return theX;
}

function haveX() {
  const there = ["Xvfb", "openbox", "xdotool", "setxkbmap", "xprop"].every((tool) => {
    try { execFileSync("which", [tool], { stdio: "ignore" }); return true; } catch (e) { return false; }
  });
  return check(there, "Xvfb, openbox, xdotool, setxkbmap and xprop are there (tests/install_deps.sh installs them)");
}

async function firefoxOnX(want, port) {
  if (!haveX()) return;
  const screen = await sharedX();
  const { fx, expect, downloads } =
    await openInFirefox(port, "firefox-x-downloads", screen.display, "Firefox on X");
  await expect(want[0], "the first menu is the terminal program's");
  screen.activate("firefox");
  // A click on the screen's logo, away from the menu's captions, as a person's first click.
  const clickAt = async (across, down) => {
    const box = await fx.evaluate(`(() => { const r = document.getElementById("screen").getBoundingClientRect();
      return [window.mozInnerScreenX + r.x + r.width * ${across}, window.mozInnerScreenY + r.y + r.height * ${down}]; })()`);
    screen.x("xdotool", "mousemove", String(Math.round(box[0])), String(Math.round(box[1])), "click", "1");
  };
  await clickAt(0.5, 0.125);
  const focused = await waitFor(() => fx.evaluate(`document.hasFocus() && document.activeElement.id === "keys"`));
  check(focused, "Firefox on X: the window has the keyboard, and the page gives it to the program " +
                 (focused ? "" : await fx.evaluate(`[document.hasFocus(), document.activeElement && document.activeElement.id]`)));
  await typeApplicationOnX(screen, expect, want);
  // The person downloads the file from the list: Firefox's downloads panel opens; Escape closes
  // it and a click on the screen gives the keys back to the program.
  await fx.evaluate(`(() => { document.querySelector("#file-list a").click(); return true; })()`);
  const saved = join(downloads, "ORV-PPE.APP");
  const file = await waitFor(() => existsSync(saved) && readFileSync(saved).length >= 515 && readFileSync(saved));
  check(file && Buffer.compare(file, exampleFile()) === 0, "Firefox on X: the link downloads the worked example, byte for byte");
  // The panel drops from the toolbar's right: the person clicks the screen's lower left, and
  // again should the first click only have closed the panel.
  await screen.keys("Escape");
  const hasKeys = () => fx.evaluate(`document.hasFocus() && document.activeElement.id === "keys"`);
  let back = false;
  for (let click = 0; click < 2 && !back; ++click) {
    await clickAt(0.05, 0.8);
    back = await waitFor(hasKeys, 2000);
  }
  check(back, "Firefox on X: after the downloads panel a click on the screen gives the keys to the program " +
              (back ? "" : await fx.evaluate(`[document.hasFocus(), document.activeElement && document.activeElement.id]`)));
  // A dead key composes: ' (dead acute on the US international layout) then e is é, byte 130.
  await screen.keys("Return");
  await waitFor(async () => { const s = await fx.screen(); return s && s.cursorVisible; });
  await screen.keys("dead_acute", "e");
  const composed = await waitFor(async () => {
    const s = await fx.screen();
    return s && s.cells[cellIndex(14, 11)] === 130;
  });
  const got = (await fx.screen()).cells[cellIndex(14, 11)];
  check(!!composed, `Firefox on X: a dead key and e compose é into the field (byte ${got})`);
  await fx.send("session.end", {}).catch(() => {});
}

// Chromium in a window of its own on the virtual X server: the application typed with real X key
// events at a person's pace, the Enter after the save, and a dead key that composes é.
async function chromiumOnX(want, port) {
  if (!haveX()) return;
  const screen = await sharedX();
  const browser = startBrowser(screen.display);
  const target = await waitFor(async () => {
    const { targetInfos } = await browser.send("Target.getTargets");
    return targetInfos.find((t) => t.type === "page");
  });
  const { sessionId } = await browser.send("Target.attachToTarget", { targetId: target.targetId, flatten: true });
  const page = new Page(browser, sessionId);
  await page.send("Page.enable");
  await page.send("Page.navigate", { url: `http://127.0.0.1:${port}/index.html` });
  await waitFor(() => page.evaluate("!!(window.orvapp && window.orvapp.screen())"));
  await page.evaluate("window.orvapp.setClock(1995, 3, 7, 9, 5)");
  const expect = (screenWanted, what, masked = []) =>
    expectScreen(page, screenWanted, "Chromium on X: " + what, masked);
  await expect(want[0], "the first menu is the terminal program's");
  screen.activate("chromium");
  // A person's first click, on the screen's logo: the window's content begins below its frame
  // and toolbars, which take the outer size's difference.
  const box = await page.evaluate(`(() => { const r = document.getElementById("screen").getBoundingClientRect();
    return [window.screenX + (window.outerWidth - window.innerWidth) / 2 + r.x + r.width / 2,
            window.screenY + window.outerHeight - window.innerHeight + r.y + r.height * 0.3]; })()`);
  screen.x("xdotool", "mousemove", String(Math.round(box[0])), String(Math.round(box[1])), "click", "1");
  const hasKeys = () => page.evaluate(`document.hasFocus() && document.activeElement.id === "keys"`);
  check(await waitFor(hasKeys), "Chromium on X: the window has the keyboard, and the page gives it to the program");
  await typeApplicationOnX(screen, expect, want);
  await screen.keys("Return");
  await waitFor(async () => { const s = await page.screen(); return s && s.cursorVisible; });
  await screen.keys("dead_acute", "e");
  const composed = await waitFor(async () => {
    const s = await page.screen();
    return s && s.cells[cellIndex(14, 11)] === 130;
  });
  check(!!composed, `Chromium on X: a dead key and e compose é into the field (byte ${(await page.screen()).cells[cellIndex(14, 11)]})`);
}

// A phone of 390x844: the screen fitted to its width, the on-screen keys, a tap that brings
// the soft keyboard's element into focus, taps on the menu's captions, and a whole board
// application filled with the soft keyboard's text and the on-screen keys.
async function phone(browser, page, port, downloads) {
  await page.send("Emulation.setDeviceMetricsOverride",
                  { width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
  await page.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  await page.send("Page.navigate", { url: `http://127.0.0.1:${port}/index.html` });
  check(page.dialogs.includes("beforeunload"), "leaving the page in a form asked first");
  await waitFor(() => page.evaluate("!!(window.orvapp && window.orvapp.screen() && window.orvapp.frames() > 0)"));
  await page.evaluate("window.orvapp.setClock(1995, 3, 7, 9, 5)");
  // The file saved before the page was loaded again is still there, and its link downloads it.
  const listed = await waitFor(() => page.evaluate(keptNamesScript));
  check(listed === "ORV-PPE.APP", `a reload keeps the saved file, listed under the screen (${JSON.stringify(listed)})`);
  await page.tapElement("#file-list a");
  const downloaded = join(downloads, "ORV-PPE.APP");
  const downloadedFile = await waitFor(() => existsSync(downloaded) && readFileSync(downloaded).length >= 515 &&
                                             readFileSync(downloaded));
  check(downloadedFile && Buffer.compare(downloadedFile, exampleFile()) === 0,
        "its link downloads the worked example, byte for byte");
  await page.evaluate("document.activeElement.blur()");
  const box = await page.rect("#screen");
  check(box.x >= 0 && Math.abs(box.width - 390) < 1 && Math.abs(box.height - 390 * 400 / 720) < 1,
        `at 390 px the screen fills the width (${box.width.toFixed(0)}x${box.height.toFixed(0)})`);
  const softKeys = await page.rect("#soft-keys");
  check(softKeys.height > 0 && softKeys.y >= box.y + box.height, "the on-screen keys show below the screen");
  const softKey = (name) => page.tapElement(`#soft-keys button[data-code="${name}"]`);
  await page.tapCell(1, 1);
  const heldValue = await page.evaluate(`document.getElementById("keys").value`);
  check(heldValue === " ", `on a touch screen the keys' element holds a blank for the soft keyboard's Backspace (${JSON.stringify(heldValue)})`);
  // A tap on BOARD highlights it and brings the focus to the editable element.
  await page.tapCell(22, 16);
  check(await page.focused() === "keys", "a tap on the screen brings the focus to the editable element");
  await page.expectSaid("BOARD, 2 of 4", "the tapped caption");
  await page.tapCell(22, 16);
  const form = await waitFor(async () => { const s = await page.screen(); return s && s.cursorVisible && s; });
  check(!!form && form.row === 11, "a second tap runs it: the board form");
  const shot = await page.send("Page.captureScreenshot",
                                { format: "png", clip: { x: 0, y: 0, width: 390, height: 380, scale: 2 / 3 } });
  writeFileSync(join(outDir, "browser-phone.png"), Buffer.from(shot.data, "base64"));
  // The soft keyboard's text, and Enter and Backspace from the on-screen keys.
  const answers = ["Quill", "Sam Sample", "19", "Springfield", "OH", "5551234567", "5557653200",
                   "none", "Sysop of two boards", "", "", "TELNET BBS", "Ohio Net"];
  // A soft keyboard's Backspace is a deletion in the editable element (the first answer's), the
  // others come from the on-screen key.
  for (const [i, answer] of answers.entries()) {
    if (answer) await page.send("Input.insertText", { text: answer + "x" });
    if (answer && i === 0) await page.evaluate(`document.execCommand("delete")`);
    else if (answer) await softKey("Backspace");
    await softKey("Enter");
    await sleep(kPaceMs);
  }
  const kept = await waitFor(() => page.evaluate(keptFileScript("ORV-BRD.APP"), true));
  const file = kept && Buffer.from(kept, "base64");
  check(!!file && file.includes("Sam Sample") && file.includes("Springfield") && !file.includes("Quillx"),
        "the on-screen keys and the soft keyboard fill a whole board application" +
            (file ? ` (${file.length} bytes)` : " (none kept)"));
  // One link for all the files: a .zip that holds both, byte for byte.
  const zipped = await page.evaluate(`(async () => {
    const bytes = new Uint8Array(await (await fetch(document.getElementById("all-files").href)).arrayBuffer());
    let text = "";
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text);
  })()`, true);
  const zipPath = join(work, "all.zip");
  writeFileSync(zipPath, Buffer.from(zipped, "base64"));
  const unzipped = JSON.parse(execFileSync("python3", ["-c", `import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print(json.dumps({n: z.read(n).decode("latin1") for n in z.namelist()}))`, zipPath], { encoding: "utf8" }));
  check(Object.keys(unzipped).join(" ") === "ORV-BRD.APP ORV-PPE.APP" &&
        Buffer.compare(Buffer.from(unzipped["ORV-PPE.APP"], "latin1"), exampleFile()) === 0 &&
        Buffer.compare(Buffer.from(unzipped["ORV-BRD.APP"], "latin1"), file) === 0,
        `the link for all gives a .zip of both files (${Object.keys(unzipped)})`);
  await softKey("Enter");
  const menu = await waitFor(async () => { const s = await page.screen(); return s && !s.cursorVisible && s; });
  check(!!menu, "Enter on the on-screen keys continues to the menu");
  // The credits are a screen of text and nothing else: the live line reads it.
  await page.tapCell(22, 17);
  await sleep(kPaceMs);
  await page.tapCell(22, 17);
  await page.expectSaid("BACK WITH A VENGEANCE", "the credits");
  await softKey("Enter");
  await page.expectSaid("CREDITS, 3 of 4", "the menu again");
  await page.tapCell(22, 18);
  await sleep(kPaceMs);
  await page.tapCell(22, 18);
  const ended = await waitFor(() => page.evaluate("!window.orvapp.running()"));
  check(ended, "two taps on QUIT end the program");
  // Turned sideways, the whole screen and the on-screen keys show without scrolling.
  await page.send("Emulation.setDeviceMetricsOverride",
                  { width: 844, height: 390, deviceScaleFactor: 3, mobile: true });
  await page.evaluate("window.scrollTo(0, 0)");
  let sideways = null;
  const fits = await waitFor(async () => {
    sideways = { screen: await page.rect("#screen"), keys: await page.rect("#soft-keys") };
    const { screen: r, keys: k } = sideways;
    return r.x >= 0 && r.x + r.width <= 844 && r.y >= 0 && r.y + r.height <= 390 &&
           Math.abs(r.width * 400 - r.height * 720) < 720 && r.height > 250 &&
           k.height > 0 && k.y >= r.y + r.height && k.y + k.height <= 390;
  }, 2000);
  check(fits, `turned sideways the screen and the on-screen keys fit 844x390 (${JSON.stringify(sideways)})`);
  // A file deleted from the list is gone after a reload too.
  await page.send("Emulation.setDeviceMetricsOverride",
                  { width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
  await waitFor(async () => Math.abs((await page.rect("#screen")).width - 390) < 1, 2000);
  const deleteButton = `#file-list button[aria-label="Delete ORV-BRD.APP"]`;
  await page.evaluate(`document.querySelector(${JSON.stringify(deleteButton)}).scrollIntoView()`);
  await page.tapElement(deleteButton);
  check(await waitFor(() => page.evaluate(`${keptNamesScript} === "ORV-PPE.APP"`), 3000),
        "Delete takes a file off the list");
  // The browser's storage has taken the deletion (a transaction of its own), then the reload.
  const stored = await waitFor(() => page.evaluate(`new Promise((resolve) => {
    const open = indexedDB.open("orvapp");
    open.onsuccess = () => {
      const keys = open.result.transaction("files").objectStore("files").getAllKeys();
      keys.onsuccess = () => { open.result.close(); resolve(keys.result.join(" ") === "ORV-PPE.APP"); };
    };
  })`, true), 3000);
  check(stored, "the browser's storage no longer holds the deleted file");
  await page.send("Page.reload");
  const afterDelete = await waitFor(async () => await page.evaluate("window.orvapp.frames() > 0") &&
                                                  page.evaluate(keptNamesScript));
  check(afterDelete === "ORV-PPE.APP", `and it stays deleted after a reload (${JSON.stringify(afterDelete)})`);
}

const started = Date.now();
main().then(() => {
  console.log(`the browser tests took ${((Date.now() - started) / 1000).toFixed(1)} s`);
  console.log(`browser: ${passes} passed, ${failures} failed`);
  clearTimeout(watchdog);
  cleanUp();
  process.exit(failures ? 1 : 0);
}, (error) => {
  console.error("FAIL: " + (error && error.stack || error));
  clearTimeout(watchdog);
  cleanUp();
  process.exit(1);
});
