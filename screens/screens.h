// The stored screen images, their display, the hardware cursor's visibility and the animated
// continue prompt.
#pragma once

#include "console/console.h"

// A picture of whole screen rows from the top, in the screen buffer's own layout: two bytes a
// cell (character, attribute), kRowBytes (160) a row.
struct ScreenImage {
  const unsigned char* bytes;
  int rows;
};

extern const ScreenImage CreditsImage;    // 19 rows
extern const ScreenImage MenuImage;       // 19 rows
extern const ScreenImage PpeFormImage;    // 20 rows
extern const ScreenImage BoardFormImage;  // 22 rows

// The row under the pictures where the program's messages stand (the saved message, the
// sign-off); the continue prompt comes on the row below it, the screen's last.
constexpr int kMessageRow = 24;

// Copies the image into the screen buffer from its first byte on. Rows below it keep what they
// held; the cursor and the colours do not change.
void ShowScreen(const ScreenImage& image);

// Sets kCursorHiddenBit (bit 5) of the cursor's start line; the shape is kept for ShowCursor.
void HideCursor();
// Clears bits 5 to 7 of the start line, keeping its kCursorLineMask. Neither call counts, nor
// moves the cursor.
void ShowCursor();

// Writes "Press Enter to Continue" at the start of the next row and turns a spinner beside it
// until a key byte has been read.
void ContinuePrompt();
