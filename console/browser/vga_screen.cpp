// Painting the text screen as the VGA does: glyph pixels in the foreground colour, the rest in
// the background, the ninth column, blinking characters and the cursor over the cell it is in.
#include "console/browser/vga_screen.h"

#include <cmath>
#include <cstring>

#include "console/dos.h"

namespace {

constexpr int kAdapterCellLines = 8;  // the colour adapter's cell, which DOS's shapes count in
constexpr unsigned char kOpaque = 0xFF;

void PutPixel(unsigned char* rgba, int x, int y, uint32_t color) {
  unsigned char* p = rgba + (y * kScreenWidthPixels + x) * kPixelBytes;
  p[0] = static_cast<unsigned char>(color >> 16);
  p[1] = static_cast<unsigned char>(color >> 8);
  p[2] = static_cast<unsigned char>(color);
  p[3] = kOpaque;
}

// The nine pixels of one scan line of a cell as bits, leftmost in bit 8.
int CellLineBits(const VgaFont& font, unsigned char ch, int line) {
  int bits = font.glyphs[ch][line] << (kCellWidth - kGlyphWidth);
  if (ch >= kLineGraphicsFirst && ch <= kLineGraphicsLast) bits |= bits >> 1 & 1;
  return bits;
}

// The scan lines the cursor shows in its cell at this point of its blink; none when first is
// above last.
struct CursorSpan {
  int first;
  int last;
};

CursorSpan CursorSpanAt(const VgaCursor& cursor, VgaBlink blink) {
  CursorSpan span{0, -1};
  if (!blink.cursor_on || !VgaCursorLines(cursor.start, cursor.end, &span.first, &span.last)) {
    return CursorSpan{0, -1};
  }
  return span;
}

void PaintCell(const unsigned char* cells, const VgaFont& font, const VgaCursor& cursor,
               CursorSpan span, VgaBlink blink, int column, int row, unsigned char* rgba) {
  const unsigned char* cell = cells + CellOffset(column, row);
  unsigned char ch = cell[0];
  unsigned char attr = cell[1];
  uint32_t fg = VgaPalette[attr & kForegroundMask];
  uint32_t bg = VgaPalette[(attr & kBackgroundMask) >> kBackgroundShift];
  bool glyph_shown = !(attr & kBlinkBit) || blink.text_on;
  bool cursor_here = column == cursor.column && row == cursor.row;
  int x0 = (column - 1) * kCellWidth;
  int y0 = (row - 1) * kGlyphRows;
  for (int line = 0; line < kGlyphRows; ++line) {
    int bits = glyph_shown ? CellLineBits(font, ch, line) : 0;
    if (cursor_here && line >= span.first && line <= span.last) bits = 0x1FF;
    for (int x = 0; x < kCellWidth; ++x) {
      PutPixel(rgba, x0 + x, y0 + line, bits >> (kCellWidth - 1 - x) & 1 ? fg : bg);
    }
  }
}

}  // namespace

VgaBlink VgaBlinkAt(double ms) {
  long long frame = static_cast<long long>(std::floor(ms / kVgaFrameMs));
  return VgaBlink{frame / kCursorBlinkFrames % 2 == 0, frame / kTextBlinkFrames % 2 == 0};
}

bool VgaCursorLines(int start, int end, int* first, int* last) {
  if (start & kCursorHiddenBit) return false;
  start &= kCursorLineMask;
  end &= kCursorLineMask;
  if (start < kAdapterCellLines && end < kAdapterCellLines) {
    // The VGA's emulation of the smaller cell: each adapter line becomes two, and the cursor
    // keeps one line clear below it, as 6-7 becomes 13-14.
    start = start * 2 + 1;
    end = end * 2;
  }
  if (start > end || start >= kGlyphRows) return false;
  *first = start;
  *last = end < kGlyphRows ? end : kGlyphRows - 1;
  return true;
}

void PaintVgaScreen(const unsigned char* cells, const VgaFont& font, const VgaCursor& cursor,
                    VgaBlink blink, unsigned char* rgba) {
  CursorSpan span = CursorSpanAt(cursor, blink);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      PaintCell(cells, font, cursor, span, blink, column, row, rgba);
    }
  }
}

bool PaintVgaChanges(const unsigned char* cells, const VgaFont& font, const VgaCursor& cursor,
                     VgaBlink blink, VgaPainted* painted, unsigned char* rgba,
                     VgaChanges* changes) {
  const VgaCursor& old = painted->cursor;
  CursorSpan span = CursorSpanAt(cursor, blink);
  CursorSpan old_span = CursorSpanAt(old, painted->blink);
  bool cursor_changed = !painted->valid || old.column != cursor.column || old.row != cursor.row ||
                        span.first != old_span.first || span.last != old_span.last;
  bool text_turned = !painted->valid || blink.text_on != painted->blink.text_on;
  bool any = false;
  for (int row = 1; row <= kScreenRows; ++row) {
    int first = kScreenColumns + 1;
    int last = 0;
    for (int column = 1; column <= kScreenColumns; ++column) {
      int at = CellOffset(column, row);
      bool cursor_cell = (column == cursor.column && row == cursor.row) ||
                         (column == old.column && row == old.row);
      bool differs = !painted->valid || cells[at] != painted->cells[at] ||
                     cells[at + 1] != painted->cells[at + 1] || (cursor_changed && cursor_cell) ||
                     (text_turned && (cells[at + 1] & kBlinkBit));
      if (!differs) continue;
      PaintCell(cells, font, cursor, span, blink, column, row, rgba);
      if (column < first) first = column;
      last = column;
    }
    changes->first[row - 1] = first;
    changes->last[row - 1] = last;
    any = any || last != 0;
  }
  std::memcpy(painted->cells, cells, kScreenBytes);
  painted->cursor = cursor;
  painted->blink = blink;
  painted->valid = true;
  return any;
}

bool VgaScreenBlinks(const unsigned char* cells, const VgaCursor& cursor) {
  int first;
  int last;
  if (VgaCursorLines(cursor.start, cursor.end, &first, &last)) return true;
  for (int i = 0; i < kScreenBytes; i += kCellBytes) {
    if (cells[i + 1] & kBlinkBit) return true;
  }
  return false;
}
