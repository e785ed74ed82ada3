// The numbers of the PC text console that every layer speaks in: the key bytes that ReadKeyByte
// gives, the sixteen colours, the screen buffer's row and the position of a cell.
#pragma once

#include "console/console.h"

// Key bytes of the character keys.
constexpr unsigned char kKeyExtended = 0;  // an extended key: its scan code comes next
constexpr unsigned char kKeyCtrlA = 1;
constexpr unsigned char kKeyBreak = 3;  // Ctrl-Break (and Ctrl-C) with the break check off
constexpr unsigned char kKeyCtrlD = 4;
constexpr unsigned char kKeyCtrlF = 6;
constexpr unsigned char kKeyBackspace = 8;
constexpr unsigned char kKeyTab = 9;
constexpr unsigned char kKeyEnter = 13;
constexpr unsigned char kKeyCtrlS = 19;
constexpr unsigned char kKeyCtrlZ = 26;
constexpr unsigned char kKeyEsc = 27;

// Scan codes of the extended keys, as the PC keyboard BIOS gives them after the 0 byte.
// clang-format off
enum ScanCode : unsigned char {
  kScanShiftTab = 15,
  kScanF1 = 59, kScanF2 = 60, kScanF3 = 61, kScanF4 = 62, kScanF5 = 63,
  kScanF6 = 64, kScanF7 = 65, kScanF8 = 66, kScanF9 = 67, kScanF10 = 68,
  kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75, kScanRight = 77,
  kScanEnd = 79, kScanDown = 80, kScanPgDn = 81, kScanInsert = 82, kScanDelete = 83,
  kScanF11 = 133, kScanF12 = 134,
};
// clang-format on

// The sixteen colours of the text console; backgrounds take the first eight.
enum DosColor : int {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

// The screen buffer: two bytes a cell (character, attribute), a row of 80 cells.
constexpr int kCellBytes = 2;
constexpr int kRowBytes = kScreenColumns * kCellBytes;

// Where the cell at (column, row), both from 1, begins in the screen buffer.
constexpr int CellOffset(int column, int row) {
  return (row - 1) * kRowBytes + (column - 1) * kCellBytes;
}

// A cell of the screen: column 1 to 80, row 1 to 25.
struct ScreenPos {
  int column;
  int row;
};
