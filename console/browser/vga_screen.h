// The text screen as the VGA draws it: cells of 9x16 pixels from an 8x16 font, its sixteen
// colours, the blink bit and the cursor's scan lines. The browser's console paints with it; it
// knows nothing of where the pixels go.
#pragma once

#include <cstdint>

#include "console/console.h"

constexpr int kGlyphRows = 16;  // scan lines of a cell
constexpr int kGlyphWidth = 8;  // pixels the font gives per scan line
constexpr int kCellWidth = 9;   // pixels of a cell on the screen: the VGA's ninth column
constexpr int kScreenWidthPixels = kScreenColumns * kCellWidth;
constexpr int kScreenHeightPixels = kScreenRows * kGlyphRows;
constexpr int kPixelBytes = 4;  // red, green, blue, alpha
constexpr int kScreenPixelBytes = kScreenWidthPixels * kScreenHeightPixels * kPixelBytes;

// The line-graphics characters whose eighth column the VGA repeats in the ninth, so that box
// lines and blocks meet their neighbours.
constexpr int kLineGraphicsFirst = 0xC0;
constexpr int kLineGraphicsLast = 0xDF;

// A scan line of a glyph has its leftmost pixel in bit 7.
struct VgaFont {
  uint8_t glyphs[256][kGlyphRows];
};

// How long the VGA shows and hides: the cursor turns every 8 frames of 70 per second, blinking
// text every 16.
constexpr double kVgaFrameMs = 1000.0 / 70.0;
constexpr int kCursorBlinkFrames = 8;
constexpr int kTextBlinkFrames = 16;

struct VgaBlink {
  bool cursor_on;  // the cursor's half of its blink in which it shows
  bool text_on;    // the half in which blinking characters show
};

// Where both blinks stand at ms milliseconds on the page's clock.
VgaBlink VgaBlinkAt(double ms);

// The scan lines the cursor covers in a 16-line cell, from the start and end lines of its shape;
// false when the shape hides it (bit 5 of the start line, or a start below the end). A shape
// within the 8 lines of the colour adapter's cell (the DOS default 6-7) is scaled to the taller
// cell as the VGA does, so the default cursor is lines 13 and 14.
bool VgaCursorLines(int start, int end, int* first, int* last);

struct VgaCursor {
  int column;  // from 1
  int row;
  int start;  // the shape: start and end scan line
  int end;
};

// Paints the 80x25 cells (character, attribute) into rgba, 720x400 pixels of 4 bytes.
void PaintVgaScreen(const unsigned char* cells, const VgaFont& font, const VgaCursor& cursor,
                    VgaBlink blink, unsigned char* rgba);

// What the canvas was last painted from, so that only what differs is painted again. Invalid
// until the first paint.
struct VgaPainted {
  unsigned char cells[kScreenBytes];
  VgaCursor cursor;
  VgaBlink blink;
  bool valid;
};

// The cells painted on each row (index row - 1), from column first to last; none when first is
// above last.
struct VgaChanges {
  int first[kScreenRows];
  int last[kScreenRows];
};

// Paints into rgba only the cells whose character or attribute differ from *painted, those that
// blink when their half of the blink turned, and the cursor's old and new cells when it moved,
// changed shape or turned; records them in *changes and brings *painted up to date. True when
// anything was painted. The pixels come out as PaintVgaScreen gives them for the same screen.
bool PaintVgaChanges(const unsigned char* cells, const VgaFont& font, const VgaCursor& cursor,
                     VgaBlink blink, VgaPainted* painted, unsigned char* rgba, VgaChanges* changes);

// True when anything on the screen blinks: a cell with the blink bit, or a visible cursor.
bool VgaScreenBlinks(const unsigned char* cells, const VgaCursor& cursor);
