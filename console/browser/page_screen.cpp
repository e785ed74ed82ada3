// The page's constants as JSON and the screen as text; see page_screen.h.
#include "console/browser/page_screen.h"

#include <cstdio>

#include "console/browser/browser_keys.h"
#include "console/browser/vga_screen.h"
#include "console/cp437.h"
#include "console/dos.h"

namespace {

// Hands the page's script the C++ constants as JSON, built once into a static buffer, and the
// screen as text, written anew into the caller's buffer on each call.
constexpr int kConstantsCapacity = 1024;

}  // namespace

// The static buffer starts zeroed, so an empty first byte means not built yet; later calls return
// the same pointer.
const char* PageConstantsJson() {
  static char json[kConstantsCapacity];
  if (json[0] != '\0') return json;
  // Values meet their names by position alone, so both lists must keep one order; cursorBlinkMs
  // becomes 1000 / 70 * 8 = 114.285714.
  std::snprintf(json, sizeof json,
                "{\"columns\":%d,\"rows\":%d,\"cellBytes\":%d,\"screenBytes\":%d,"
                "\"screenTextBytes\":%d,\"cellWidth\":%d,\"cellHeight\":%d,\"pixelBytes\":%d,"
                "\"widthPixels\":%d,\"heightPixels\":%d,\"foregroundMask\":%d,"
                "\"backgroundMask\":%d,\"blinkBit\":%d,\"cursorBlinkMs\":%.6f,"
                "\"modShift\":%d,\"modCtrl\":%d,\"modAlt\":%d,\"modMeta\":%d,"
                "\"modAltGraph\":%d,\"modFocusMode\":%d}",
                kScreenColumns, kScreenRows, kCellBytes, kScreenBytes, kScreenTextCapacity,
                kCellWidth, kGlyphRows, kPixelBytes, kScreenWidthPixels, kScreenHeightPixels,
                kForegroundMask, kBackgroundMask, kBlinkBit, kVgaFrameMs * kCursorBlinkFrames,
                kModShift, kModCtrl, kModAlt, kModMeta, kModAltGraph, kModFocusMode);
  return json;
}

void PageScreenText(const unsigned char* cells, char* out) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      // The attribute byte is not read, and blanks at a row's end are kept.
      out += EncodeUtf8(Cp437Glyphs[cells[CellOffset(column, row)]].unicode, out);
    }
    *out++ = '\n';
  }
  *out = '\0';
}
