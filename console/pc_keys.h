// The PC keyboard's keys as both key readers give them: the extended keys with their scan code
// plain and with Shift, Ctrl or Alt held, and the character keys with the scan code that Alt
// with them gives. The tables are data, one key a line; the readers look keys up in them.
#pragma once

#include "console/dos.h"

// An extended key gives 0 and a scan code; which one depends on the modifier held.
struct PcExtendedKey {
  const char* code;  // the key's name as a web page's KeyboardEvent.code gives it
  unsigned char plain, shift, ctrl, alt;
};

// Indices into PcExtendedKeys.
enum PcExtendedKeyName : int {
  kPcF1,
  kPcF2,
  kPcF3,
  kPcF4,
  kPcF5,
  kPcF6,
  kPcF7,
  kPcF8,
  kPcF9,
  kPcF10,
  kPcF11,
  kPcF12,
  kPcHome,
  kPcUp,
  kPcPgUp,
  kPcLeft,
  kPcRight,
  kPcEnd,
  kPcDown,
  kPcPgDn,
  kPcInsert,
  kPcDelete,
  kPcExtendedKeyCount,
};

// Shift with a grey cursor or editing key gives the plain key on the PC.
// clang-format off
inline constexpr PcExtendedKey PcExtendedKeys[] = {
    /* kPcF1     */ {"F1",         kScanF1,     kScanShiftF1,  kScanCtrlF1,     kScanAltF1},
    /* kPcF2     */ {"F2",         kScanF2,     kScanShiftF2,  kScanCtrlF2,     kScanAltF2},
    /* kPcF3     */ {"F3",         kScanF3,     kScanShiftF3,  kScanCtrlF3,     kScanAltF3},
    /* kPcF4     */ {"F4",         kScanF4,     kScanShiftF4,  kScanCtrlF4,     kScanAltF4},
    /* kPcF5     */ {"F5",         kScanF5,     kScanShiftF5,  kScanCtrlF5,     kScanAltF5},
    /* kPcF6     */ {"F6",         kScanF6,     kScanShiftF6,  kScanCtrlF6,     kScanAltF6},
    /* kPcF7     */ {"F7",         kScanF7,     kScanShiftF7,  kScanCtrlF7,     kScanAltF7},
    /* kPcF8     */ {"F8",         kScanF8,     kScanShiftF8,  kScanCtrlF8,     kScanAltF8},
    /* kPcF9     */ {"F9",         kScanF9,     kScanShiftF9,  kScanCtrlF9,     kScanAltF9},
    /* kPcF10    */ {"F10",        kScanF10,    kScanShiftF10, kScanCtrlF10,    kScanAltF10},
    /* kPcF11    */ {"F11",        kScanF11,    kScanShiftF11, kScanCtrlF11,    kScanAltF11},
    /* kPcF12    */ {"F12",        kScanF12,    kScanShiftF12, kScanCtrlF12,    kScanAltF12},
    /* kPcHome   */ {"Home",       kScanHome,   kScanHome,     kScanCtrlHome,   kScanAltHome},
    /* kPcUp     */ {"ArrowUp",    kScanUp,     kScanUp,       kScanCtrlUp,     kScanAltUp},
    /* kPcPgUp   */ {"PageUp",     kScanPgUp,   kScanPgUp,     kScanCtrlPgUp,   kScanAltPgUp},
    /* kPcLeft   */ {"ArrowLeft",  kScanLeft,   kScanLeft,     kScanCtrlLeft,   kScanAltLeft},
    /* kPcRight  */ {"ArrowRight", kScanRight,  kScanRight,    kScanCtrlRight,  kScanAltRight},
    /* kPcEnd    */ {"End",        kScanEnd,    kScanEnd,      kScanCtrlEnd,    kScanAltEnd},
    /* kPcDown   */ {"ArrowDown",  kScanDown,   kScanDown,     kScanCtrlDown,   kScanAltDown},
    /* kPcPgDn   */ {"PageDown",   kScanPgDn,   kScanPgDn,     kScanCtrlPgDn,   kScanAltPgDn},
    /* kPcInsert */ {"Insert",     kScanInsert, kScanInsert,   kScanCtrlInsert, kScanAltInsert},
    /* kPcDelete */ {"Delete",     kScanDelete, kScanDelete,   kScanCtrlDelete, kScanAltDelete},
};
// clang-format on
static_assert(sizeof PcExtendedKeys / sizeof PcExtendedKeys[0] == kPcExtendedKeyCount,
              "one line an extended key");

// A character key of the main block (US layout): Alt with it gives 0 and the scan code here,
// whether Shift is held or not. The top row's keys give codes of their own (120 to 131); the
// others give the key's own scan code, as the enhanced keyboard does.
struct PcCharacterKey {
  char character;    // the character the key types, a letter in upper case
  char shifted;      // and with Shift, a letter in lower case (Caps Lock's other case)
  const char* code;  // the key's name as a web page's KeyboardEvent.code gives it
  unsigned char alt;
};

// clang-format off
inline constexpr PcCharacterKey PcCharacterKeys[] = {
    {'1',  '!',  "Digit1",       120},
    {'2',  '@',  "Digit2",       121},
    {'3',  '#',  "Digit3",       122},
    {'4',  '$',  "Digit4",       123},
    {'5',  '%',  "Digit5",       124},
    {'6',  '^',  "Digit6",       125},
    {'7',  '&',  "Digit7",       126},
    {'8',  '*',  "Digit8",       127},
    {'9',  '(',  "Digit9",       128},
    {'0',  ')',  "Digit0",       129},
    {'-',  '_',  "Minus",        130},
    {'=',  '+',  "Equal",        131},
    {'Q',  'q',  "KeyQ",         16},
    {'W',  'w',  "KeyW",         17},
    {'E',  'e',  "KeyE",         18},
    {'R',  'r',  "KeyR",         19},
    {'T',  't',  "KeyT",         20},
    {'Y',  'y',  "KeyY",         21},
    {'U',  'u',  "KeyU",         22},
    {'I',  'i',  "KeyI",         23},
    {'O',  'o',  "KeyO",         24},
    {'P',  'p',  "KeyP",         25},
    {'[',  '{',  "BracketLeft",  26},
    {']',  '}',  "BracketRight", 27},
    {'A',  'a',  "KeyA",         30},
    {'S',  's',  "KeyS",         31},
    {'D',  'd',  "KeyD",         32},
    {'F',  'f',  "KeyF",         33},
    {'G',  'g',  "KeyG",         34},
    {'H',  'h',  "KeyH",         35},
    {'J',  'j',  "KeyJ",         36},
    {'K',  'k',  "KeyK",         37},
    {'L',  'l',  "KeyL",         38},
    {';',  ':',  "Semicolon",    39},
    {'\'', '"',  "Quote",        40},
    {'`',  '~',  "Backquote",    41},
    {'\\', '|',  "Backslash",    43},
    {'Z',  'z',  "KeyZ",         44},
    {'X',  'x',  "KeyX",         45},
    {'C',  'c',  "KeyC",         46},
    {'V',  'v',  "KeyV",         47},
    {'B',  'b',  "KeyB",         48},
    {'N',  'n',  "KeyN",         49},
    {'M',  'm',  "KeyM",         50},
    {',',  '<',  "Comma",        51},
    {'.',  '>',  "Period",       52},
    {'/',  '?',  "Slash",        53},
};
// clang-format on
