// A lower bound on the bytes of a frame, worked out from the screens alone: what the terminal
// showed before, what it must show after, and where the cursor stands. The renderer's frames are
// held against it.
#pragma once

#include "console/console.h"

// A whole screen as the terminal is to show it.
struct ScreenShot {
  unsigned char cells[kScreenBytes];
  int cursor_column;
  int cursor_row;
  bool cursor_visible;
};

// The cheapest bytes that bring a 16-colour UTF-8 terminal from `before` (nullptr: unknown, every
// cell is sent) to `after`:
// - every cell whose look changes, in its glyph's UTF-8 bytes (a blank's foreground does not
//   show, so a blank whose background stays has not changed);
// - one SGR for each run of changed cells that one pen can draw (a blank fits any foreground),
//   naming only what differs from the pen before it; before the first run the pen is unknown
//   (its foreground and background are named) in a frame without `before`, and free otherwise;
// - between two changed cells that are not neighbours, the shortest of CUP, CHA, CUF, CUB, BS,
//   CR and LF (or CUD, CUU) with a column motion, or sending the cells between again where the
//   run's pen draws them as they are;
// - the cursor moved to where it shows (the same motions), and DECTCEM where its visibility
//   changes.
// With `bce` (a terminal whose erases fill with the background colour set) also:
// - a run of blanks on one background within a row as ECH (or EL where it reaches the row's
//   end), the blanks between its changed cells included, where that and the motion on from its
//   start are cheaper than spaces;
// - or the whole screen cleared first (an SGR for the background most blanks have, and ED),
//   and from there the cells that differ from the cleared screen, whichever is less.
int FrameBound(const ScreenShot* before, const ScreenShot& after, bool bce = false);
