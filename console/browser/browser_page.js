// The page around the program: it fetches and starts the WebAssembly module (and says so when it
// cannot), draws the cells each frame changed on the canvas, fitted to the window, hands it the
// keys of the editable element over the canvas (key events, composed characters, a soft
// keyboard's text, pasted text, the on-screen keys and taps on a menu's captions), keeps the
// screen as text for a screen reader with a polite line of what it says (screen_reading.js,
// loaded before this script, reads it), keeps the files it saves in the browser's storage (the
// program's directory, put back when it starts again) and lists them with a link to download
// each and all, asks before a reload while a form is open, and says when the program has
// ended, with a button to start it again. The grid, the masks and the modifier bits are the
// program's, read from its module. window.orvapp is a read-only view for tests, with a clock
// they can fix.
"use strict";

const OrvappPage = (() => {
  const kRoomBelow = 96;  // CSS pixels kept for the lines under the canvas
  const kSoftKeysMargin = 6;  // CSS pixels above the on-screen keys, as the page's style has it
  const kBellHz = 800;
  const kBellSeconds = 0.12;
  // A value typed into a field is said once the keys stop this long: longer than a person's
  // pace between keys, short enough to follow a pause.
  const kPauseMs = 600;
  const kDatabase = "orvapp";  // the browser's storage of the page's files: name -> bytes
  const kFileStore = "files";
  const kAllFilesName = "orvapp-files.zip";
  const kWasm = "orvapp.wasm";
  // What the editable element holds between keys where a soft keyboard may type into it: its
  // Backspace deletes the blank (on an empty element it would give no event at all). With keys
  // alone, every key comes as a key event and the element holds nothing, so a screen reader
  // reads no blank as its value.
  const keysHeld = () => (window.matchMedia("(any-pointer: coarse)").matches ? " " : "");
  const kServeCommand = "python3 -m http.server -d build-web/site --bind 127.0.0.1 8000";

  const canvas = document.getElementById("screen");
  // Desynchronized: a frame that changes a cell goes to the display without a frame of the
  // whole page, which halves the work at the spinner.
  const context = canvas.getContext("2d", { alpha: false, desynchronized: true });
  const keys = document.getElementById("keys");
  const statusLine = document.getElementById("status");
  const filesSection = document.getElementById("files");
  const fileList = document.getElementById("file-list");
  const allFilesLink = document.getElementById("all-files");
  const endedLine = document.getElementById("ended");
  const endedText = document.getElementById("ended-text");
  const focusButton = document.getElementById("focus-mode");
  const restartButton = document.getElementById("restart");
  const mirror = document.getElementById("mirror");
  const said = document.getElementById("said");
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const kept = new Map();  // the program's files as the browser keeps them: name -> bytes
  let database = null;  // the browser's storage, when it gives the page one
  const mirrorRows = [];
  const Reading = OrvappReading;

  let program = null;  // the module started last; it stays after it has ended, with its screen
  let ready = false;  // its WebAssembly is there to call
  let running = false;  // and it has not ended
  let failed = false;  // the module could not be fetched or started
  let compiled = null;  // a promise of the compiled module, fetched once
  let wakeProgram = null;  // resolves the program's wait for a key
  let fixedClock = null;  // [year, month, day, hour, minute] set by a test
  let focusMode = false;
  let deadKeyPending = false;  // the last key was a dead key: the next character is composed
  let frames = 0;
  let firstFrameMs = null;
  let lastOutput = "";
  let audio = null;
  let grid = null;  // the program's constants, from its module
  let facts = null;  // the screen as last read (screen_reading.js)
  let chosen = null;  // the caption last highlighted on a menu
  let pauseTimer = null;
  let blinkTimer = null;  // the next turn of the cursor's or the text's blink
  let sayAfterPause = "";  // a field's value, said once the keys stop

  // The wasm is asked for at once (the page's head preloads it), beside orvapp.js.
  function compiledModule() {
    if (!compiled) {
      compiled = fetch(kWasm, { credentials: "same-origin" }).then((response) => {
        if (!response.ok) throw new Error(kWasm + ": " + response.status + " " + response.statusText);
        const type = response.headers.get("Content-Type") || "";
        return type.startsWith("application/wasm") && WebAssembly.compileStreaming
            ? WebAssembly.compileStreaming(response)
            : response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
      });
      compiled.catch(() => { compiled = null; });
    }
    return compiled;
  }
  compiledModule().catch(() => {});

  // The line above the canvas: the loading line, or why the program could not start.
  function fail(why) {
    if (failed) return;
    failed = true;
    running = false;
    const opened = location.protocol === "file:" ? " This page was opened as a file." : "";
    statusLine.textContent =
        "The program could not be loaded (" + why + ")." + opened +
        " A browser runs it only from a web server: serve this folder over HTTP, for example with\n  " +
        kServeCommand + "\nrun where the page was built, and open http://127.0.0.1:8000/";
    statusLine.classList.add("error");
    statusLine.hidden = false;
  }

  // The largest whole multiple of 720x400 in the display's own pixels that fits the window with
  // room for the lines below; when not even one CSS pixel to a pixel fits, as large as fits at
  // 720:400. A touch screen held upright fits the width alone and scrolls to the lines below (a
  // soft keyboard that shrinks the window leaves the screen as it is); held sideways, the screen
  // and the on-screen keys fit the height, and the page's other lines are below them.
  function fitCanvas() {
    const canvasWidth = canvas.width;
    const canvasHeight = canvas.height;
    const ratio = window.devicePixelRatio || 1;
    const width = document.documentElement.clientWidth;
    const touch = window.matchMedia("(pointer: coarse)").matches;
    const softKeys = document.getElementById("soft-keys");
    const keysRoom = softKeys.offsetHeight ? softKeys.offsetHeight + kSoftKeysMargin : 0;
    let height;
    if (!touch) {
      height = window.innerHeight - kRoomBelow - keysRoom;
    } else if (window.innerWidth > window.innerHeight) {
      const top = canvas.parentElement.getBoundingClientRect().top + window.scrollY;
      height = window.innerHeight - top - keysRoom - kSoftKeysMargin;
    } else {
      height = Infinity;
    }
    height = Math.max(canvasHeight / 4, height);
    const fit = Math.min(width / canvasWidth, height / canvasHeight);
    const scale = Math.floor(fit * ratio);
    let cssWidth;
    if (scale >= ratio) {
      cssWidth = (canvasWidth * scale) / ratio;
      canvas.style.imageRendering = "";
    } else {
      cssWidth = canvasWidth * fit;
      // Below one pixel of the display to a pixel, smoothing keeps every line of a glyph.
      canvas.style.imageRendering = fit * ratio < 1 ? "auto" : "";
    }
    canvas.style.width = cssWidth + "px";
    canvas.style.height = (cssWidth * canvasHeight) / canvasWidth + "px";
  }

  // A change of the display's pixel ratio (a zoom, a window moved to another screen) refits.
  function watchPixelRatio() {
    const query = window.matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)");
    query.addEventListener("change", () => {
      fitCanvas();
      watchPixelRatio();
    }, { once: true });
  }

  // Puts the rows' painted cells on the canvas, as the program's console last listed them: each
  // row's span put from the program's own pixels, seen in place as one image (nothing is copied
  // in the page), so that the canvas takes only what changed.
  let screenImage = null;
  function programPixels() {
    const pixels = program._orv_pixels();
    const buffer = program.HEAPU8.buffer;
    if (!screenImage || screenImage.buffer !== buffer || screenImage.at !== pixels) {
      const bytes = new Uint8ClampedArray(buffer, pixels, grid.widthPixels * grid.heightPixels * grid.pixelBytes);
      screenImage = { buffer, at: pixels, image: new ImageData(bytes, grid.widthPixels, grid.heightPixels) };
    }
    return screenImage.image;
  }

  function drawChanges() {
    const image = programPixels();
    const spans = program._orv_changes() >> 2;
    const first = program.HEAP32.subarray(spans, spans + 2 * grid.rows);
    for (let row = 0; row < grid.rows; ++row) {
      const from = first[row];
      const to = first[grid.rows + row];
      if (from > to) continue;
      context.putImageData(image, 0, 0, (from - 1) * grid.cellWidth, row * grid.cellHeight,
                           (to - from + 1) * grid.cellWidth, grid.cellHeight);
    }
  }

  // Whether the last frame changed what the screen says: a cell's character or attribute other
  // than the spinner's, or where the cursor is and whether it shows.
  function screenChangedMeaning() {
    if (!facts) return true;
    const at = program._orv_changed_cells() >> 2;
    const first = program.HEAP32[at];
    const last = program.HEAP32[at + 1];
    const visible = program._orv_cursor_visible() === 1;
    if (visible !== !!facts.cursor || (visible && (facts.cursor.row !== program._orv_cursor_row() ||
                                                   facts.cursor.column !== program._orv_cursor_column()))) {
      return true;
    }
    if (first < 0) return false;
    const spinner = facts.spinner && facts.spinner.row * grid.columns + facts.spinner.column;
    return !(first === last && first === spinner);
  }

  function ringBell() {
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator();
      tone.type = "square";
      tone.frequency.value = kBellHz;
      tone.connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + kBellSeconds);
    } catch (e) {
      // No sound here: the bell is not worth an error.
    }
  }

  function wake() {
    if (wakeProgram) {
      const resolve = wakeProgram;
      wakeProgram = null;
      resolve();
    }
  }

  // Puts text into one of the program's buffers of capacity bytes as UTF-8 with its terminating
  // zero; text that does not fit is cut at a character's end.
  function putText(address, capacity, text) {
    const room = program.HEAPU8.subarray(address, address + capacity);
    const { written } = encoder.encodeInto(text, room.subarray(0, capacity - 1));
    room[written] = 0;
  }

  // ---- The screen as text, and what it says.

  // A zero-terminated string of the program's memory.
  function programText(at, capacity) {
    const bytes = program.HEAPU8.subarray(at, at + capacity);
    return decoder.decode(bytes.subarray(0, bytes.indexOf(0)));
  }

  function screenCells() {
    const at = program._orv_cells();
    return program.HEAPU8.subarray(at, at + grid.screenBytes);
  }

  function screenRows() {
    return programText(program._orv_screen_text(), grid.screenTextBytes).split("\n")
        .slice(0, grid.rows);
  }

  function readScreen() {
    const cursor = program._orv_cursor_visible()
        ? { row: program._orv_cursor_row(), column: program._orv_cursor_column() } : null;
    return Reading.readScreen(grid, screenCells(), screenRows(), cursor);
  }

  function say(text) {
    if (text) said.textContent = text;
  }

  function sayPausedValue() {
    pauseTimer = null;
    say(sayAfterPause);
    sayAfterPause = "";
  }

  function cancelPause() {
    if (pauseTimer !== null) clearTimeout(pauseTimer);
    pauseTimer = null;
  }

  // Brings the mirror and the keys' name up to date with the frame just shown, and says what
  // changed: at once for a new screen, a field moved to or a caption; a field's value once the
  // keys stop. A value not yet said when the cursor leaves its field is said first.
  function readFrame() {
    const before = facts;
    facts = readScreen();
    while (mirrorRows.length < grid.rows) {
      mirrorRows.push(mirror.appendChild(document.createElement("div")));
    }
    for (let row = 0; row < grid.rows; ++row) {
      const text = facts.rows[row].replace(/\s+$/, "");
      if (mirrorRows[row].textContent !== text) mirrorRows[row].textContent = text;
    }
    const name = Reading.keysName(facts);
    if (keys.getAttribute("aria-label") !== name) keys.setAttribute("aria-label", name);
    // Away from a field the element takes keys but no text, and its caret, which is not seen,
    // does not blink: a browser that paints a caret's blink (Firefox does) then paints nothing
    // at the idle menu. A touch screen keeps it editable, for its soft keyboard.
    const readOnly = !facts.field && !window.matchMedia("(pointer: coarse)").matches;
    if (keys.readOnly !== readOnly) keys.readOnly = readOnly;
    const next = Reading.whatToSay(before, facts, chosen);
    chosen = Reading.highlighted(facts) || chosen;
    if (next.now) {
      cancelPause();
      say(sayAfterPause && facts.field ? sayAfterPause + ". " + next.now : next.now);
      sayAfterPause = "";
    } else if (next.later) {
      cancelPause();
      sayAfterPause = next.later;
      pauseTimer = setTimeout(sayPausedValue, kPauseMs);
    }
  }

  // ---- The files, kept by the browser.

  const storeRequest = (request) => new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });

  // Reads the files the browser keeps for the page; without its storage (refused, or a private
  // window that has none) the files are kept for as long as the page is open.
  async function loadKeptFiles() {
    try {
      const open = indexedDB.open(kDatabase, 1);
      open.onupgradeneeded = () => open.result.createObjectStore(kFileStore);
      database = await storeRequest(open);
      const store = database.transaction(kFileStore).objectStore(kFileStore);
      const [names, files] = await Promise.all([storeRequest(store.getAllKeys()),
                                                storeRequest(store.getAll())]);
      names.forEach((name, i) => kept.set(name, new Uint8Array(files[i])));
    } catch (error) {
      database = null;
      console.warn("The browser keeps no files for this page: " + (error && error.message || error));
    }
    showFiles();
  }
  const keptFilesLoaded = loadKeptFiles();

  function storeFile(change) {
    if (!database) return;
    try {
      change(database.transaction(kFileStore, "readwrite").objectStore(kFileStore));
    } catch (error) {
      console.warn("A file could not be kept: " + (error && error.message || error));
    }
  }

  function keepFile(name, bytes) {
    kept.set(name, bytes);
    storeFile((store) => store.put(bytes, name));
    showFiles();
  }

  function deleteFile(name) {
    kept.delete(name);
    storeFile((store) => store.delete(name));
    if (running && ready) {
      putText(program._orv_file_name(), program._orv_file_name_capacity(), name);
      program._orv_delete_file();
    }
    showFiles();
    if (kept.size === 0) takeFocus();
  }

  // Puts the kept files into the program's directory before it starts.
  function putKeptFiles() {
    for (const [name, bytes] of kept) {
      putText(program._orv_file_name(), program._orv_file_name_capacity(), name);
      program.HEAPU8.set(bytes, program._orv_file_room(bytes.length));
      program._orv_put_file();
    }
  }

  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function crc32(bytes) {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  // The files as one .zip archive, stored without compression (the names in UTF-8).
  function zipOf(files) {
    const parts = [];
    const central = [];
    let offset = 0;
    const header = (fields) => {
      const bytes = new Uint8Array(fields.reduce((sum, [, size]) => sum + size, 0));
      const view = new DataView(bytes.buffer);
      let at = 0;
      for (const [value, size] of fields) {
        if (size === 4) view.setUint32(at, value, true);
        else view.setUint16(at, value, true);
        at += size;
      }
      return bytes;
    };
    const kUtf8Names = 0x800;
    const kDos1980 = 0x21;  // the first day a .zip's date can say
    for (const [name, bytes] of files) {
      const nameBytes = encoder.encode(name);
      const crc = crc32(bytes);
      const common = [[20, 2], [kUtf8Names, 2], [0, 2], [0, 2], [kDos1980, 2], [crc, 4],
                      [bytes.length, 4], [bytes.length, 4], [nameBytes.length, 2], [0, 2]];
      parts.push(header([[0x04034b50, 4], ...common]), nameBytes, bytes);
      central.push(header([[0x02014b50, 4], [20, 2], ...common, [0, 2], [0, 2], [0, 2], [0, 4],
                           [offset, 4]]), nameBytes);
      offset += 30 + nameBytes.length + bytes.length;
    }
    const centralSize = central.reduce((sum, part) => sum + part.length, 0);
    const end = header([[0x06054b50, 4], [0, 2], [0, 2], [files.length, 2], [files.length, 2],
                        [centralSize, 4], [offset, 4], [0, 2]]);
    return new Blob([...parts, ...central, end], { type: "application/zip" });
  }

  // The list under the screen: each file with its size, a link that downloads it and a button
  // that deletes it, and a link for all of them.
  function showFiles() {
    for (const link of filesSection.querySelectorAll("a[href^='blob:']")) URL.revokeObjectURL(link.href);
    fileList.replaceChildren();
    const files = [...kept].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    filesSection.hidden = files.length === 0;
    for (const [name, bytes] of files) {
      const item = document.createElement("li");
      const link = document.createElement("a");
      link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
      link.download = name;
      link.textContent = name;
      const remove = document.createElement("button");
      remove.type = "button";
      remove.textContent = "Delete";
      remove.setAttribute("aria-label", "Delete " + name);
      remove.addEventListener("click", () => deleteFile(name));
      item.append(link, " (" + bytes.length + " bytes) ", remove);
      fileList.append(item);
    }
    allFilesLink.href = files.length ? URL.createObjectURL(zipOf(files)) : "";
    allFilesLink.download = kAllFilesName;
  }

  // ---- Keys.

  function modifiersOf(event) {
    return (event.shiftKey ? grid.modShift : 0) | (event.ctrlKey ? grid.modCtrl : 0) |
           (event.altKey ? grid.modAlt : 0) | (event.metaKey ? grid.modMeta : 0) |
           (event.getModifierState && event.getModifierState("AltGraph") ? grid.modAltGraph : 0) |
           (focusMode ? grid.modFocusMode : 0);
  }

  // A key for the program by its code and key: true when it takes it.
  function giveKey(code, key, modifiers) {
    if (!running || !ready) return false;
    putText(program._orv_key_code(), program._orv_key_capacity(), code);
    putText(program._orv_key_name(), program._orv_key_capacity(), key);
    if (!program._orv_key(modifiers)) return false;
    wake();
    return true;
  }

  // Text for the program (pasted, composed, from a soft keyboard): typed as keys.
  function giveText(text) {
    if (!running || !ready || !text) return;
    putText(program._orv_paste_buffer(), program._orv_paste_capacity(), text);
    program._orv_paste();
    wake();
  }

  const isFocusModeKey = (event) => event.code === "KeyF" && event.ctrlKey && event.shiftKey &&
                                    !event.altKey && !event.metaKey;

  function setFocusMode(on) {
    focusMode = on;
    focusButton.setAttribute("aria-pressed", on ? "true" : "false");
    focusButton.textContent = "Tab keeps to the program: " + (on ? "on" : "off");
  }

  function onKeyDown(event) {
    if (isFocusModeKey(event)) {
      event.preventDefault();
      setFocusMode(!focusMode);
      return;
    }
    if (event.target !== keys || event.isComposing || event.keyCode === 229 || !ready) return;
    // A character after a dead key is left to the browser, which composes it (´ then e is é)
    // and gives it as text; some browsers send its keydown as a plain key, outside any
    // composition.
    const afterDeadKey = deadKeyPending;
    deadKeyPending = event.key === "Dead";
    if (deadKeyPending || (afterDeadKey && isCharacterKey(event))) return;
    if (giveKey(event.code, event.key, modifiersOf(event))) event.preventDefault();
  }

  // A key that types a character (not with Ctrl, Alt or Meta, which make shortcuts).
  const isCharacterKey = (event) => Array.from(event.key).length === 1 &&
                                    !event.ctrlKey && !event.altKey && !event.metaKey;

  function holdKeys() {
    const held = keysHeld();
    keys.value = held;
    keys.setSelectionRange(held.length, held.length);
  }

  // What the editable element got as text: a soft keyboard's characters and line ends, or a
  // character no key event gave. Composition is taken when it ends.
  function onInput(event) {
    if (event.isComposing || event.inputType === "insertCompositionText") return;
    if (event.inputType === "insertLineBreak" || event.inputType === "insertParagraph") {
      giveKey("Enter", "Enter", 0);
    } else if (event.inputType === "deleteContentBackward") {
      giveKey("Backspace", "Backspace", 0);
    } else if (event.data) {
      giveText(event.data);
    }
    holdKeys();
  }

  function onCompositionEnd(event) {
    giveText(event.data);
    holdKeys();
  }

  function onPaste(event) {
    if (!running || !ready) return;
    event.preventDefault();
    giveText(event.clipboardData ? event.clipboardData.getData("text/plain") : "");
  }

  // A tap or click on a menu's caption highlights it; on the highlighted one it runs it: the
  // arrow keys and Enter that a keyboard would give.
  function onTap(event) {
    if (!running || !ready) return;
    const box = canvas.getBoundingClientRect();
    const column = Math.floor(((event.clientX - box.left) / box.width) * grid.columns);
    const row = Math.floor(((event.clientY - box.top) / box.height) * grid.rows);
    const menu = Reading.findMenu(grid, screenCells(), screenRows());
    if (!menu || row < menu.top || row > menu.bottom || column < menu.first - 1 ||
        column > menu.last + 1) {
      return;
    }
    if (row === menu.row) {
      giveKey("Enter", "Enter", 0);
      return;
    }
    const code = row > menu.row ? "ArrowDown" : "ArrowUp";
    for (let i = 0; i < Math.abs(row - menu.row); ++i) giveKey(code, code, 0);
  }

  // The on-screen keys leave the focus (and a soft keyboard) where it is.
  function onSoftKey(event) {
    const button = event.target.closest("button");
    if (!button) return;
    if (event.type === "pointerdown") {
      event.preventDefault();
      button.dataset.pressed = "1";
      giveKey(button.dataset.code, button.dataset.key, 0);
    } else if (button.dataset.pressed) {
      delete button.dataset.pressed;  // the click after the press
    } else {
      giveKey(button.dataset.code, button.dataset.key, 0);  // Enter or Space on the button
    }
  }

  function takeFocus() {
    keys.focus({ preventScroll: true });
    holdKeys();
  }

  // ---- What the program calls through its console.

  const hooks = {
    showFrame(bells) {
      drawChanges();
      if (++frames === 1) {
        firstFrameMs = performance.now();
        statusLine.hidden = true;
      }
      for (let i = 0; i < Math.min(bells, 3); ++i) ringBell();
      if (screenChangedMeaning()) readFrame();
      scheduleBlink();
    },
    // A file the program finished: kept, listed, and said after the saved message. No download
    // starts by itself (a browser's downloads panel would take the keyboard).
    offerFile(name, bytes) {
      keepFile(name, bytes);
      const before = said.textContent;
      const joined = !before ? "" : /[.!?]$/.test(before) ? before + " " : before + ". ";
      say(joined + name + " is kept in this browser: its link is under the screen.");
    },
    readClock() {
      if (fixedClock) return fixedClock;
      const now = new Date();
      return [now.getFullYear(), now.getMonth() + 1, now.getDate(), now.getHours(),
              now.getMinutes()];
    },
    waitForKeys(timeoutMs) {
      return new Promise((resolve) => {
        let timer = null;
        wakeProgram = () => {
          if (timer !== null) clearTimeout(timer);
          resolve();
        };
        if (timeoutMs >= 0) timer = setTimeout(wake, timeoutMs);
      });
    },
  };

  // The cursor and blinking text turn on the VGA's beat, between the program's frames too; a
  // screen where nothing blinks sets no timer.
  function scheduleBlink() {
    if (blinkTimer !== null || !running || !ready || !program._orv_blinks()) return;
    const now = performance.now();
    const next = (Math.floor(now / grid.cursorBlinkMs) + 1) * grid.cursorBlinkMs;
    blinkTimer = setTimeout(() => {
      blinkTimer = null;
      if (running && ready && program._orv_repaint(performance.now())) drawChanges();
      scheduleBlink();
    }, next - now + 1);
  }

  function onEnded(status) {
    if (!running) return;
    running = false;
    wake();
    if (frames === 0) {
      fail("it stopped before its first frame");
      return;
    }
    endedText.textContent = status === 0
        ? "The program has ended."
        : "The program has ended with status " + status + (lastOutput ? ": " + lastOutput : ".");
    endedLine.hidden = false;
    cancelPause();
    sayAfterPause = "";
    said.textContent = endedText.textContent;
    restartButton.focus();
  }

  // A form open on the screen (its cursor shows in a field) is lost on a reload or a close: the
  // browser asks first. At the menu, or once the form is saved, nothing is lost.
  function onBeforeUnload(event) {
    if (!running || !ready || !readScreen().field) return;
    event.preventDefault();
    event.returnValue = "";
  }

  function start() {
    if (typeof OrvappModule !== "function") {
      fail("orvapp.js did not load");
      return;
    }
    endedLine.hidden = true;
    lastOutput = "";
    failed = false;
    const module = {
      page: hooks,
      print: (line) => { lastOutput = line.trim(); console.log(line); },
      printErr: (line) => console.warn(line),
      onExit: (status) => onEnded(status),
      onAbort: () => onEnded(-1),
      onRuntimeInitialized: () => {
        ready = program === module;
        if (!ready) return;
        grid = JSON.parse(programText(module._orv_page_constants(), 4096));
        putKeptFiles();
      },
      instantiateWasm(imports, receive) {
        compiledModule()
            .then((compiledWasm) => WebAssembly.instantiate(compiledWasm, imports)
                                        .then((instance) => receive(instance, compiledWasm)))
            .catch((error) => fail(kWasm + ": " + (error && error.message || error)));
        return {};
      },
    };
    program = module;
    ready = false;
    running = true;
    frames = 0;
    facts = null;
    chosen = null;
    cancelPause();
    sayAfterPause = "";
    // The program starts in its directory as the browser kept it.
    keptFilesLoaded.then(() => { if (program === module) OrvappModule(module); });
    takeFocus();
  }

  window.addEventListener("resize", fitCanvas);
  window.addEventListener("beforeunload", onBeforeUnload);
  document.addEventListener("fullscreenchange", fitCanvas);
  document.addEventListener("keydown", onKeyDown);
  keys.addEventListener("paste", onPaste);
  keys.addEventListener("input", onInput);
  keys.addEventListener("compositionend", onCompositionEnd);
  keys.addEventListener("focus", holdKeys);
  keys.addEventListener("click", onTap);
  const softKeys = document.getElementById("soft-keys");
  softKeys.addEventListener("pointerdown", onSoftKey);
  softKeys.addEventListener("click", onSoftKey);
  restartButton.addEventListener("click", start);
  focusButton.addEventListener("click", () => { setFocusMode(!focusMode); takeFocus(); });
  document.getElementById("full-screen").addEventListener("click", () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen();
    takeFocus();
  });
  fitCanvas();
  watchPixelRatio();

  // For tests: the screen as the program last showed it, and a clock that stands still.
  window.orvapp = Object.freeze({
    screen() {
      if (!ready) return null;
      return {
        cells: Array.from(screenCells()),
        column: program._orv_cursor_column(),
        row: program._orv_cursor_row(),
        cursorVisible: program._orv_cursor_visible() === 1,
      };
    },
    frames: () => frames,
    firstFrameMs: () => firstFrameMs,
    running: () => running,
    setClock(year, month, day, hour, minute) { fixedClock = [year, month, day, hour, minute]; },
  });

  return { start, fail };
})();
