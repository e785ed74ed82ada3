// What the page's script is told by the program's console, written once here for the page and
// for the tests: the grid, the masks and the key modifiers as JSON, and the screen as text.
#pragma once

#include "console/console.h"

// The most bytes of the screen as text: each cell a character of up to 4 UTF-8 bytes, a line
// end after each row, and the terminating zero.
constexpr int kUtf8Longest = 4;
constexpr int kScreenTextCapacity = kScreenRows * (kScreenColumns * kUtf8Longest + 1) + 1;

// The constants the page's script reads the screen and gives keys with, as one JSON object
// with its terminating zero: the grid, the cell's pixels, the attribute's masks, the cursor's
// blink and the modifier bits.
const char* PageConstantsJson();

// Writes the 80x25 cells' characters into out (kScreenTextCapacity bytes) as UTF-8, each row
// ended by a line feed, with the terminating zero.
void PageScreenText(const unsigned char* cells, char* out);
