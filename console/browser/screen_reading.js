// What the page reads off the program's screen for a screen reader, from the cells and their
// attributes alone, as screen readers for text consoles do: the menu (a highlighted caption
// among captions in the same columns), the field the cursor is in (its label before the opening
// bracket), the spinner (a turning line at the end of a prompt), and what the live line says
// when the screen changes. Plain functions of the screen, so that the page and its tests share
// them; the grid and the masks are the program's own, given with its module.
"use strict";

const OrvappReading = (() => {
  // More changed rows than this are a new screen, not a message on the old one.
  const kMostRowsOfAMessage = 4;
  // The lines a spinner turns through, as text and as line graphics.
  const kSpinnerGlyphs = "|/-\\\u2502\u2500";
  const kShortestCaption = 3;  // cells of a highlight

  const isWordy = (text) => /[\p{L}\p{N}]/u.test(text);
  const trimCaption = (text) => text.replace(/^[^\p{L}\p{N}]+|[^\p{L}\p{N}]+$/gu, "");
  const tidy = (text) => text.trim().replace(/\s+/g, " ");
  // Parts said one after the other, each ended by a full stop unless it has its own.
  const sentences = (parts) => parts.map((part, i) => (
      i < parts.length - 1 && !/[.!?]$/.test(part) ? part + "." : part)).join(" ");

  // The rows' characters, one array a row (a character of a row may be two code units).
  const charsOf = (rows) => rows.map((text) => Array.from(text));

  // A menu on the screen: a run of cells of one attribute with a background, holding letters (the
  // highlight), among rows above and below with words in the same columns in other attributes
  // (the other captions). Rows and columns count from 0; null when there is none.
  function findMenu(grid, cells, rows) {
    const chars = charsOf(rows);
    const attrAt = (row, column) => cells[(row * grid.columns + column) * grid.cellBytes + 1];
    const textOf = (row, from, to) => chars[row].slice(from, to).join("");
    let best = null;
    for (let row = 0; row < grid.rows; ++row) {
      let column = 0;
      while (column < grid.columns) {
        const attr = attrAt(row, column);
        let end = column + 1;
        while (end < grid.columns && attrAt(row, end) === attr) ++end;
        if ((attr & grid.backgroundMask) && end - column >= kShortestCaption &&
            isWordy(textOf(row, column, end))) {
          const isCaption = (r) => {
            if (r < 0 || r >= grid.rows || !isWordy(textOf(r, column, end))) return false;
            for (let c = column; c < end; ++c) {
              if (attrAt(r, c) === attr) return false;
            }
            return true;
          };
          let top = row;
          while (isCaption(top - 1)) --top;
          let bottom = row;
          while (isCaption(bottom + 1)) ++bottom;
          if (bottom > top && (!best || bottom - top > best.bottom - best.top)) {
            const captions = [];
            for (let r = top; r <= bottom; ++r) captions.push(trimCaption(textOf(r, column, end)));
            best = { row, top, bottom, first: column, last: end - 1, captions };
          }
        }
        column = end;
      }
    }
    return best;
  }

  // The field on a row's text with the cursor at column (from 1): the label before the bracket
  // that opens before the cursor, and what is typed in it; past its closing bracket (a phone
  // number's exchange and line) what the row holds after it too. Null when no bracket opens.
  function fieldOnRow(text, column) {
    const chars = Array.from(text);
    const open = chars.lastIndexOf("[", column - 1);
    if (open < 0) return null;
    const close = chars.indexOf("]", open);
    const start = chars.lastIndexOf("]", open) + 1;
    let value = tidy(chars.slice(open + 1, close < 0 ? chars.length : close).join(""));
    if (close >= 0 && column - 1 > close) {
      const rest = trimCaption(tidy(chars.slice(close + 1).join("")));
      if (rest) value = value ? value + " " + rest : rest;
    }
    return { label: chars.slice(start, open).join("").replace(/[\s:]+$/, "").trim(), value, open };
  }

  // The field the cursor is in ({ row, column } from 1): its label and value, and where its
  // bracket opens. A field's further lines have no label of their own: they take the label of
  // the line above that has one, with their line's number. Null when the cursor is in none.
  function fieldAt(rows, cursor) {
    const field = fieldOnRow(rows[cursor.row - 1], cursor.column);
    if (!field || field.label) return field;
    for (let row = cursor.row - 2, line = 2; row >= 0; --row, ++line) {
      const above = fieldOnRow(rows[row], Array.from(rows[row]).length);
      if (!above) break;
      if (above.label) return { ...field, label: above.label + ", line " + line };
    }
    return field;
  }

  // A spinner: a turning line alone at the end of a row's text, one blank after a word (the
  // prompt it turns beside). Row and column count from 0; null when there is none.
  function findSpinner(rows) {
    const chars = charsOf(rows);
    for (let row = chars.length - 1; row >= 0; --row) {
      const line = chars[row];
      let last = line.length - 1;
      while (last >= 0 && line[last] === " ") --last;
      if (last >= 2 && kSpinnerGlyphs.includes(line[last]) && line[last - 1] === " " &&
          isWordy(line[last - 2])) {
        return { row, column: last };
      }
    }
    return null;
  }

  // What the screen says: its rows as text with the spinner's cell blank (it turns, it says
  // nothing), the menu, the cursor when it shows ({ row, column } from 1), the field it is in,
  // and the spinner.
  function readScreen(grid, cells, rows, cursor) {
    const spinner = findSpinner(rows);
    const text = spinner ? rows.map((line, row) => {
      if (row !== spinner.row) return line;
      const chars = Array.from(line);
      chars[spinner.column] = " ";
      return chars.join("");
    }) : rows;
    return {
      rows: text,
      menu: findMenu(grid, cells, rows),
      cursor,
      field: cursor ? fieldAt(rows, cursor) : null,
      spinner,
    };
  }

  const kindOf = (facts) => (facts.menu ? "menu" : facts.field ? "form" : "text");
  const captionOf = (menu) => {
    const index = menu.row - menu.top;
    return menu.captions[index] + ", " + (index + 1) + " of " + menu.captions.length;
  };
  const fieldSaid = (field) => (field.label ? field.label + ": " : "") + (field.value || "blank");
  const sameField = (a, b) => !!a.field && !!b.field && a.cursor.row === b.cursor.row &&
                              a.field.open === b.field.open && a.field.label === b.field.label;

  // What the live line says when the screen goes from before (null at the start) to now, two
  // readings of readScreen; chosen is the menu's caption that was highlighted last. In this
  // order: a new screen's title (the menu, the chosen caption's form, or a screen of text read
  // whole), the field the cursor went to, the caption highlighted, and a message of a few rows
  // on a screen of text. A value typed into the same field is said once the person pauses: that
  // is `later`, which the next change replaces. Rows whose text did not change are not said,
  // and the spinner's turns are no change.
  function whatToSay(before, now, chosen) {
    const changed = [];
    for (let row = 0; row < now.rows.length; ++row) {
      if (!before || before.rows[row] !== now.rows[row]) changed.push(row);
    }
    const kind = kindOf(now);
    const newScreen = !before || kindOf(before) !== kind || changed.length > kMostRowsOfAMessage;
    const said = { now: "", later: "" };
    if (kind === "menu") {
      const inMenu = (row) => row >= now.menu.top && row <= now.menu.bottom;
      const message = changed.filter((row) => !inMenu(row) && isWordy(now.rows[row]));
      const parts = newScreen ? ["Menu", captionOf(now.menu)] : [];
      if (!newScreen && before.menu.row !== now.menu.row) parts.push(captionOf(now.menu));
      if (!newScreen && message.length > 0) parts.push(...message.map((row) => tidy(now.rows[row])));
      said.now = sentences(parts);
    } else if (kind === "form") {
      if (newScreen) {
        said.now = sentences([chosen ? chosen + " form" : "A form", fieldSaid(now.field)]);
      } else if (!sameField(before, now)) {
        said.now = fieldSaid(now.field);
      } else if (before.field.value !== now.field.value) {
        said.later = fieldSaid(now.field);
      }
    } else {
      const rows = changed.filter((row) => isWordy(now.rows[row]));
      said.now = sentences(rows.map((row) => tidy(now.rows[row])));
    }
    return said;
  }

  // The accessible name of the element that takes the keys: the field and its value, the
  // highlighted caption, or what it is.
  function keysName(facts) {
    if (facts.field) return fieldSaid(facts.field);
    if (facts.menu) return "Menu: " + captionOf(facts.menu);
    return "The program's keyboard";
  }

  // The caption highlighted on a menu, or null.
  const highlighted = (facts) => (facts.menu ? facts.menu.captions[facts.menu.row - facts.menu.top]
                                             : null);

  return { findMenu, fieldAt, findSpinner, readScreen, whatToSay, keysName, highlighted };
})();

// Node's tests load this file as a module; the page has it as a script.
if (typeof module === "object" && module.exports) module.exports = OrvappReading;
