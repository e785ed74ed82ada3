// The program in a real browser: headless Chromium, driven over the DevTools protocol on a pipe,
// loads the page from a local static server and types a whole PPE coder application with real
// key events. It holds the page's screens against the terminal program's for the same keys, the
// downloaded file against the saved file's bytes, pixels of screenshots against the VGA colours,
// the spinner's pace, and the line under the canvas once QUIT has ended the program.
//
// Usage: node browser_test.mjs WEB_DIR SCREEN_STATES OUT_DIR
//   WEB_DIR        the built page (build-web/)
//   SCREEN_STATES  the native helper that prints the terminal program's screens
//   OUT_DIR        where the screenshots of the menu and the filled form are left
//                  (browser-menu.png, browser-form.png)
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, existsSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inflateSync } from "node:zlib";

const [webDir, screenStates, outDir] = process.argv.slice(2);
const kWholeRunMs = 120000;  // the whole test, browser start included
const kWaitMs = 15000;  // any one condition
const kPollMs = 20;
const kCommandMs = 10000;  // any one DevTools command
const kColumns = 80;
const kRows = 25;
const kCellWidth = 9;
const kCellHeight = 16;
const kVga = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
              0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];

const work = mkdtempSync(join(tmpdir(), "orvapp-browser-"));
const children = [];
let failures = 0;
let passes = 0;

function cleanUp() {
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

// Waits until probe() gives a true value, for at most ms; returns the last value.
async function waitFor(probe, ms = kWaitMs) {
  const end = Date.now() + ms;
  let value;
  do {
    value = await probe();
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

// ---- Chromium over --remote-debugging-pipe: JSON messages ended by a zero byte on fds 3 and 4.
function startBrowser() {
  const browser = spawn("chromium", [
    "--headless=new", "--no-sandbox", "--remote-debugging-pipe", "--user-data-dir=" + join(work, "profile"),
    "--no-first-run", "--no-default-browser-check", "--disable-gpu", "--disable-extensions",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
    "--disable-backgrounding-occluded-windows", "--mute-audio", "--window-size=1000,700",
    "about:blank"], { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"], detached: true });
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
  return { send, listeners };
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
    "\r" + "Quill\rSam Sample\r19\rSpringfield\rOH\r5551234567\r5557653200\rnone\r" +
        "Wrote two door games\r\r\rnone yet",
    "\r",
    "\r" + down + down + down + "\r",
  ];
  const want = terminalScreens(stages, terminalDir);

  const port = await startServer();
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
  await page.send("Emulation.setDeviceMetricsOverride",
                  { width: 1000, height: 700, deviceScaleFactor: 1, mobile: false });
  const pageErrors = [];
  browser.listeners.push((m) => {
    if (m.method === "Runtime.exceptionThrown") pageErrors.push(m.params.exceptionDetails.text);
  });
  // Nothing may be fetched from anywhere but the local server.
  await page.send("Network.enable");
  const foreign = [];
  browser.listeners.push((m) => {
    if (m.method === "Network.requestWillBeSent" && !m.params.request.url.startsWith(
        `http://127.0.0.1:${port}/`)) foreign.push(m.params.request.url);
  });

  await page.send("Page.navigate", { url: `http://127.0.0.1:${port}/index.html` });
  await waitFor(() => page.evaluate("!!(window.orvapp && window.orvapp.screen())"));
  await page.evaluate("window.orvapp.setClock(1995, 3, 7, 9, 5)");

  // The first menu, and its picture.
  await expectScreen(page, want[0], "the first menu is the terminal program's");
  const menuShot = await page.canvasShot();
  writeFileSync(join(outDir, "browser-menu.png"), menuShot.png);
  check(menuShot.image.width === 720 && menuShot.image.height === 400,
        `the canvas is 720x400 (${menuShot.image.width}x${menuShot.image.height})`);
  const block = want[0].cells.findIndex((v, i) => i % 2 === 0 && v === 0xdb) / 2;
  checkCellPixels(menuShot.image, want[0], block % kColumns + 1, Math.floor(block / kColumns) + 1,
                  "a logo block");
  checkCellPixels(menuShot.image, want[0], 16, 15, "the highlight's blank");
  checkCellPixels(menuShot.image, want[0], 17, 15, "the highlight's P");

  // The form, typed key by key.
  await page.type("\rQuill\rSam Sample\r19\rSpringfield\rOH\r5551234567\r5557653200\rnone\r" +
                  "Wrote two door games\r\r\rnone yet");
  await expectScreen(page, want[1], "the filled form is the terminal program's");
  const formShot = await page.canvasShot();
  writeFileSync(join(outDir, "browser-form.png"), formShot.png);
  checkCellPixels(formShot.image, want[1], 4, 11, "the label's white");
  checkCellPixels(formShot.image, want[1], 6, 11, "the label's light green");
  checkCellPixels(formShot.image, want[1], 8, 11, "the label's dark grey");

  // The save: the saved message, the download, the spinner.
  await page.type("\r");
  await expectScreen(page, want[2], "the saved message is the terminal program's", [[25, 25]]);
  const saved = join(downloads, "ORV-PPE.APP");
  const file = await waitFor(() => existsSync(saved) && readFileSync(saved).length >= 515 &&
                                       readFileSync(saved));
  const example = exampleFile();
  check(file && Buffer.compare(file, example) === 0,
        "the download ORV-PPE.APP is the worked example, byte for byte" +
            (file ? ` (${file.length} bytes)` : " (none came)"));
  check(file && Buffer.compare(file, readFileSync(join(terminalDir, "ORV-PPE.APP"))) === 0,
        "the download is the terminal program's file");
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

  // QUIT: the menu and the sign-off stay, and the line under the canvas says the program ended.
  await page.type("\r");
  await page.down();
  await page.down();
  await page.down();
  await page.type("\r");
  await expectScreen(page, want[3], "QUIT leaves the terminal program's menu and sign-off");
  const ended = await waitFor(() => page.evaluate(`(() => { const p = document.getElementById("ended");
    return !p.hidden && p.textContent.replace(/\\s+/g, " ").trim(); })()`));
  check(ended === "The program has ended. Start again",
        `the line under the canvas: ${JSON.stringify(ended)}`);
  check(!(await page.evaluate("window.orvapp.running()")), "the program has ended");

  // Start again: the menu comes back and keys reach the new program.
  await page.click("#restart");
  await expectScreen(page, want[0], "Start again shows the first menu");
  await page.down();
  const moved = await waitFor(async () => {
    const s = await page.screen();
    return s && s.cells[cellIndex(15, 16) + 1] !== want[0].cells[cellIndex(15, 16) + 1];
  });
  check(!!moved, "the new program takes keys");
  check(await page.evaluate(`document.getElementById("ended").hidden`), "the ended line is gone");

  // Pasted text is typed: a line end as Enter (CR LF as one), a character code page 437 lacks
  // left out. Enter on BOARD, then the handle: the cursor goes on to the Name field.
  await page.paste("\r");
  await page.paste("Qu\u20acill\r\n");
  const pasted = await waitFor(async () => {
    const s = await page.screen();
    return s && s.column === 57 && s.row === 11 && s;
  });
  const handle = pasted && String.fromCharCode(...pasted.cells.filter((v, i) => i % 2 === 0)
                                                     .slice(cellIndex(14, 11) / 2, cellIndex(20, 11) / 2));
  check(handle === "Quill ", `pasted text typed into the board form (${JSON.stringify(handle)})`);

  // The browser keeps its own shortcuts: the page leaves reload and closing the tab alone (a
  // real F5 would reload the page under the test, so these events are the page's own).
  const kept = await page.evaluate(`[["F5", "F5", false], ["KeyR", "r", true], ["KeyW", "w", true],
      ["KeyA", "a", true]].map(([code, key, ctrlKey]) => {
    const event = new KeyboardEvent("keydown", { code, key, ctrlKey, bubbles: true, cancelable: true });
    document.getElementById("keys").dispatchEvent(event);
    return event.defaultPrevented;
  })`);
  check(JSON.stringify(kept) === "[false,false,false,true]",
        `F5, Ctrl-R and Ctrl-W stay the browser's, Ctrl-A is the program's (${kept})`);

  check(pageErrors.length === 0, "no error on the page " + pageErrors.join("; "));
  check(foreign.length === 0, "nothing fetched from another host " + foreign.join(" "));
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
