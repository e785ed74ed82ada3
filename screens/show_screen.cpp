// ShowScreen and the cursor's visibility.
#include <cstring>

#include "console/dos.h"
#include "screens/screens.h"

void ShowScreen(const ScreenImage& image) {
  // A 19-row image copies 19 * 160 = 3040 bytes, so image.bytes must hold at least that many.
  std::memcpy(ScreenBuffer(), image.bytes, static_cast<size_t>(image.rows) * kRowBytes);
}

void HideCursor() {
  int start, end;
  GetCursorShape(&start, &end);
  // The end line goes back as read, because the call takes both lines together.
  SetCursorShape(start | kCursorHiddenBit, end);
}

void ShowCursor() {
  int start, end;
  GetCursorShape(&start, &end);
  SetCursorShape(start & kCursorLineMask, end);  // bits 5 to 7 cleared
}
