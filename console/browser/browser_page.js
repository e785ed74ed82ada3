// The page around the program: it starts the WebAssembly module, draws its frames on the
// canvas at a whole-number scale, hands it key events and pasted text while the page has focus,
// offers the files it saves as downloads, and says when it has ended, with a button to start it
// again. window.orvapp is a read-only view for tests, with a clock they can fix.
"use strict";

const OrvappPage = (() => {
  const kWidth = 720;  // 80 cells of 9 pixels
  const kHeight = 400;  // 25 cells of 16
  const kPixelBytes = kWidth * kHeight * 4;
  const kScreenBytes = 80 * 25 * 2;
  const kBlinkStepMs = (1000 / 70) * 8;  // the VGA's cursor turns every 8 frames of 70 a second
  const kRoomBelow = 80;  // CSS pixels kept for the lines under the canvas
  const kBellHz = 800;
  const kBellSeconds = 0.12;

  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d", { alpha: false });
  const image = context.createImageData(kWidth, kHeight);
  const filesLine = document.getElementById("files");
  const endedLine = document.getElementById("ended");
  const endedText = document.getElementById("ended-text");
  const encoder = new TextEncoder();
  const fileLinks = new Map();  // name -> the link that downloads its latest bytes

  let program = null;  // the module started last; it stays after it has ended, with its screen
  let ready = false;  // its WebAssembly is there to call
  let running = false;  // and it has not ended
  let wakeProgram = null;  // resolves the program's wait for a key
  let fixedClock = null;  // [year, month, day, hour, minute] set by a test
  let frames = 0;
  let lastOutput = "";
  let audio = null;

  // Whole multiples of 720x400 in the display's own pixels, as large as the window allows with
  // room for the lines below.
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const room = Math.min(window.innerWidth / kWidth,
                          (window.innerHeight - kRoomBelow) / kHeight) * ratio;
    const scale = Math.max(1, Math.floor(room));
    canvas.style.width = (kWidth * scale) / ratio + "px";
    canvas.style.height = (kHeight * scale) / ratio + "px";
  }

  function drawPixels(pixels) {
    image.data.set(pixels);
    context.putImageData(image, 0, 0);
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

  // What the program calls through its console.
  const hooks = {
    showFrame(pixels, bells) {
      drawPixels(pixels);
      ++frames;
      for (let i = 0; i < Math.min(bells, 3); ++i) ringBell();
    },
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
      link.click();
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

  function modifiersOf(event) {
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
           (event.metaKey ? 8 : 0) |
           (event.getModifierState && event.getModifierState("AltGraph") ? 16 : 0);
  }

  // Keys aimed at the page's own controls (the button, the links) stay theirs.
  function forControl(event) {
    return event.target instanceof HTMLButtonElement || event.target instanceof HTMLAnchorElement;
  }

  function onKeyDown(event) {
    if (!running || !ready || forControl(event) || event.isComposing) return;
    putText(program._orv_key_code(), program._orv_key_capacity(), event.code);
    putText(program._orv_key_name(), program._orv_key_capacity(), event.key);
    if (program._orv_key(modifiersOf(event))) {
      event.preventDefault();
      wake();
    }
  }

  function onPaste(event) {
    if (!running || !ready || forControl(event)) return;
    event.preventDefault();
    const text = event.clipboardData ? event.clipboardData.getData("text/plain") : "";
    putText(program._orv_paste_buffer(), program._orv_paste_capacity(), text);
    program._orv_paste();
    wake();
  }

  // The cursor and blinking text turn on the VGA's beat, between the program's frames too.
  function scheduleBlink() {
    const now = performance.now();
    const next = (Math.floor(now / kBlinkStepMs) + 1) * kBlinkStepMs;
    setTimeout(() => {
      if (running && ready && program._orv_repaint(performance.now())) {
        const at = program._orv_pixels();
        drawPixels(program.HEAPU8.subarray(at, at + kPixelBytes));
      }
      scheduleBlink();
    }, next - now + 1);
  }

  function onEnded(status) {
    if (!running) return;
    running = false;
    wake();
    endedText.textContent = status === 0
        ? "The program has ended."
        : "The program has ended with status " + status + (lastOutput ? ": " + lastOutput : ".");
    endedLine.hidden = false;
  }

  function start() {
    endedLine.hidden = true;
    lastOutput = "";
    const module = {
      page: hooks,
      print: (line) => { lastOutput = line.trim(); console.log(line); },
      printErr: (line) => console.warn(line),
      onExit: (status) => onEnded(status),
      onAbort: () => onEnded(-1),
      onRuntimeInitialized: () => { ready = program === module; },
    };
    program = module;
    ready = false;
    running = true;
    OrvappModule(module);
    canvas.focus();
  }

  window.addEventListener("resize", fitCanvas);
  document.addEventListener("keydown", onKeyDown);
  document.addEventListener("paste", onPaste);
  canvas.addEventListener("mousedown", () => canvas.focus());
  document.getElementById("restart").addEventListener("click", start);
  fitCanvas();
  scheduleBlink();

  // For tests: the screen as the program last showed it, and a clock that stands still.
  window.orvapp = Object.freeze({
    screen() {
      if (!ready) return null;
      const at = program._orv_cells();
      return {
        cells: Array.from(program.HEAPU8.subarray(at, at + kScreenBytes)),
        column: program._orv_cursor_column(),
        row: program._orv_cursor_row(),
        cursorVisible: program._orv_cursor_visible() === 1,
      };
    },
    frames: () => frames,
    running: () => running,
    setClock(year, month, day, hour, minute) { fixedClock = [year, month, day, hour, minute]; },
  });

  return { start };
})();
