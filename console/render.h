// The renderer: turns the console's cells into the bytes that make a terminal show them. It keeps
// a copy of what the terminal shows and, per frame, sends only the cells that changed, with the
// cheapest cursor motions and colour changes it can find.
#pragma once

#include <string>

#include "console/console.h"

enum class ColorMode {
  kIndexed16,     // SGR 30-37, 90-97 and 40-47
  kIndexed8Bold,  // eight colours; the bright foregrounds as bold
  kTrueColor,     // the VGA palette as 24-bit colours
  kNone,          // no colours; a cell on a background other than black in reverse video
};

struct RenderOptions {
  bool utf8;  // glyphs as Unicode characters; otherwise their ASCII stand-ins
  ColorMode colors;
  int terminal_rows;  // rows the terminal has, or 0 when not known
};

// What the terminal shows, as far as the renderer knows it.
struct RenderState {
  unsigned char shown[kScreenBytes];
  bool valid;  // false: the terminal's cells are unknown and all are sent again
  int column;  // the terminal's cursor, or 0 when not known
  int row;
  int attr;     // the last colours sent, or -1 when not known
  int visible;  // the cursor's visibility last sent: 1, 0, or -1 when not known
};

// Forgets what the terminal shows, so that the next frame sends every cell.
void InvalidateRender(RenderState* state);

// Appends to out what brings the terminal from state to the given cells and cursor, and updates
// state. Rings the bell `bells` times first.
void RenderFrame(const unsigned char* cells, int cursor_column, int cursor_row, bool cursor_visible,
                 int bells, const RenderOptions& options, RenderState* state, std::string* out);

// The SGR sequence that sets the given attribute from scratch, as RenderFrame would send it.
std::string AttributeSgr(int attr, const RenderOptions& options);
