// The main menu of the real program on a pseudo-terminal, read back through libvterm: the first
// screen against the stored logo, the highlight under the keys a terminal sends, keys that must
// do nothing, QUIT and the terminal it hands back, and a start with no terminal at all.
#include <gtest/gtest.h>
#include <termios.h>

#include <ostream>
#include <string>

#include "tests/e2e/screen_checks.h"
#include "tests/e2e/terminal_harness.h"

namespace {

using namespace e2e;

// The fixture behind the tests here that have a terminal. Its base points options_ at a fresh
// working directory, and run_ holds the started program, its output and the screen parsed from it.
// A test calls StartAtMenu first and sends keys afterwards, so that they meet a program already
// waiting in the menu.
class MenuOnTerminal : public ProgramInTemporaryDirectory {
 protected:
  MenuOnTerminal() : ProgramInTemporaryDirectory("/tmp/orvapp-e2e-XXXXXX") {}

  // Starts the program and waits for its first menu screen.
  void StartAtMenu() {
    ASSERT_TRUE(StartProgram(&run_, options_));
    // The wait covers the whole screen and the hidden cursor, with item 1 highlighted as at every
    // start. Keys sent before the program has raw mode would be cooked by the terminal.
    ASSERT_TRUE(WaitForMenu(&run_, 1)) << MenuDifferences(run_, 1) << StandardError(run_);
  }
};

TEST_F(MenuOnTerminal, FirstScreenIsTheLogoWithTheCaptionsAndPpeCoderHighlighted) {
  StartAtMenu();
  EXPECT_EQ(MenuDifferences(run_, 1), "");
  // The captions are checked again with plain numbers, apart from the attributes MenuCell builds.
  // Item 1 stands on row 15 with background 1 and foreground 15, the two halves of 0x1F; items 2
  // to 4 have background 0.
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
  // Only the text is compared here, since MenuDifferences has already looked at the colours of
  // these rows.
  for (int row = 20; row <= 25; ++row) EXPECT_EQ(RowText(run_, row), std::string(80, ' '));
  EXPECT_FALSE(CursorOf(run_).visible);
  EXPECT_FALSE(AutowrapOn(run_)) << "autowrap stays off while the program runs";
  // The raw output is searched because the cells do not tell which screen buffer they belong to.
  EXPECT_EQ(run_.output.find("\x1b[?1049h"), std::string::npos) << "no alternate screen";

  // Read while the program still runs. With these flags off, Ctrl-C and Ctrl-S arrive as plain
  // bytes, Enter arrives as \r and not \n, and a line feed sent to the terminal gets no carriage
  // return added.
  termios raw = TerminalModes(run_);
  EXPECT_FALSE(raw.c_lflag & ECHO);
  EXPECT_FALSE(raw.c_lflag & ICANON);
  EXPECT_FALSE(raw.c_lflag & ISIG);
  EXPECT_FALSE(raw.c_iflag & IXON);
  EXPECT_FALSE(raw.c_iflag & ICRNL);
  EXPECT_FALSE(raw.c_oflag & OPOST);

  // Both streams are captured apart from the terminal, so they stay empty although a whole screen
  // has been drawn.
  EXPECT_EQ(StandardOutput(run_), "");
  EXPECT_EQ(StandardError(run_), "");
}

struct MoveCase {
  const char* name;
  const char* keys;
  // The item, 1 to 4, that should be highlighted after the keys, counted from a start on item 1.
  int highlighted;
};
// GoogleTest finds this through the parameter's namespace and prints the case's name in a failure,
// where it would otherwise dump the struct's bytes.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MenuMoves : public MenuOnTerminal, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MenuMoves, TheHighlight) {
  StartAtMenu();
  // All the keys of a case go out in one call, so the program has to split them itself: four Downs
  // take the highlight from 1 through 2, 3 and 4 back to 1. The highlights on the way are not
  // checked.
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
    MoveCase{"ShiftDown",           "\x1b[1;2B",                          2}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct KeysCase {
  // No expected item is stored, because each suite fixes its own: MenuIgnores wants item 2 after
  // the Down it adds, MenuQuits wants item 4.
  const char* name;
  const char* keys;
};
void PrintTo(const KeysCase& c, std::ostream* os) { *os << c.name; }

class MenuIgnores : public MenuOnTerminal, public ::testing::WithParamInterface<KeysCase> {};

// A Down key follows the keys under test: once the highlight stands on BOARD every key before
// it has been read, and the screen shows whether any of them did something.
TEST_P(MenuIgnores, KeysThatMeanNothingToIt) {
  StartAtMenu();
  // From item 1 the added Down alone leads to item 2. Had the key under test acted as a Down, the
  // highlight would end on 3; had it acted as an Up, it would go to 4 and wrap to 1.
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
    KeysCase{"CtrlAndAltArrows",     "\x1b[1;5B\x1b[1;3A\x1b[1;5A\x1b[1;3B"},
    KeysCase{"AltLetters",           "\x1bp\x1bh\x1bH"},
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
    KeysCase{"AltPunctuation",       "\x1b]\x1b\\\x1b;\x1b/\x1b_\x1b^"},
    KeysCase{"AltShiftPAndH",        "\x1bP\x1bH\x1bX"},
    KeysCase{"AltEnterAndBackspace", "\x1b\r\x1b\x7f"},
    KeysCase{"MouseReport",          "\x1b[M PP"},
    KeysCase{"SgrMouseReport",       "\x1b[<0;80;72M"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class MenuQuits : public MenuOnTerminal, public ::testing::WithParamInterface<KeysCase> {};

// Each case has to bring the highlight to QUIT by its own keys. The checks of the screen, the
// cursor and the modes come after the exit, as they concern what the shell would find.
TEST_P(MenuQuits, LeavingTheMenuTheSignOffAndTheTerminalAsItWas) {
  StartAtMenu();
  SendKeys(&run_, GetParam().keys);
  // Enter is sent only once QUIT is seen highlighted, since it acts on the highlighted item.
  ASSERT_TRUE(WaitForMenu(&run_, 4)) << MenuDifferences(run_, 4);
  SendKeys(&run_, "\rxyz");  // keys typed after the Enter are not left for the shell
  ASSERT_TRUE(WaitForExit(&run_)) << "still running after Enter on QUIT";
  EXPECT_EQ(UnreadKeyBytes(run_), 0);
  EXPECT_EQ(ExitStatus(run_), 0) << "signal " << ExitSignal(run_);

  // The menu must still stand with QUIT highlighted; the last argument leaves out row 24, which
  // the sign-off line has overwritten.
  EXPECT_EQ(MenuDifferences(run_, 4, true), "");
  EXPECT_EQ(TextAt(run_, 1, kSignOffRow, 29), "ORVANTE Application Generator");
  // The background is checked over the full width, blanks included, but the foreground only where
  // a character shows it.
  for (int column = 1; column <= 80; ++column) {
    ShownCell cell = CellAt(run_, column, kSignOffRow);
    EXPECT_EQ(cell.bg, 0) << "column " << column;
    if (cell.text != " ") {
      EXPECT_EQ(cell.fg, 8) << "column " << column << ": " << cell.text;
    }
  }

  // Row 25 is the line below the sign-off, so a shell's prompt starts there without writing over
  // it.
  ShownCursor cursor = CursorOf(run_);
  EXPECT_EQ(cursor.column, 1);
  EXPECT_EQ(cursor.row, 25);
  EXPECT_EQ(HandBackFaults(run_), "");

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
  // This comes first because a program that is still running has no exit status to compare.
  ASSERT_TRUE(result.exited) << "still running with no terminal";
  EXPECT_EQ(ExitStatus(result), 1) << "signal " << ExitSignal(result);
  const std::string& err = result.standard_error;
  // Needed before the next check: for an empty string find gives npos and size() - 1 wraps round
  // to the same value, so they would compare equal. It also rules out a lone line feed.
  EXPECT_GT(err.size(), 1u);
  // The first line feed must be the last character, which allows exactly one. For "ab\n" both
  // sides are 2.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line, ended: " << err;
  EXPECT_EQ(result.standard_output, "");
}

}  // namespace
