// The numbers of the PC text console that every layer speaks in: the key bytes that ReadKeyByte
// gives, the sixteen colours, the attribute's and the cursor shape's bits, the screen buffer's
// row and the position of a cell.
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

// Scan codes of the extended keys, as the PC keyboard BIOS gives them after the 0 byte. Alt with
// a letter gives the letter key's own scan code: each row of letters counts up from its first.
// clang-format off
enum ScanCode : unsigned char {
  kScanAltEsc = 1,
  kScanAltBackspace = 14,
  kScanShiftTab = 15,
  kScanAltQ = 16,   // Alt+Q W E R T Y U I O P: 16 to 25
  kScanAltEnter = 28,
  kScanAltA = 30,   // Alt+A S D F G H J K L: 30 to 38
  kScanAltZ = 44,   // Alt+Z X C V B N M: 44 to 50
  kScanF1 = 59, kScanF2 = 60, kScanF3 = 61, kScanF4 = 62, kScanF5 = 63,
  kScanF6 = 64, kScanF7 = 65, kScanF8 = 66, kScanF9 = 67, kScanF10 = 68,
  kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75, kScanRight = 77,
  kScanEnd = 79, kScanDown = 80, kScanPgDn = 81, kScanInsert = 82, kScanDelete = 83,
  kScanShiftF1 = 84, kScanShiftF2 = 85, kScanShiftF3 = 86, kScanShiftF4 = 87, kScanShiftF5 = 88,
  kScanShiftF6 = 89, kScanShiftF7 = 90, kScanShiftF8 = 91, kScanShiftF9 = 92, kScanShiftF10 = 93,
  kScanCtrlF1 = 94, kScanCtrlF2 = 95, kScanCtrlF3 = 96, kScanCtrlF4 = 97, kScanCtrlF5 = 98,
  kScanCtrlF6 = 99, kScanCtrlF7 = 100, kScanCtrlF8 = 101, kScanCtrlF9 = 102, kScanCtrlF10 = 103,
  kScanAltF1 = 104, kScanAltF2 = 105, kScanAltF3 = 106, kScanAltF4 = 107, kScanAltF5 = 108,
  kScanAltF6 = 109, kScanAltF7 = 110, kScanAltF8 = 111, kScanAltF9 = 112, kScanAltF10 = 113,
  kScanCtrlLeft = 115, kScanCtrlRight = 116, kScanCtrlEnd = 117, kScanCtrlPgDn = 118,
  kScanCtrlHome = 119,
  kScanAlt1 = 120,  // Alt+1 2 3 4 5 6 7 8 9 0 - =: 120 to 131
  kScanCtrlPgUp = 132,
  kScanF11 = 133, kScanF12 = 134, kScanShiftF11 = 135, kScanShiftF12 = 136,
  kScanCtrlF11 = 137, kScanCtrlF12 = 138, kScanAltF11 = 139, kScanAltF12 = 140,
  kScanCtrlUp = 141, kScanCtrlDown = 145, kScanCtrlInsert = 146, kScanCtrlDelete = 147,
  kScanAltHome = 151, kScanAltUp = 152, kScanAltPgUp = 153, kScanAltLeft = 155,
  kScanAltRight = 157, kScanAltEnd = 159, kScanAltDown = 160, kScanAltPgDn = 161,
  kScanAltInsert = 162, kScanAltDelete = 163, kScanAltTab = 165,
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
// How many colours there are, and how many of them are base colours: 8 to 15 are 0 to 7
// brightened, and a background is one of the base colours.
constexpr int kConsoleColors = 16;
constexpr int kBaseColors = 8;

// The parts of a cell's attribute byte: the foreground colour (any of the sixteen), the
// background (one of the first eight) and the blink bit. A text colour above 15 sets the blink.
constexpr int kForegroundMask = 0x0F;
constexpr int kBackgroundMask = 0x70;
constexpr int kBackgroundShift = 4;
constexpr int kBlinkBit = 0x80;

// The cursor's start line: the scan line in bits 0 to 4, above them bit 5, which hides the
// cursor (and bits 6 and 7, which showing it clears as well).
constexpr int kCursorLineMask = 0x1F;
constexpr int kCursorHiddenBit = 0x20;

// The VGA's text palette: each colour's red, green and blue, 0xRRGGBB.
// clang-format off
inline constexpr unsigned VgaPalette[kConsoleColors] = {
    /* kBlack        */ 0x000000,
    /* kBlue         */ 0x0000AA,
    /* kGreen        */ 0x00AA00,
    /* kCyan         */ 0x00AAAA,
    /* kRed          */ 0xAA0000,
    /* kMagenta      */ 0xAA00AA,
    /* kBrown        */ 0xAA5500,
    /* kLightGrey    */ 0xAAAAAA,
    /* kDarkGrey     */ 0x555555,
    /* kLightBlue    */ 0x5555FF,
    /* kLightGreen   */ 0x55FF55,
    /* kLightCyan    */ 0x55FFFF,
    /* kLightRed     */ 0xFF5555,
    /* kLightMagenta */ 0xFF55FF,
    /* kYellow       */ 0xFFFF55,
    /* kWhite        */ 0xFFFFFF,
};
// clang-format on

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
