// ShowScreen and the cursor's visibility.
#include <cstring>

#include "screens/screens.h"

void ShowScreen(const ScreenImage& image) {
  std::memcpy(ScreenBuffer(), image.bytes, static_cast<size_t>(image.rows) * 160);
}

void HideCursor() {
  int start, end;
  GetCursorShape(&start, &end);
  SetCursorShape(start | 0x20, end);
}

void ShowCursor() {
  int start, end;
  GetCursorShape(&start, &end);
  SetCursorShape(start & ~0xE0, end);
}
