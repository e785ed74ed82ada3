// The renderer: turns the console's cells into the bytes that make a terminal show them. It keeps
// a copy of what the terminal shows and, per frame, sends only the cells whose look changed, with
// the cheapest cursor motions, colour changes and (where the terminal has bce) erases it finds.
#pragma once

#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "console/screen_changes.h"

enum class ColorMode {
  kIndexed16,     // SGR 30-37, 90-97 and 40-47
  kIndexed8Bold,  // eight colours; the bright foregrounds as bold
  kTrueColor,     // the VGA palette as 24-bit colours
  kNone,          // no colours; a cell on a background other than black in reverse video
  kAnsiBbs,       // SGR 0, 1, 5, 30-37 and 40-47 only: bright as bold, and off only by a reset
};

struct RenderOptions {
  GlyphEncoding glyphs;
  ColorMode colors;
  int terminal_rows;  // rows the terminal has, or 0 when not known
  // The terminal draws East Asian ambiguous-width glyphs two cells wide: each is drawn as a
  // narrow glyph of the same look instead (a block as a blank in its colour, a box line as its
  // ASCII stand-in), so that every glyph takes one cell.
  bool ambiguous_wide = false;
  // Only the cursor motions that every ANSI-BBS terminal knows and every client reads the same
  // way: CUP, CUU, CUD, CUF, CUB, CR, CR LF and BS (no CHA, and no LF without its CR).
  bool ansi_bbs_motions = false;
  // The terminal may wrap after the last column whatever it was told: the bottom-right cell is
  // never written in a way that scrolls, and after the last column the cursor is not known.
  bool may_wrap = false;
  // For each byte, the byte whose glyph is drawn instead (a font that lacks some), or nullptr.
  const unsigned char* glyph_map = nullptr;
  // A frame that changes most of the screen is drawn on a screen cleared first, in the
  // background most of its blanks have, whatever that costs: what a client drew its own way
  // cannot stay. The clear may move the cursor (ANSI.SYS homes it), so it is not known after.
  bool clear_new_screens = false;
  // Back colour erase: an erase (ED, EL, ECH) fills with the background colour set, so blanks
  // may be erased rather than sent, and a new screen cleared in its own background.
  bool bce = false;
  // The rows drawn: the first ones of the cells given (fewer where a window with fewer rows shows
  // the screen without as many blank rows).
  int rows = kScreenRows;
};

// What the terminal shows, as far as the renderer knows it.
struct RenderState {
  unsigned char shown[kScreenBytes];
  bool valid;  // false: the terminal's cells are unknown and all are sent again
  int column;  // the terminal's cursor, or 0 when not known
  int row;
  int attr;     // the last colours sent, or -1 when not known
  int visible;  // the cursor's visibility last sent: 1, 0, or -1 when not known
  // The whole display is to be erased by the next frame, what lies beyond the screen's cells
  // included (a take-over, whose colours reset goes before it); the frame clears anyway.
  bool erase;
  int examined;  // the cells the last frame looked at (compared or drawn), for the tests
};

// Forgets what the terminal shows, so that the next frame sends every cell.
void InvalidateRender(RenderState* state);

// Appends to out what brings the terminal from state to the given cells and cursor, and updates
// state. Rings the bell `bells` times first. `text_attr` is the colours the program writes in
// now (-1: not known): after a frame that shows the cursor or changes many cells, the pen is left
// in them, ready for the echo or the highlight that usually comes next. Where `changes` is given,
// every cell outside it is as the terminal shows it since the last frame, and only the cells in
// it are looked at, unless the frame draws a whole screen; nullptr: any cell may have changed.
void RenderFrame(const unsigned char* cells, int cursor_column, int cursor_row, bool cursor_visible,
                 int bells, int text_attr, const RenderOptions& options, RenderState* state,
                 std::string* out, const ScreenChanges* changes = nullptr);

// The SGR sequence that sets the given attribute from scratch, as RenderFrame would send it.
std::string AttributeSgr(int attr, const RenderOptions& options);
