// The page's keyboard: key events by physical key, character and modifiers turned into the PC's
// key bytes, the shortcuts left to the browser, and pasted text typed as keys.
#include "console/browser/browser_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using std::string_literals::operator""s;

// Each row of KeyCases fills these fields in this order and is one test. The first fields describe
// a key event as the browser reports it and the last two what BrowserKeyBytes must answer, so a
// field added anywhere but at the end shifts every row.
struct KeyCase {
  const char* name;
  // The physical key, named by its place on a US keyboard whatever layout is in use. It tells keys
  // apart that give the same character, such as Digit8 and Numpad8.
  const char* code;
  // The character in UTF-8, or the key's name when it types none. The layout's character wins over
  // the place for letters: KeyQ giving "a" with Ctrl must yield 0x01, the code of Ctrl+A, and not
  // that of Ctrl+Q.
  const char* key;
  // Modifier bits joined with |, or 0 for none.
  int modifiers;
  // False means the key stays with the browser, and then no bytes are expected. True with empty
  // bytes is a different answer: the euro sign is taken but code page 437 has no byte for it, so
  // nothing is typed.
  bool taken;
  // A std::string because extended keys are a zero byte and a second byte. Rows with such keys
  // need the s suffix: "\0\x48"s is two bytes long, while the plain literal would end at its first
  // byte and give an empty string.
  std::string bytes;
};

// Short names that keep a table row on one line. Shift can change who gets the key: F6 alone is
// the browser's, while Shift+F6 gives the program 0 and 0x59.
constexpr int kShift = kModShift;
// Ctrl with a letter gives the letter's place in the alphabet, so "a" is 0x01 and "z" is 0x1A,
// unless the browser keeps the shortcut, as with Ctrl+R. Ctrl+C goes to the program as 0x03, but
// with Shift added it is left to the browser.
constexpr int kCtrl = kModCtrl;
// AltGr events carry Ctrl and Alt along with kModAltGraph, and that third bit must win. "@" with
// Ctrl and Shift gives 0 and 0x03, yet "@" with all three AltGr bits is typed as a plain "@".
constexpr int kAlt = kModAlt;
// Decides who gets Tab: without this bit Tab and Shift+Tab are left to the browser, with it they
// become "\t" and 0, 0x0F. Ctrl+Tab is left to the browser either way.
constexpr int kFocus = kModFocusMode;

// clang-format off
const KeyCase KeyCases[] = {
    {"Letter",              "KeyQ",        "q",          0,             true,  "q"},
    {"ShiftedLetter",       "KeyQ",        "Q",          kShift,        true,  "Q"},
    {"Digit",               "Digit5",      "5",          0,             true,  "5"},
    {"Space",               "Space",       " ",          0,             true,  " "},
    {"AccentedLetter",      "Quote",       "\xC3\xA9",   0,             true,  "\x82"},
    {"CharacterCp437Lacks", "KeyE",        "\xE2\x82\xAC", kCtrl | kAlt | kModAltGraph, true, ""},
    {"AltGraphCharacter",   "Digit2",      "@",          kCtrl | kAlt | kModAltGraph, true, "@"},
    {"Enter",               "Enter",       "Enter",      0,             true,  "\r"},
    {"KeypadEnter",         "NumpadEnter", "Enter",      0,             true,  "\r"},
    {"CtrlEnter",           "Enter",       "Enter",      kCtrl,         true,  "\n"},
    {"Backspace",           "Backspace",   "Backspace",  0,             true,  "\b"},
    {"CtrlBackspace",       "Backspace",   "Backspace",  kCtrl,         true,  "\x7F"},
    {"AltBackspace",        "Backspace",   "Backspace",  kAlt,          true,  "\0\x0E"s},
    {"Escape",              "Escape",      "Escape",     0,             true,  "\x1B"},
    {"TabInFocusMode",      "Tab",         "Tab",        kFocus,        true,  "\t"},
    {"ShiftTabInFocusMode", "Tab",         "Tab",        kShift | kFocus, true, "\0\x0F"s},
    {"CtrlTabInFocusMode",  "Tab",         "Tab",        kCtrl | kFocus, false, ""},
    {"TabLeavesTheScreen",  "Tab",         "Tab",        0,             false, ""},
    {"ShiftTabComesBack",   "Tab",         "Tab",        kShift,        false, ""},
    {"Up",                  "ArrowUp",     "ArrowUp",    0,             true,  "\0\x48"s},
    {"ShiftUp",             "ArrowUp",     "ArrowUp",    kShift,        true,  "\0\x48"s},
    {"Down",                "ArrowDown",   "ArrowDown",  0,             true,  "\0\x50"s},
    {"CtrlLeft",            "ArrowLeft",   "ArrowLeft",  kCtrl,         true,  "\0\x73"s},
    {"AltUp",               "ArrowUp",     "ArrowUp",    kAlt,          true,  "\0\x98"s},
    {"Delete",              "Delete",      "Delete",     0,             true,  "\0\x53"s},
    {"CtrlHome",            "Home",        "Home",       kCtrl,         true,  "\0\x77"s},
    {"F1",                  "F1",          "F1",         0,             true,  "\0\x3B"s},
    {"ShiftF1",             "F1",          "F1",         kShift,        true,  "\0\x54"s},
    {"CtrlF1",              "F1",          "F1",         kCtrl,         true,  "\0\x5E"s},
    {"AltF1",               "F1",          "F1",         kAlt,          true,  "\0\x68"s},
    {"F10",                 "F10",         "F10",        0,             true,  "\0\x44"s},
    {"ShiftF12",            "F12",         "F12",        kShift,        true,  "\0\x88"s},
    {"KeypadWithoutNumLock","Numpad8",     "ArrowUp",    0,             true,  "\0\x48"s},
    {"KeypadWithNumLock",   "Numpad8",     "8",          0,             true,  "8"},
    {"CtrlA",               "KeyA",        "a",          kCtrl,         true,  "\x01"},
    {"CtrlZ",               "KeyZ",        "z",          kCtrl,         true,  "\x1A"},
    {"CtrlShiftD",          "KeyD",        "D",          kCtrl | kShift, true, "\x04"},
    {"CtrlLetterOfTheLayout","KeyQ",       "a",          kCtrl,         true,  "\x01"},
    {"CtrlC",               "KeyC",        "c",          kCtrl,         true,  "\x03"},
    {"CtrlBreak",           "Pause",       "Cancel",     kCtrl,         true,  "\x03"},
    {"CtrlBracket",         "BracketLeft", "[",          kCtrl,         true,  "\x1B"},
    {"CtrlAt",              "Digit2",      "@",          kCtrl | kShift, true, "\0\x03"s},
    {"CtrlCaret",           "Digit6",      "^",          kCtrl | kShift, true, "\x1E"},
    {"AltX",                "KeyX",        "x",          kAlt,          true,  "\0\x2D"s},
    {"AltMinus",            "Minus",       "-",          kAlt,          true,  "\0\x82"s},
    {"Alt0",                "Digit0",      "0",          kAlt,          true,  "\0\x81"s},
    {"AltBracketRight",     "BracketRight", "]",         kAlt,          true,  "\0\x1B"s},
    {"AltShiftSlash",       "Slash",       "?",          kAlt | kShift, true,  "\0\x35"s},
    {"AltLetterOfTheLayout", "KeyQ",       "a",          kAlt,          true,  "\0\x1E"s},
    {"Reload",              "F5",          "F5",         0,             false, ""},
    {"CtrlReload",          "KeyR",        "r",          kCtrl,         false, ""},
    {"CloseTab",            "KeyW",        "w",          kCtrl,         false, ""},
    {"NextTab",             "Tab",         "Tab",        kCtrl,         false, ""},
    {"TabByCtrlDigit",      "Digit1",      "1",          kCtrl,         false, ""},
    {"TabByCtrlNine",       "Digit9",      "9",          kCtrl,         false, ""},
    {"TabByAltDigit",       "Digit1",      "1",          kAlt,          false, ""},
    {"AddressBar",          "KeyL",        "l",          kCtrl,         false, ""},
    {"AddressBarByAltD",    "KeyD",        "d",          kAlt,          false, ""},
    {"AddressBarByF6",      "F6",          "F6",         0,             false, ""},
    {"ShiftF6IsTheProgram", "F6",          "F6",         kShift,        true,  "\0\x59"s},
    {"Back",                "ArrowLeft",   "ArrowLeft",  kAlt,          false, ""},
    {"Forward",             "ArrowRight",  "ArrowRight", kAlt,          false, ""},
    {"Print",               "KeyP",        "p",          kCtrl,         false, ""},
    {"History",             "KeyH",        "h",          kCtrl,         false, ""},
    {"Downloads",           "KeyJ",        "j",          kCtrl,         false, ""},
    {"PageSource",          "KeyU",        "u",          kCtrl,         false, ""},
    {"Inspector",           "KeyC",        "C",          kCtrl | kShift, false, ""},
    {"WebConsole",          "KeyK",        "K",          kCtrl | kShift, false, ""},
    {"ZoomIn",              "Equal",       "=",          kCtrl,         false, ""},
    {"ZoomInByCtrlPlus",    "Equal",       "+",          kCtrl | kShift, false, ""},
    {"ZoomInOnTheKeypad",   "NumpadAdd",   "+",          kCtrl,         false, ""},
    {"ZoomInByAPlusKey",    "BracketRight", "+",         kCtrl,         false, ""},
    {"ZoomOut",             "Minus",       "-",          kCtrl,         false, ""},
    {"ZoomOutShifted",      "Minus",       "_",          kCtrl | kShift, false, ""},
    {"ZoomOutOnTheKeypad",  "NumpadSubtract", "-",       kCtrl,         false, ""},
    {"ZoomReset",           "Digit0",      "0",          kCtrl,         false, ""},
    {"ZoomResetOnTheKeypad", "Numpad0",    "0",          kCtrl,         false, ""},
    {"AltGraphPlusIsTyped", "Digit0",      "+",          kCtrl | kAlt | kModAltGraph, true, "+"},
    {"PasteShortcut",       "KeyV",        "v",          kCtrl,         false, ""},
    {"ShiftInsertPastes",   "Insert",      "Insert",     kShift,        false, ""},
    {"DeveloperTools",      "KeyI",        "I",          kCtrl | kShift, false, ""},
    {"MetaShortcut",        "KeyA",        "a",          kModMeta,      false, ""},
    {"ShiftAlone",          "ShiftLeft",   "Shift",      kShift,        false, ""},
    {"DeadKey",             "BracketLeft", "Dead",       0,             false, ""},
};
// clang-format on

class BrowserKeyTest : public testing::TestWithParam<KeyCase> {};

// Runs once for each row of KeyCases and checks both answers of BrowserKeyBytes, the returned flag
// and the bytes it adds to the string.
TEST_P(BrowserKeyTest, GivesThePcKeyBytes) {
  const KeyCase& c = GetParam();
  // Starts with text already in the string, so a function that replaced the contents instead of
  // adding to them would fail in every row.
  std::string bytes = "before";
  EXPECT_EQ(BrowserKeyBytes(c.code, c.key, c.modifiers, &bytes), c.taken);
  // For a key left to the browser c.bytes is empty, so this also demands that the string is
  // untouched. The comparison goes by length and therefore counts zero bytes: for Up it expects
  // eight bytes, six of "before" and then 0 and 0x48.
  EXPECT_EQ(bytes, "before" + c.bytes) << "appended to what was queued";
}

INSTANTIATE_TEST_SUITE_P(Keys, BrowserKeyTest, testing::ValuesIn(KeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                           // Names the test after its row instead of its index. GoogleTest accepts
                           // only letters, digits and underscores here and wants each name once in
                           // the suite, so a new row needs a fresh name without spaces or dashes.
                           return std::string(info.param.name);
                         });

// One pasted text and the key bytes it must turn into.
struct PasteCase {
  const char* name;
  // UTF-8 as the clipboard gives it, broken sequences included. Some literals are split in two
  // because a hex escape takes in every hex digit after it: "\x1B" "b" written as one piece would
  // be read as a single escape, 0x1BB.
  std::string text;
  // Each line end becomes one "\r", whether it came as "\r\n", "\n" or "\r". What cannot be typed
  // vanishes without a placeholder, so "1", a euro sign and "2" give "12".
  std::string bytes;
};

// clang-format off
const PasteCase PasteCases[] = {
    {"LineEndsAsEnter",        "Quill\r\nSam\nOH\r",        "Quill\rSam\rOH\r"},
    {"TabAsTab",               "a\tb",                      "a\tb"},
    {"Cp437Characters",        "caf\xC3\xA9 \xE2\x96\x88",  "caf\x82 \xDB"},
    {"LackingCharactersDropped", "1\xE2\x82\xAC" "2",       "12"},
    {"ControlCharactersDropped", "a\x01\x1B" "b\x7F",       "ab"},
    {"BadUtf8Dropped",         "a\xFF" "b\xC3",             "ab"},
};
// clang-format on

class PasteTest : public testing::TestWithParam<PasteCase> {};

TEST_P(PasteTest, TypesTheTextAsKeyBytes) {
  // Compares the whole result, so a byte too many fails as well as one too few. In the broken
  // UTF-8 row the stray 0xFF and the unfinished 0xC3 at the end are dropped, while the "b" between
  // them must survive.
  EXPECT_EQ(PasteKeyBytes(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Paste, PasteTest, testing::ValuesIn(PasteCases),
                         [](const testing::TestParamInfo<PasteCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
