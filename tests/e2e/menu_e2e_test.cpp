// The main menu of the real program on a pseudo-terminal, read back through libvterm: the first
// screen against the stored logo, the highlight under the keys a terminal sends, keys that must
// do nothing, QUIT and the terminal it hands back, and a start with no terminal at all.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "console/cp437.h"
#include "screens/screens.h"
#include "tests/e2e/terminal_harness.h"

namespace {

using namespace e2e;

const char* const Captions[5] = {"", "- PPE CODER -", "-   BOARD   -", "-  CREDITS  -",
                                 "-   QUIT    -"};
constexpr int kCaptionColumn = 15;
constexpr int kCaptionLength = 13;
constexpr int kSignOffRow = 24;

constexpr unsigned char kPlain = 0x0F;        // white on black
constexpr unsigned char kHighlighted = 0x1F;  // white on blue
constexpr unsigned char kCleared = 0x07;      // what the first clearing leaves: grey on black

// A cell as the program means it: a code page 437 byte and a DOS attribute.
struct DosCell {
  unsigned char glyph;
  unsigned char attr;
};

// The menu screen with the given item highlighted: the stored logo, the captions over it, and
// blank rows below.
DosCell MenuCell(int column, int row, int highlighted) {
  int item = row - 14;
  if (item >= 1 && item <= 4 && column >= kCaptionColumn &&
      column < kCaptionColumn + kCaptionLength) {
    return DosCell{static_cast<unsigned char>(Captions[item][column - kCaptionColumn]),
                   item == highlighted ? kHighlighted : kPlain};
  }
  if (row <= MenuImage.rows) {
    const unsigned char* cell = MenuImage.bytes + 160 * (row - 1) + 2 * (column - 1);
    return DosCell{cell[0], cell[1]};
  }
  return DosCell{' ', kCleared};
}

std::string Glyph(unsigned char b) {
  char bytes[4];
  return std::string(bytes, static_cast<size_t>(EncodeUtf8(Cp437Glyphs[b].unicode, bytes)));
}

bool IsBlank(unsigned char b) { return Cp437Glyphs[b].unicode == U' '; }

// Whether the terminal shows the cell as the PC would, in the sixteen-colour SGR the program
// sends by default. A blank's foreground cannot be seen, so it is not held against it.
bool Looks(const ShownCell& shown, DosCell want) {
  return shown.text == Glyph(want.glyph) && shown.bg == (want.attr >> 4 & 7) &&
         (IsBlank(want.glyph) || shown.fg == (want.attr & 15)) && !shown.bold && !shown.blink &&
         !shown.reverse;
}

std::string Describe(const ShownCell& c) {
  return "\"" + c.text + "\" fg " + std::to_string(c.fg) + " bg " + std::to_string(c.bg) +
         (c.bold ? " bold" : "") + (c.blink ? " blink" : "") + (c.reverse ? " reverse" : "");
}

std::string Describe(DosCell c) {
  return "\"" + Glyph(c.glyph) + "\" fg " + std::to_string(c.attr & 15) + " bg " +
         std::to_string(c.attr >> 4 & 7);
}

// The cells that differ from the menu screen, one line each (the first few), or "" when none
// do. The sign-off row is left out once the program has ended.
std::string MenuDifferences(const TerminalRun& run, int highlighted, bool signed_off = false) {
  std::string differences;
  int count = 0;
  for (int row = 1; row <= 25; ++row) {
    if (signed_off && row == kSignOffRow) continue;
    for (int column = 1; column <= 80; ++column) {
      ShownCell shown = CellAt(run, column, row);
      DosCell want = MenuCell(column, row, highlighted);
      if (Looks(shown, want)) continue;
      if (++count <= 12) {
        differences += "column " + std::to_string(column) + ", row " + std::to_string(row) +
                       ": shows " + Describe(shown) + ", wants " + Describe(want) + "\n";
      }
    }
  }
  if (count > 12) differences += "... " + std::to_string(count - 12) + " more cells\n";
  return differences;
}

// Waits until the menu stands on the screen with the item highlighted and the cursor hidden,
// as it is while the menu waits for a key.
bool WaitForMenu(TerminalRun* run, int highlighted) {
  return WaitFor(
      run, [&] { return !CursorOf(*run).visible && MenuDifferences(*run, highlighted).empty(); });
}

// Whether the last SGR sent resets every attribute ("\x1b[0m" or "\x1b[m") and nothing is
// printed after it, so that the shell gets its own colours back.
bool EndsInColourReset(const std::string& out) {
  std::string last_sgr = "(none)";
  bool printed_after = false;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      size_t end = i + 2;
      while (end < out.size() && out[end] >= 0x20 && out[end] <= 0x3F) ++end;
      if (end < out.size() && out[end] == 'm') {
        last_sgr = out.substr(i + 2, end - i - 2);
        printed_after = false;
      }
      i = end;
    } else if (out[i] == '\x1b') {
      ++i;  // a two-byte escape sequence
    } else if (static_cast<unsigned char>(out[i]) >= 0x20 && out[i] != 0x7F) {
      printed_after = true;
    }
  }
  return (last_sgr == "0" || last_sgr.empty()) && !printed_after;
}

class MenuOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/orvapp-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    options_.directory = dir_;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Starts the program and waits for its first menu screen.
  void StartAtMenu() {
    ASSERT_TRUE(StartProgram(&run_, options_));
    ASSERT_TRUE(WaitForMenu(&run_, 1)) << MenuDifferences(run_, 1) << StandardError(run_);
  }

  std::string dir_;
  RunOptions options_;
  TerminalRun run_;
};

TEST_F(MenuOnTerminal, FirstScreenIsTheLogoWithTheCaptionsAndPpeCoderHighlighted) {
  StartAtMenu();
  EXPECT_EQ(MenuDifferences(run_, 1), "");
  for (int item = 1; item <= 4; ++item) {
    EXPECT_EQ(TextAt(run_, kCaptionColumn, 14 + item, kCaptionLength), Captions[item]);
    for (int column = kCaptionColumn; column < kCaptionColumn + kCaptionLength; ++column) {
      ShownCell cell = CellAt(run_, column, 14 + item);
      EXPECT_EQ(cell.bg, item == 1 ? 1 : 0) << "item " << item << ", column " << column;
      if (cell.text != " ") {
        EXPECT_EQ(cell.fg, 15) << "item " << item << ", column " << column;
      }
    }
  }
  for (int row = 20; row <= 25; ++row) EXPECT_EQ(RowText(run_, row), std::string(80, ' '));
  EXPECT_FALSE(CursorOf(run_).visible);
  EXPECT_FALSE(AutowrapOn(run_)) << "autowrap stays off while the program runs";
  EXPECT_EQ(run_.output.find("\x1b[?1049h"), std::string::npos) << "no alternate screen";

  termios raw = TerminalModes(run_);
  EXPECT_FALSE(raw.c_lflag & ECHO);
  EXPECT_FALSE(raw.c_lflag & ICANON);
  EXPECT_FALSE(raw.c_lflag & ISIG);
  EXPECT_FALSE(raw.c_iflag & IXON);
  EXPECT_FALSE(raw.c_iflag & ICRNL);
  EXPECT_FALSE(raw.c_oflag & OPOST);

  EXPECT_EQ(StandardOutput(run_), "");
  EXPECT_EQ(StandardError(run_), "");
}

struct MoveCase {
  const char* name;
  const char* keys;
  int highlighted;
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MenuMoves : public MenuOnTerminal, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MenuMoves, TheHighlight) {
  StartAtMenu();
  SendKeys(&run_, GetParam().keys);
  EXPECT_TRUE(WaitForMenu(&run_, GetParam().highlighted))
      << MenuDifferences(run_, GetParam().highlighted);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, MenuMoves, ::testing::Values(
    MoveCase{"DownCsi",             "\x1b[B",                             2},
    MoveCase{"DownSs3",             "\x1bOB",                             2},
    MoveCase{"DownTwice",           "\x1b[B\x1bOB",                       3},
    MoveCase{"DownToQuit",          "\x1b[B\x1b[B\x1b[B",                 4},
    MoveCase{"DownFromQuitWraps",   "\x1b[B\x1b[B\x1b[B\x1b[B",           1},
    MoveCase{"UpCsiWrapsToQuit",    "\x1b[A",                             4},
    MoveCase{"UpSs3WrapsToQuit",    "\x1bOA",                             4},
    MoveCase{"UpTwice",             "\x1b[A\x1b[A",                       3},
    MoveCase{"DownThenUp",          "\x1b[B\x1b[A",                       1},
    MoveCase{"UpThenDownWrapsBack", "\x1b[A\x1b[B",                       1},
    MoveCase{"CapitalP",            "P",                                  2},
    MoveCase{"CapitalPThrice",      "PPP",                                4},
    MoveCase{"CapitalH",            "H",                                  4},
    MoveCase{"CapitalHThenP",       "HP",                                 1},
    MoveCase{"ModifiedDown",        "\x1b[1;5B",                          2}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct KeysCase {
  const char* name;
  const char* keys;
};
void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

class MenuIgnores : public MenuOnTerminal, public ::testing::WithParamInterface<KeysCase> {};

// A Down key follows the keys under test: once the highlight stands on BOARD every key before
// it has been read, and the screen shows whether any of them did something.
TEST_P(MenuIgnores, KeysThatMeanNothingToIt) {
  StartAtMenu();
  SendKeys(&run_, std::string(GetParam().keys) + "\x1b[B");
  EXPECT_TRUE(WaitForMenu(&run_, 2)) << MenuDifferences(run_, 2);
}

// The unknown sequences carry the bytes of P and H, which would move the highlight if any part
// of them reached the menu as keys.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, MenuIgnores, ::testing::Values(
    KeysCase{"LowerCaseP",           "p"},
    KeysCase{"LowerCaseH",           "h"},
    KeysCase{"LeftAndRight",         "\x1b[D\x1b[C\x1bOD\x1bOC"},
    KeysCase{"HomeEndPages",         "\x1b[H\x1b[F\x1b[5~\x1b[6~"},
    KeysCase{"InsertDelete",         "\x1b[2~\x1b[3~"},
    KeysCase{"FunctionKeys",         "\x1bOP\x1bOQ\x1b[15~\x1b[24~\x1b[[A"},
    KeysCase{"ControlLetters",       "\x10\x08\x01\x1a"},
    KeysCase{"OtherCharacters",      " 1q\t"},
    KeysCase{"Cp437Character",       "\xc3\xa9"},          // é
    KeysCase{"CharacterNotInCp437",  "\xe2\x82\xac"},      // €
    KeysCase{"UnknownTildeKey",      "\x1b[99~"},
    KeysCase{"UnknownCsiWithP",      "\x1b[99P"},
    KeysCase{"UnknownCsiWithH",      "\x1b[2;2H"},
    KeysCase{"UnknownModifiedKey",   "\x1b[1;2Q"},
    KeysCase{"UnknownSs3",           "\x1bOX"},
    KeysCase{"OscEndedByBel",        "\x1b]2;PPE HELP\x07"},
    KeysCase{"OscEndedBySt",         "\x1b]0;PHP\x1b\\"},
    KeysCase{"DcsString",            "\x1bPPHP\x1b\\"},
    KeysCase{"MouseReport",          "\x1b[M PP"},
    KeysCase{"SgrMouseReport",       "\x1b[<0;80;72M"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class MenuQuits : public MenuOnTerminal, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(MenuQuits, LeavingTheMenuTheSignOffAndTheTerminalAsItWas) {
  StartAtMenu();
  SendKeys(&run_, GetParam().keys);
  ASSERT_TRUE(WaitForMenu(&run_, 4)) << MenuDifferences(run_, 4);
  SendKeys(&run_, "\rxyz");  // keys typed after the Enter are not left for the shell
  ASSERT_TRUE(WaitForExit(&run_)) << "still running after Enter on QUIT";
  EXPECT_EQ(UnreadKeyBytes(run_), 0);
  EXPECT_EQ(ExitStatus(run_), 0) << "signal " << ExitSignal(run_);

  EXPECT_EQ(MenuDifferences(run_, 4, true), "");
  EXPECT_EQ(TextAt(run_, 1, kSignOffRow, 29), "ORVANTE Application Generator");
  for (int column = 1; column <= 80; ++column) {
    ShownCell cell = CellAt(run_, column, kSignOffRow);
    EXPECT_EQ(cell.bg, 0) << "column " << column;
    if (cell.text != " ") {
      EXPECT_EQ(cell.fg, 8) << "column " << column << ": " << cell.text;
    }
  }

  ShownCursor cursor = CursorOf(run_);
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.column, 1);
  EXPECT_EQ(cursor.row, 25);
  EXPECT_TRUE(AutowrapOn(run_));
  EXPECT_TRUE(EndsInColourReset(run_.output));

  termios before = run_.modes_before;
  termios after = TerminalModes(run_);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ISIG);

  EXPECT_EQ(StandardOutput(run_), "");
  EXPECT_EQ(StandardError(run_), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, MenuQuits, ::testing::Values(
    KeysCase{"UpFromPpeCoder",  "\x1b[A"},
    KeysCase{"DownThreeTimes",  "\x1bOB\x1bOB\x1bOB"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(MenuWithoutTerminal, SaysSoInOneLineOnStandardErrorAndExitsWithOne) {
  DetachedResult result = RunWithoutTerminal();
  ASSERT_TRUE(result.exited) << "still running with no terminal";
  EXPECT_EQ(ExitStatus(result), 1) << "signal " << ExitSignal(result);
  const std::string& err = result.standard_error;
  EXPECT_GT(err.size(), 1u);
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line, ended: " << err;
  EXPECT_EQ(result.standard_output, "");
}

}  // namespace
