// The page around the program: it fetches and starts the WebAssembly module (and says so when it
// cannot), draws the cells each frame changed on the canvas, fitted to the window, hands it the
// keys of the editable element over the canvas (key events, composed characters, a soft
// keyboard's text, pasted text, the on-screen keys and taps on a menu's captions), keeps the
// screen as text for a screen reader with a polite line of what changed, offers the files it
// saves as downloads, asks before a reload while a form is open, and says when the program has
// ended, with a button to start it again. window.orvapp is a read-only view for tests, with a
// clock they can fix.
"use strict";

const OrvappPage = (() => {
  const kWidth = 720;  // 80 cells of 9 pixels
  const kHeight = 400;  // 25 cells of 16
  const kColumns = 80;
  const kRows = 25;
  const kCellWidth = 9;
  const kCellHeight = 16;
  const kRgbaBytes = 4;  // a pixel's red, green, blue and alpha
  const kUtf8Longest = 4;  // bytes of a character in UTF-8, at most
  const kScreenBytes = kColumns * kRows * 2;
  const kBackgroundBits = 0x70;
  const kBlinkStepMs = (1000 / 70) * 8;  // the VGA's cursor turns every 8 frames of 70 a second
  const kRoomBelow = 96;  // CSS pixels kept for the lines under the canvas
  const kBellHz = 800;
  const kBellSeconds = 0.12;
  const kModFocusMode = 32;  // as browser_keys.h: Tab and Shift-Tab are the program's
  const kMirrorMs = 100;  // the text of the screen is brought up to date this often at most
  const kQuietMs = 300;  // the screen stands this long before the live line says what changed
  const kAnimatedRuns = 2;  // a cell that changed in this many updates running is an animation
  const kAnimationGapMs = 3 * kMirrorMs;  // updates further apart do not run on
  const kMostRowsSaid = 4;  // more changed rows than this are a new screen, not a message
  const kRefocusMs = [0, 250, 1000];  // after a download, when the keys are taken back
  const kWasm = "orvapp.wasm";
  // What the editable element holds between keys: a soft keyboard's Backspace deletes it (an
  // empty element would give no event for the Backspace at all).
  const kKeysHeld = " ";
  const kServeCommand = "python3 -m http.server -d build-web --bind 127.0.0.1 8000";

  const canvas = document.getElementById("screen");
  // Desynchronized: a frame that changes a cell goes to the display without a frame of the
  // whole page, which halves the work at the spinner.
  const context = canvas.getContext("2d", { alpha: false, desynchronized: true });
  const keys = document.getElementById("keys");
  const statusLine = document.getElementById("status");
  const filesLine = document.getElementById("files");
  const endedLine = document.getElementById("ended");
  const endedText = document.getElementById("ended-text");
  const focusButton = document.getElementById("focus-mode");
  const mirror = document.getElementById("mirror");
  const said = document.getElementById("said");
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const fileLinks = new Map();  // name -> the link that downloads its latest bytes
  const mirrorRows = [];
  for (let row = 0; row < kRows; ++row) mirrorRows.push(mirror.appendChild(document.createElement("div")));

  let program = null;  // the module started last; it stays after it has ended, with its screen
  let ready = false;  // its WebAssembly is there to call
  let running = false;  // and it has not ended
  let failed = false;  // the module could not be fetched or started
  let compiled = null;  // a promise of the compiled module, fetched once
  let wakeProgram = null;  // resolves the program's wait for a key
  let fixedClock = null;  // [year, month, day, hour, minute] set by a test
  let focusMode = false;
  let frames = 0;
  let firstFrameMs = null;
  let lastOutput = "";
  let audio = null;
  let mirrorTimer = null;
  let quietTimer = null;
  let shownText = [];  // the rows of the mirror
  let shownCells = new Uint8Array(kScreenBytes);  // and the cells they were read from
  let changeRuns = new Uint8Array(kColumns * kRows);  // updates running in which each cell changed
  let lastMirrorMs = 0;
  let lastSaid = null;  // what the screen held when the live line last spoke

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
  // room for the lines below; when not even one CSS pixel to a pixel fits, the window's width
  // (and height, but on a touch screen, which scrolls) at 720:400.
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const width = document.documentElement.clientWidth;
    const below = kRoomBelow + document.getElementById("soft-keys").offsetHeight;
    const height = Math.max(kHeight / 4, window.innerHeight - below);
    const fit = Math.min(width / kWidth, height / kHeight);
    const scale = Math.floor(fit * ratio);
    let cssWidth;
    if (scale >= ratio) {
      cssWidth = (kWidth * scale) / ratio;
      canvas.style.imageRendering = "";
    } else {
      const touch = window.matchMedia("(pointer: coarse)").matches;
      cssWidth = kWidth * (touch ? width / kWidth : fit);
      // Below one pixel of the display to a pixel, smoothing keeps every line of a glyph.
      canvas.style.imageRendering = fit * ratio < 1 ? "auto" : "";
    }
    canvas.style.width = cssWidth + "px";
    canvas.style.height = (cssWidth * kHeight) / kWidth + "px";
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
  // row's span copied out of the program's pixels, so that the canvas takes only what changed.
  function drawChanges() {
    const heap = program.HEAPU8;
    const pixels = program._orv_pixels();
    const spans = program._orv_changes() >> 2;
    const first = program.HEAP32.subarray(spans, spans + 2 * kRows);
    for (let row = 0; row < kRows; ++row) {
      const from = first[row];
      const to = first[kRows + row];
      if (from > to) continue;
      const width = (to - from + 1) * kCellWidth;
      const part = new ImageData(width, kCellHeight);
      const lineBytes = width * kRgbaBytes;
      for (let line = 0; line < kCellHeight; ++line) {
        const at = pixels +
                   ((row * kCellHeight + line) * kWidth + (from - 1) * kCellWidth) * kRgbaBytes;
        part.data.set(heap.subarray(at, at + lineBytes), line * lineBytes);
      }
      context.putImageData(part, (from - 1) * kCellWidth, row * kCellHeight);
    }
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

  // ---- The screen as text, and what changed on it.

  function screenCells() {
    const at = program._orv_cells();
    return program.HEAPU8.subarray(at, at + kScreenBytes);
  }

  function screenRows() {
    const at = program._orv_screen_text();
    const bytes = program.HEAPU8.subarray(at, at + kRows * (kColumns * kUtf8Longest + 1) + 1);
    return decoder.decode(bytes.subarray(0, bytes.indexOf(0))).split("\n").slice(0, kRows);
  }

  const isWordy = (text) => /[\p{L}\p{N}]/u.test(text);
  const trimCaption = (text) => text.replace(/^[^\p{L}\p{N}]+|[^\p{L}\p{N}]+$/gu, "");

  // A menu on the screen: a run of cells of one attribute with a background, holding letters (the
  // highlight), among rows above and below with words in the same columns in other attributes
  // (the other captions). Null when there is none.
  function findMenu(cells, rows) {
    let best = null;
    for (let row = 0; row < kRows; ++row) {
      let column = 0;
      while (column < kColumns) {
        const attr = cells[(row * kColumns + column) * 2 + 1];
        let end = column + 1;
        while (end < kColumns && cells[(row * kColumns + end) * 2 + 1] === attr) ++end;
        const text = Array.from(rows[row]).slice(column, end).join("");
        if ((attr & kBackgroundBits) && end - column >= 3 && isWordy(text)) {
          const isCaption = (r) => r >= 0 && r < kRows &&
              isWordy(Array.from(rows[r]).slice(column, end).join("")) &&
              !cells.subarray((r * kColumns + column) * 2, (r * kColumns + end) * 2)
                   .some((v, i) => i % 2 === 1 && v === attr);
          let top = row;
          while (isCaption(top - 1)) --top;
          let bottom = row;
          while (isCaption(bottom + 1)) ++bottom;
          if (bottom > top && (!best || bottom - top > best.bottom - best.top)) {
            const captions = [];
            for (let r = top; r <= bottom; ++r) {
              captions.push(trimCaption(Array.from(rows[r]).slice(column, end).join("")));
            }
            best = { row, top, bottom, first: column, last: end - 1, captions };
          }
        }
        column = end;
      }
    }
    return best;
  }

  // The field the cursor is in: the label before its opening bracket and what is typed in it
  // (a field's second line has no label of its own); null when no bracket opens before it.
  function fieldAt(text, column) {
    const chars = Array.from(text);
    const open = chars.lastIndexOf("[", column - 1);
    if (open < 0) return null;
    const close = chars.indexOf("]", open);
    const start = chars.lastIndexOf("]", open) + 1;
    return {
      label: chars.slice(start, open).join("").replace(/[\s:]+$/, "").trim(),
      value: chars.slice(open + 1, close < 0 ? kColumns : close).join("").trim(),
    };
  }

  // What the screen holds for the live line: its rows with the animated cells as they stood,
  // the menu and the field.
  function screenFacts(rows) {
    const cells = screenCells();
    const stable = rows.map((text, row) => Array.from(text).map((c, column) =>
        changeRuns[row * kColumns + column] >= kAnimatedRuns && lastSaid
            ? Array.from(lastSaid.rows[row])[column] : c).join(""));
    const cursor = program._orv_cursor_visible()
        ? { row: program._orv_cursor_row(), column: program._orv_cursor_column() } : null;
    return {
      rows: stable,
      menu: findMenu(cells, rows),
      cursor,
      field: cursor ? fieldAt(rows[cursor.row - 1], cursor.column) : null,
    };
  }

  // Says what changed since the line last spoke: a new highlighted caption, the field the cursor
  // went to and what is typed in it, and a message of a few rows.
  function speak() {
    quietTimer = null;
    if (!ready) return;
    const now = screenFacts(shownText);
    const before = lastSaid;
    lastSaid = now;
    const changed = [];
    for (let row = 0; row < kRows; ++row) {
      if (!before || now.rows[row] !== before.rows[row]) changed.push(row);
    }
    const parts = [];
    const inMenu = (row) => now.menu && row >= now.menu.top && row <= now.menu.bottom;
    const onCursor = (row) => now.field && row === now.cursor.row - 1;
    const message = changed.filter((row) => !inMenu(row) && !onCursor(row) &&
                                            isWordy(now.rows[row]));
    // A message of a few rows is said; so is a whole new screen with neither a menu nor a field
    // (the credits), which is nothing but text to read.
    if (message.length > 0 && (message.length <= kMostRowsSaid || (!now.menu && !now.field))) {
      parts.push(...message.map((row) => now.rows[row].trim().replace(/\s+/g, " ")));
    }
    if (now.menu && (!before || !before.menu || before.menu.row !== now.menu.row ||
                     changed.length > kMostRowsSaid)) {
      const index = now.menu.row - now.menu.top;
      parts.push(now.menu.captions[index] + ", " + (index + 1) + " of " + now.menu.captions.length);
    }
    if (now.field) {
      const moved = !before || !before.cursor || before.cursor.row !== now.cursor.row ||
                    !before.field || before.field.label !== now.field.label;
      const label = now.field.label ? now.field.label + ": " : "";
      if (moved) parts.push(label + (now.field.value || "blank"));
      else if (before.field.value !== now.field.value) parts.push(now.field.value || "blank");
    }
    if (parts.length > 0) said.textContent = parts.join(". ");
  }

  // Brings the mirror's rows up to date and, once the screen stands, the live line.
  function updateMirror() {
    mirrorTimer = null;
    if (!ready) return;
    const rows = screenRows();
    const cells = screenCells();
    // An animation changes its cells in update after update; a change after a pause is new.
    const now = performance.now();
    if (now - lastMirrorMs > kAnimationGapMs) changeRuns.fill(0);
    lastMirrorMs = now;
    let settled = true;  // nothing but an animation changed
    for (let row = 0; row < kRows; ++row) {
      const textChanged = rows[row] !== shownText[row];
      let rowSettled = true;
      const before = textChanged ? Array.from(shownText[row] || "") : null;
      const after = textChanged ? Array.from(rows[row]) : null;
      for (let column = 0; column < kColumns; ++column) {
        const i = row * kColumns + column;
        const changed = cells[i * 2 + 1] !== shownCells[i * 2 + 1] ||
                        (textChanged && before[column] !== after[column]);
        changeRuns[i] = changed ? Math.min(changeRuns[i] + 1, 255) : 0;
        if (changeRuns[i] > 0 && changeRuns[i] < kAnimatedRuns) {
          settled = false;
          rowSettled = false;
        }
      }
      // A row where only an animation turns keeps its text: a spinner is not news.
      if (textChanged && !rowSettled) mirrorRows[row].textContent = rows[row].replace(/\s+$/, "");
    }
    shownCells.set(cells);
    shownText = rows;
    if (settled) return;
    if (quietTimer !== null) clearTimeout(quietTimer);
    quietTimer = setTimeout(speak, kQuietMs);
  }

  function screenChanged() {
    if (mirrorTimer === null) mirrorTimer = setTimeout(updateMirror, kMirrorMs);
  }

  // ---- Keys.

  function modifiersOf(event) {
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
           (event.metaKey ? 8 : 0) |
           (event.getModifierState && event.getModifierState("AltGraph") ? 16 : 0) |
           (focusMode ? kModFocusMode : 0);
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
    if (event.target !== keys || event.isComposing || event.keyCode === 229) return;
    if (giveKey(event.code, event.key, modifiersOf(event))) event.preventDefault();
  }

  function holdKeys() {
    keys.value = kKeysHeld;
    keys.setSelectionRange(kKeysHeld.length, kKeysHeld.length);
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
    const column = Math.floor(((event.clientX - box.left) / box.width) * kColumns);
    const row = Math.floor(((event.clientY - box.top) / box.height) * kRows);
    const menu = findMenu(screenCells(), screenRows());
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
      screenChanged();
    },
    // The download is offered at once; a browser's downloads panel may take the keyboard, so it
    // is taken back for the program, as it was before the save.
    offerFile(name, bytes) {
      const old = fileLinks.get(name);
      if (old) URL.revokeObjectURL(old.href);
      const link = old || document.createElement("a");
      link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
      link.download = name;
      link.textContent = name;
      if (!old) {
        if (fileLinks.size === 0) filesLine.append("Saved: ");
        else filesLine.append(" ");
        filesLine.append(link);
        fileLinks.set(name, link);
      }
      const hadKeys = document.activeElement === keys;
      link.click();
      if (hadKeys) {
        for (const ms of kRefocusMs) {
          setTimeout(() => {
            if (document.activeElement !== keys || !document.hasFocus()) {
              window.focus();
              takeFocus();
            }
          }, ms);
        }
      }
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

  // The cursor and blinking text turn on the VGA's beat, between the program's frames too.
  function scheduleBlink() {
    const now = performance.now();
    const next = (Math.floor(now / kBlinkStepMs) + 1) * kBlinkStepMs;
    setTimeout(() => {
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
    said.textContent = endedText.textContent;
  }

  // A form open on the screen (its cursor shows in a field) is lost on a reload or a close: the
  // browser asks first. At the menu, or once the form is saved, nothing is lost.
  function onBeforeUnload(event) {
    if (!running || !ready || !screenFacts(screenRows()).field) return;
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
      onRuntimeInitialized: () => { ready = program === module; },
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
    lastSaid = null;
    shownText = [];
    shownCells = new Uint8Array(kScreenBytes);
    changeRuns = new Uint8Array(kColumns * kRows);
    OrvappModule(module);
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
  document.getElementById("restart").addEventListener("click", start);
  focusButton.addEventListener("click", () => { setFocusMode(!focusMode); takeFocus(); });
  document.getElementById("full-screen").addEventListener("click", () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen();
    takeFocus();
  });
  fitCanvas();
  watchPixelRatio();
  scheduleBlink();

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
