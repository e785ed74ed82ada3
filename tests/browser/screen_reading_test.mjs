// The page's reading of the screen, without a browser: the screens the program really draws (the
// terminal program on the scripted console, printed by the screen-states tool with the page's
// constants) fed to the page's recognisers and to what its live line says.
//
// Usage: node screen_reading_test.mjs SCREEN_STATES
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";

const require = createRequire(import.meta.url);
const Reading = require("../../console/browser/screen_reading.js");
const screenStates = process.argv[2];
const kDown = "\x1b[B";
const kBackspace = "\x08";
const kCaptions = ["PPE CODER", "BOARD", "CREDITS", "QUIT"];

// The screens where the program waits after each stage's keys (each stage's keys added to those
// before it), read as the page reads them, with the page's constants.
function screensFor(stages) {
  const dir = mkdtempSync(join(tmpdir(), "orvapp-reading-"));
  try {
    const hex = stages.map((keys) => Buffer.from(keys, "latin1").toString("hex"));
    const out = execFileSync(screenStates, ["--json", dir, ...hex], { encoding: "utf8" });
    const [grid, ...screens] = out.trim().split("\n").map((line) => JSON.parse(line));
    return screens.map((s) => ({
      grid, cells: Buffer.from(s.cells, "hex"), rows: s.rows,
      facts: Reading.readScreen(grid, Buffer.from(s.cells, "hex"), s.rows,
                                s.cursorVisible ? { row: s.row, column: s.column } : null),
    }));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const menuAt = (index) => ({ captions: kCaptions, row: 14 + index });
const saidOf = (screens, chosen = null) => screens.slice(1).map((s, i) =>
    Reading.whatToSay(screens[i].facts, s.facts, chosen));

test("the constants are the program's grid", () => {
  const [{ grid }] = screensFor([""]);
  assert.equal(grid.columns * grid.rows * grid.cellBytes, grid.screenBytes);
  assert.equal(grid.columns * grid.cellWidth, grid.widthPixels);
  assert.equal(grid.rows * grid.cellHeight, grid.heightPixels);
  assert.equal(grid.backgroundMask & grid.foregroundMask, 0);
});

// Each stage: its keys, then what the recognisers find there. menu: the highlighted caption's
// index, or null; field: [label, value] or null; spinner: [row, column] from 0, or null.
const stagesOfRuns = [
  { name: "the menu with each caption lit", stages: [
    ["", { menu: 0, field: null, spinner: null }],
    [kDown, { menu: 1, field: null, spinner: null }],
    [kDown, { menu: 2, field: null, spinner: null }],
    [kDown, { menu: 3, field: null, spinner: null }],
  ] },
  { name: "the coder's form mid-field, saved, and the menu again", stages: [
    ["\r", { menu: null, field: ["Handle", ""], spinner: null }],
    ["Qui", { menu: null, field: ["Handle", "Qui"], spinner: null }],
    ["ll\rSam S", { menu: null, field: ["Name", "Sam S"], spinner: null }],
    ["ample\r19\rSpring", { menu: null, field: ["City", "Spring"], spinner: null }],
    ["field\rOH\r555", { menu: null, field: ["Data #", "555"], spinner: null }],
    ["1234", { menu: null, field: ["Data #", "555 123-4"], spinner: null }],
    ["567\r5557653200\rnone\rWrote two",
     { menu: null, field: ["How Much Experience Do You Have in Coding PPE's", "Wrote two"], spinner: null }],
    ["\r", { menu: null, field: ["How Much Experience Do You Have in Coding PPE's, line 2", ""],
             spinner: null }],
    ["\r\rnone yet",
     { menu: null, field: ["If You Have Ever Released ANY PPE's List Them", "none yet"], spinner: null }],
    ["\r", { menu: null, field: null, spinner: [24, 24] }],
    ["\r", { menu: 0, field: null, spinner: null }],
  ] },
  { name: "the board's form mid-field", stages: [
    [kDown + "\r", { menu: null, field: ["Handle", ""], spinner: null }],
    ["Quill\rSam\r19\rTown\rOH\r555", { menu: null, field: ["Board #", "555"], spinner: null }],
    ["1234567\rnone\r12", { menu: null, field: ["How Many Megs Do You Have", "12"], spinner: null }],
    ["\r4\rHi\r", { menu: null, field: ["Any Special Comments You Would Like To Add, line 2", ""],
                    spinner: null }],
  ] },
  { name: "the credits, and the menu after them", stages: [
    [kDown + kDown + "\r", { menu: null, field: null, spinner: [20, 24] }],
    ["\r", { menu: 2, field: null, spinner: null }],
  ] },
  { name: "the sign-off", stages: [
    [kDown + kDown + kDown + "\r", { menu: 3, field: null, spinner: null }],
  ] },
];

for (const run of stagesOfRuns) {
  test("the recognisers on " + run.name, () => {
    const screens = screensFor(run.stages.map(([keys]) => keys));
    for (const [i, [keys, want]] of run.stages.entries()) {
      const { facts } = screens[i];
      const where = `after ${JSON.stringify(keys)}`;
      if (want.menu === null) assert.equal(facts.menu, null, where + ": no menu");
      else assert.deepEqual({ captions: facts.menu.captions, row: facts.menu.row }, menuAt(want.menu), where);
      if (want.field === null) assert.equal(facts.field, null, where + ": no field");
      else assert.deepEqual([facts.field.label, facts.field.value], want.field, where);
      if (want.spinner === null) assert.equal(facts.spinner, null, where + ": no spinner");
      else assert.deepEqual([facts.spinner.row, facts.spinner.column], want.spinner, where);
    }
  });
}

test("the spinner's cell is blank in the text, and its turns are no change", () => {
  const [screen] = screensFor(["\r" + "Quill\r".repeat(1) + "\r".repeat(11)]);
  const { facts, grid, cells, rows } = screen;
  assert.ok(facts.spinner, "the saved message has its spinner");
  const row = facts.spinner.row;
  assert.equal(facts.rows[row].trimEnd(), "Press Enter to Continue");
  for (const glyph of ["/", "\u2500", "\\", "\u2502"]) {
    const turned = rows.slice();
    const chars = Array.from(turned[row]);
    chars[facts.spinner.column] = glyph;
    turned[row] = chars.join("");
    const next = Reading.readScreen(grid, cells, turned, facts.cursor);
    assert.deepEqual(next.rows, facts.rows);
    assert.deepEqual(Reading.whatToSay(facts, next, null), { now: "", later: "" });
  }
});

test("the live line on the menu: the title, then the highlighted caption", () => {
  const screens = screensFor(["", kDown, kDown, kDown]);
  assert.deepEqual(Reading.whatToSay(null, screens[0].facts, null),
                   { now: "Menu. PPE CODER, 1 of 4", later: "" });
  assert.deepEqual(saidOf(screens).map((s) => s.now),
                   ["BOARD, 2 of 4", "CREDITS, 3 of 4", "QUIT, 4 of 4"]);
  assert.equal(Reading.keysName(screens[1].facts), "Menu: BOARD, 2 of 4");
});

test("the live line in a form: its kind and field, the field moved to, a value after a pause", () => {
  const screens = screensFor(["", "\r", "Q", "u", "i", "\r", "S"]);
  const said = saidOf(screens, "PPE CODER");
  assert.deepEqual(said, [
    { now: "PPE CODER form. Handle: blank", later: "" },
    { now: "", later: "Handle: Q" },
    { now: "", later: "Handle: Qu" },
    { now: "", later: "Handle: Qui" },
    { now: "Name: blank", later: "" },
    { now: "", later: "Name: S" },
  ]);
  assert.equal(Reading.keysName(screens[4].facts), "Handle: Qui");
  assert.equal(Reading.keysName(screens[1].facts), "Handle: blank");
});

test("a correction at typing pace leaves the field's whole value to say", () => {
  const keys = ["\r", "a", "b", "c", "e", kBackspace, "f"];
  const screens = screensFor(keys);
  const said = saidOf(screens, "PPE CODER");
  assert.equal(said.at(-1).later, "Handle: abcf");
  assert.equal(screens.at(-1).facts.rows[10].slice(0, 20), "   Handle : [abcf   ");
  const quill = screensFor(["\r", "Quikk", kBackspace, kBackspace, "ll"]);
  assert.equal(saidOf(quill).at(-1).later, "Handle: Quill");
});

test("the saved message is said alone, with its file name", () => {
  const form = "\rQuill\rSam Sample\r19\rSpringfield\rOH\r5551234567\r5557653200\rnone\r" +
               "Wrote two door games\r\r\rnone yet";
  const screens = screensFor([form, "\r", "\r"]);
  const [saved, menu] = saidOf(screens, "PPE CODER");
  assert.deepEqual(saved, {
    now: "Your Application has been saved as ORV-PPE.APP... Press Enter to Continue", later: "" });
  assert.deepEqual(menu, { now: "Menu. PPE CODER, 1 of 4", later: "" });
});

test("the credits are read as text, not as a menu", () => {
  const screens = screensFor(["", kDown + kDown + "\r", "\r"]);
  const [credits, menu] = saidOf(screens, "CREDITS");
  assert.match(credits.now, /BACK WITH A VENGEANCE/);
  assert.match(credits.now, /Press Enter to Continue$/);
  assert.doesNotMatch(credits.now, / of \d/);
  assert.deepEqual(menu, { now: "Menu. CREDITS, 3 of 4", later: "" });
});

test("the sign-off is said, and nothing of the menu", () => {
  const screens = screensFor([kDown + kDown + kDown, "\r"]);
  const [signOff] = saidOf(screens);
  assert.deepEqual(signOff, {
    now: "ORVANTE Application Generator - written for the ORVANTE group by its coders", later: "" });
});
