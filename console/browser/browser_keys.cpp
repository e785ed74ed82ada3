// The tables of the page's keyboard, beside the PC's keys of console/pc_keys.h: the keys that
// give a key byte of their own, Ctrl with punctuation, and the shortcuts that stay the browser's.
#include "console/browser/browser_keys.h"

#include <cctype>
#include <cstring>

#include "console/cp437.h"
#include "console/dos.h"
#include "console/pc_keys.h"

namespace {

// clang-format off
// The keys that give a key byte of their own, and their forms with Ctrl and with Alt.
constexpr int kScanFlag = 0x100;  // a value above a byte: 0, then the scan code below the flag
constexpr int kScanCtrlAt = 3;    // Ctrl-2 (Ctrl-@)
constexpr int kKeyCtrlEnter = 10;  // line feed
constexpr int kKeyCtrlBackspace = 127;
constexpr int kScanCtrlTab = 148;
constexpr int kScanAltKeypadEnter = 166;

struct ControlKey {
  const char* code;
  int plain;
  int shift_scan;  // Shift gives 0 and this scan code (0: as plain)
  int ctrl;        // a byte, or kScanFlag + a scan code
  int alt_scan;
};
constexpr ControlKey ControlKeys[] = {
    {"Enter",       kKeyEnter,     0,             kKeyCtrlEnter,            kScanAltEnter},
    {"NumpadEnter", kKeyEnter,     0,             kKeyCtrlEnter,            kScanAltKeypadEnter},
    {"Backspace",   kKeyBackspace, 0,             kKeyCtrlBackspace,        kScanAltBackspace},
    {"Tab",         kKeyTab,       kScanShiftTab, kScanFlag + kScanCtrlTab, kScanAltTab},
    {"Escape",      kKeyEsc,       0,             kKeyEsc,                  kScanAltEsc},
};

// Ctrl with a punctuation key: the control bytes 0 and 27 to 30 of the PC.
struct CtrlPunctuation {
  const char* code;
  int value;  // a byte, or kScanFlag + a scan code
};
constexpr CtrlPunctuation CtrlPunctuations[] = {
    {"BracketLeft",  27},
    {"Backslash",    28},
    {"BracketRight", 29},
    {"Digit6",       30},
    {"Digit2",       kScanFlag + kScanCtrlAt},  // the NUL character: 0 and 3
};

// What stays the browser's: reloading, closing, opening and switching tabs and windows (Ctrl
// and Alt with a digit pick a tab), the address bar, back and forward, printing, the history,
// the downloads, the page's source, zooming, full screen, the developer tools, and Ctrl-V and
// Shift-Insert, which paste.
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
    {"Digit1", kModCtrl}, {"Digit2", kModCtrl}, {"Digit3", kModCtrl},
    {"Digit4", kModCtrl}, {"Digit5", kModCtrl}, {"Digit6", kModCtrl},
    {"Digit7", kModCtrl}, {"Digit8", kModCtrl}, {"Digit9", kModCtrl},
    {"Digit1", kModAlt},  {"Digit2", kModAlt},  {"Digit3", kModAlt},
    {"Digit4", kModAlt},  {"Digit5", kModAlt},  {"Digit6", kModAlt},
    {"Digit7", kModAlt},  {"Digit8", kModAlt},  {"Digit9", kModAlt},
    {"KeyL", kModCtrl},   {"KeyD", kModAlt},     {"F6", 0},
    {"ArrowLeft", kModAlt}, {"ArrowRight", kModAlt},
    {"KeyP", kModCtrl},   {"KeyH", kModCtrl},    {"KeyJ", kModCtrl}, {"KeyU", kModCtrl},
    {"Equal", kModCtrl},  {"Minus", kModCtrl},       {"Digit0", kModCtrl},
    {"Equal", kModCtrl | kModShift}, {"Minus", kModCtrl | kModShift},  // Ctrl-+ and Ctrl-_
    {"NumpadAdd", kModCtrl}, {"NumpadSubtract", kModCtrl}, {"Numpad0", kModCtrl},
    {"F11", 0},           {"F12", 0},
    {"KeyI", kModCtrl | kModShift}, {"KeyJ", kModCtrl | kModShift},
    {"KeyC", kModCtrl | kModShift}, {"KeyK", kModCtrl | kModShift},
    {"KeyV", kModCtrl},   {"Insert", kModShift},
};

// What moves the focus between the page's controls, unless the page's focus mode gives it to
// the program.
constexpr BrowserShortcut FocusKeys[] = {
    {"Tab", 0},
    {"Tab", kModShift},
};
// clang-format on

constexpr int kCtrlLetterBase = 'A' - 1;  // Ctrl-A is 1, Ctrl-Z 26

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

// The zoom's keys by the character they make, wherever the layout has them (+ is a key of its
// own on many boards, shifted on the US one): Ctrl with + or -, with or without Shift.
bool IsZoomKey(const std::string& key, int modifiers) {
  int held = modifiers & (kModCtrl | kModAlt | kModAltGraph);
  return held == kModCtrl && (key == "+" || key == "-");
}

bool IsBrowserShortcut(const std::string& code, int modifiers) {
  int held = modifiers & (kModShift | kModCtrl | kModAlt);
  for (const BrowserShortcut& s : BrowserShortcuts) {
    if (code == s.code && held == s.modifiers) return true;
  }
  if (modifiers & kModFocusMode) return false;
  for (const BrowserShortcut& s : FocusKeys) {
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

bool PutExtendedKey(const PcExtendedKey& k, int modifiers, std::string* bytes) {
  unsigned char scan = modifiers & kModAlt     ? k.alt
                       : modifiers & kModCtrl  ? k.ctrl
                       : modifiers & kModShift ? k.shift
                                               : k.plain;
  if (scan != 0) PutExtended(scan, bytes);
  return true;
}

// Alt with a letter key takes the letter the layout gives; any other key of the main block is
// known by its place on the keyboard.
bool PutAltKey(const std::string& code, const std::string& key, std::string* bytes) {
  int letter = StartsWith(code, "Key") ? LetterOf(code, key) : 0;
  for (const PcCharacterKey& k : PcCharacterKeys) {
    if (letter != 0 ? k.character == letter : code == k.code) {
      PutExtended(k.alt, bytes);
      break;
    }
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
  if (IsBrowserShortcut(code, modifiers) || IsZoomKey(key, modifiers)) return false;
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
  for (const PcExtendedKey& k : PcExtendedKeys) {
    if (name == k.code) return PutExtendedKey(k, held, bytes);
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
