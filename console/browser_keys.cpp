// The tables of the page's keyboard: the extended keys with the scan code of each modifier, the
// letter and digit keys' scan codes for Alt, and the shortcuts that stay the browser's.
#include "console/browser_keys.h"

#include <cctype>
#include <cstring>

#include "console/cp437.h"
#include "console/dos.h"

namespace {

// An extended key: its scan code alone, with Shift, with Ctrl and with Alt (0: no code, the
// key does nothing in that form).
struct ExtendedKey {
  const char* name;  // KeyboardEvent.code, or for the keypad without Num Lock its .key
  unsigned char plain, shift, ctrl, alt;
};

// clang-format off
constexpr ExtendedKey ExtendedKeys[] = {
    {"F1",         kScanF1,     84,  94,  104},
    {"F2",         kScanF2,     85,  95,  105},
    {"F3",         kScanF3,     86,  96,  106},
    {"F4",         kScanF4,     87,  97,  107},
    {"F5",         kScanF5,     88,  98,  108},
    {"F6",         kScanF6,     89,  99,  109},
    {"F7",         kScanF7,     90,  100, 110},
    {"F8",         kScanF8,     91,  101, 111},
    {"F9",         kScanF9,     92,  102, 112},
    {"F10",        kScanF10,    93,  103, 113},
    {"F11",        kScanF11,    135, 137, 139},
    {"F12",        kScanF12,    136, 138, 140},
    {"Home",       kScanHome,   kScanHome,   119, 151},
    {"ArrowUp",    kScanUp,     kScanUp,     141, 152},
    {"PageUp",     kScanPgUp,   kScanPgUp,   132, 153},
    {"ArrowLeft",  kScanLeft,   kScanLeft,   115, 155},
    {"ArrowRight", kScanRight,  kScanRight,  116, 157},
    {"End",        kScanEnd,    kScanEnd,    117, 159},
    {"ArrowDown",  kScanDown,   kScanDown,   145, 160},
    {"PageDown",   kScanPgDn,   kScanPgDn,   118, 161},
    {"Insert",     kScanInsert, kScanInsert, 146, 162},
    {"Delete",     kScanDelete, kScanDelete, 147, 163},
};

// The scan code of each letter key, for Alt and a letter, which gives 0 and this code.
constexpr unsigned char LetterScanCodes[26] = {
    /* A */ 30, /* B */ 48, /* C */ 46, /* D */ 32, /* E */ 18, /* F */ 33, /* G */ 34,
    /* H */ 35, /* I */ 23, /* J */ 36, /* K */ 37, /* L */ 38, /* M */ 50, /* N */ 49,
    /* O */ 24, /* P */ 25, /* Q */ 16, /* R */ 19, /* S */ 31, /* T */ 20, /* U */ 22,
    /* V */ 47, /* W */ 17, /* X */ 45, /* Y */ 21, /* Z */ 44,
};

// The keys that give a key byte of their own, with Ctrl, and with Alt (as 0 and a scan code).
struct ControlKey {
  const char* code;
  int plain;  // -1: none
  int shift_scan;  // Shift gives 0 and this scan code (0: as plain)
  int ctrl;   // a byte, or 0x100 + a scan code for 0 and that code; -1: none
  int alt_scan;
};
constexpr int kScanFlag = 0x100;
constexpr ControlKey ControlKeys[] = {
    {"Enter",       kKeyEnter,     0,             10,                 28},
    {"NumpadEnter", kKeyEnter,     0,             10,                 166},
    {"Backspace",   kKeyBackspace, 0,             127,                14},
    {"Tab",         kKeyTab,       kScanShiftTab, kScanFlag + 148,    165},
    {"Escape",      kKeyEsc,       0,             kKeyEsc,            1},
};

// Ctrl with a punctuation key: the control bytes 0 and 27 to 31 of the PC.
struct CtrlPunctuation {
  const char* code;
  int value;  // a byte, or kScanFlag + a scan code
};
constexpr CtrlPunctuation CtrlPunctuations[] = {
    {"BracketLeft",  27},
    {"Backslash",    28},
    {"BracketRight", 29},
    {"Digit6",       30},
    {"Digit2",       kScanFlag + 3},  // Ctrl-@: the NUL character, which comes as 0 and 3
};

// What stays the browser's: reloading, closing, opening and switching tabs and windows,
// zooming, full screen, the developer tools, and Ctrl-V and Shift-Insert, which paste.
struct BrowserShortcut {
  const char* code;
  int modifiers;  // exactly these, among Shift, Ctrl and Alt
};
constexpr BrowserShortcut BrowserShortcuts[] = {
    {"F5", 0},            {"F5", kModCtrl},          {"F5", kModShift},
    {"KeyR", kModCtrl},   {"KeyR", kModCtrl | kModShift},
    {"KeyW", kModCtrl},   {"KeyW", kModCtrl | kModShift}, {"F4", kModCtrl}, {"F4", kModAlt},
    {"KeyT", kModCtrl},   {"KeyT", kModCtrl | kModShift},
    {"KeyN", kModCtrl},   {"KeyN", kModCtrl | kModShift},
    {"Tab", kModCtrl},    {"Tab", kModCtrl | kModShift},
    {"PageUp", kModCtrl}, {"PageDown", kModCtrl},
    {"Equal", kModCtrl},  {"Minus", kModCtrl},       {"Digit0", kModCtrl},
    {"NumpadAdd", kModCtrl}, {"NumpadSubtract", kModCtrl},
    {"F11", 0},           {"F12", 0},
    {"KeyI", kModCtrl | kModShift}, {"KeyJ", kModCtrl | kModShift},
    {"KeyV", kModCtrl},   {"Insert", kModShift},
};
// clang-format on

constexpr int kCtrlLetterBase = 'A' - 1;           // Ctrl-A is 1, Ctrl-Z 26
constexpr unsigned char kFirstAltDigitScan = 120;  // Alt-1 to Alt-9, then Alt-0 at 129
constexpr unsigned char kAltZeroScan = 129;
constexpr unsigned char kAltMinusScan = 130;
constexpr unsigned char kAltEqualScan = 131;

void PutExtended(unsigned char scan, std::string* bytes) {
  bytes->push_back(static_cast<char>(kKeyExtended));
  bytes->push_back(static_cast<char>(scan));
}

void PutValue(int value, std::string* bytes) {
  if (value >= kScanFlag) {
    PutExtended(static_cast<unsigned char>(value - kScanFlag), bytes);
  } else {
    bytes->push_back(static_cast<char>(value));
  }
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

bool IsBrowserShortcut(const std::string& code, int modifiers) {
  int held = modifiers & (kModShift | kModCtrl | kModAlt);
  for (const BrowserShortcut& s : BrowserShortcuts) {
    if (code == s.code && held == s.modifiers) return true;
  }
  return false;
}

// The letter of a letter key: the one the layout gives, else the one the key has on a US board.
int LetterOf(const std::string& code, const std::string& key) {
  if (key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0]))) {
    return std::toupper(static_cast<unsigned char>(key[0]));
  }
  if (code.size() == 4 && StartsWith(code, "Key")) return code[3];
  return 0;
}

// The one character that key names, or 0 when it names a key rather than a character.
char32_t CharacterOf(const std::string& key) {
  if (key.empty()) return 0;
  int i = 0;
  char32_t c = DecodeUtf8(key.c_str(), &i);
  return i == static_cast<int>(key.size()) ? c : 0;
}

bool PutExtendedKey(const ExtendedKey& k, int modifiers, std::string* bytes) {
  unsigned char scan = modifiers & kModAlt     ? k.alt
                       : modifiers & kModCtrl  ? k.ctrl
                       : modifiers & kModShift ? k.shift
                                               : k.plain;
  if (scan != 0) PutExtended(scan, bytes);
  return true;
}

bool PutAltKey(const std::string& code, const std::string& key, std::string* bytes) {
  if (int letter = LetterOf(code, key); letter != 0 && StartsWith(code, "Key")) {
    PutExtended(LetterScanCodes[letter - 'A'], bytes);
  } else if (code.size() == 6 && StartsWith(code, "Digit")) {
    int digit = code[5] - '0';
    PutExtended(digit == 0 ? kAltZeroScan : kFirstAltDigitScan + digit - 1, bytes);
  } else if (code == "Minus") {
    PutExtended(kAltMinusScan, bytes);
  } else if (code == "Equal") {
    PutExtended(kAltEqualScan, bytes);
  }
  return true;
}

bool PutCtrlKey(const std::string& code, const std::string& key, std::string* bytes) {
  if (code == "Pause" || key == "Cancel") {  // Ctrl-Break
    bytes->push_back(static_cast<char>(kKeyBreak));
    return true;
  }
  if (int letter = LetterOf(code, key); letter != 0 && StartsWith(code, "Key")) {
    bytes->push_back(static_cast<char>(letter - kCtrlLetterBase));
    return true;
  }
  for (const CtrlPunctuation& p : CtrlPunctuations) {
    if (code == p.code) PutValue(p.value, bytes);
  }
  return true;
}

}  // namespace

bool BrowserKeyBytes(const std::string& code, const std::string& key, int modifiers,
                     std::string* bytes) {
  if (modifiers & kModMeta) return false;
  if (IsBrowserShortcut(code, modifiers)) return false;
  bool alt_graph = (modifiers & kModAltGraph) != 0;
  bool ctrl = (modifiers & kModCtrl) && !alt_graph;
  bool alt = (modifiers & kModAlt) && !alt_graph;
  int held = (modifiers & kModShift) | (ctrl ? kModCtrl : 0) | (alt ? kModAlt : 0);

  if (ctrl && (code == "Pause" || key == "Cancel")) return PutCtrlKey(code, key, bytes);
  for (const ControlKey& k : ControlKeys) {
    if (code != k.code) continue;
    if (alt) {
      PutExtended(static_cast<unsigned char>(k.alt_scan), bytes);
    } else if (ctrl) {
      PutValue(k.ctrl, bytes);
    } else if ((held & kModShift) && k.shift_scan != 0) {
      PutExtended(static_cast<unsigned char>(k.shift_scan), bytes);
    } else {
      PutValue(k.plain, bytes);
    }
    return true;
  }
  // The keypad without Num Lock names its keys by what they do (Home, ArrowUp, ...).
  const std::string& name = StartsWith(code, "Numpad") ? key : code;
  for (const ExtendedKey& k : ExtendedKeys) {
    if (name == k.name) return PutExtendedKey(k, held, bytes);
  }
  if (alt) return PutAltKey(code, key, bytes);
  if (ctrl) return PutCtrlKey(code, key, bytes);
  char32_t c = CharacterOf(key);
  if (c == 0) return false;  // a modifier alone, a dead key, a key the PC does not have
  int b = Cp437FromUnicode(c);
  if (b >= 0) bytes->push_back(static_cast<char>(b));
  return true;
}

std::string PasteKeyBytes(const std::string& utf8) {
  std::string bytes;
  int i = 0;
  int size = static_cast<int>(utf8.size());
  while (i < size) {
    char32_t c = DecodeUtf8(utf8.c_str(), &i);
    if (c == '\r' || c == '\n') {
      // CR LF is one line end, as is a lone CR or LF.
      if (c == '\r' && i < size && utf8[i] == '\n') ++i;
      bytes.push_back(static_cast<char>(kKeyEnter));
    } else if (c == '\t') {
      bytes.push_back(static_cast<char>(kKeyTab));
    } else if (int b = Cp437FromUnicode(c); b >= 0) {
      bytes.push_back(static_cast<char>(b));
    }
  }
  return bytes;
}
