// The main menu on the scripted console: the highlight, its keys, the actions' way back, and the
// end of the program.
#include "menu/menu.h"

#include <gtest/gtest.h>

#include <cstring>

#include "application/application.h"
#include "console/console.h"
#include "console/dos.h"
#include "screens/screens.h"
#include "tests/fixtures.h"
#include "tests/test_helpers.h"

namespace {

constexpr unsigned char kPlain = 0x0F;        // white on black
constexpr unsigned char kHighlighted = 0x1F;  // white on blue

using fixtures::Captions;

// The item whose caption is highlighted, or 0 if none or more than one is.
int HighlightedItem() {
  int found = 0;
  for (int item = 1; item <= 4; ++item) {
    if (CellAttr(15, 14 + item) == kHighlighted) {
      if (found != 0) return 0;
      found = item;
    }
  }
  return found;
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { StartScriptedConsole(); }
  TempCurrentDir dir;
};

struct KeyCase {
  const char* name;
  std::string keys;
  int highlighted;
};

class MenuKeys : public MenuTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MenuKeys, MoveTheHighlight) {
  ScriptKeys(GetParam().keys);
  ASSERT_TRUE(RunUntilScriptEnds(RunProgram));
  EXPECT_EQ(HighlightedItem(), GetParam().highlighted);
  for (int item = 1; item <= 4; ++item) {
    EXPECT_EQ(RowSlice(14 + item, 15, 13), Captions[item]) << "item " << item;
    unsigned char want = item == GetParam().highlighted ? kHighlighted : kPlain;
    for (int column = 15; column <= 27; ++column) {
      ASSERT_EQ(CellAttr(column, 14 + item), want) << "item " << item << " column " << column;
    }
  }
  EXPECT_TRUE(CursorHidden()) << "the cursor is hidden while the menu waits";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, MenuKeys, ::testing::Values(
    KeyCase{"NoKey",             "",                                   1},
    KeyCase{"Down",              kDownKey,                             2},
    KeyCase{"DownTwice",         kDownKey + kDownKey,                  3},
    KeyCase{"DownWrapsToFirst",  kDownKey + kDownKey + kDownKey + kDownKey, 1},
    KeyCase{"UpWrapsToQuit",     kUpKey,                               4},
    KeyCase{"UpTwice",           kUpKey + kUpKey,                      3},
    KeyCase{"CapitalPIsDown",    "P",                                  2},
    KeyCase{"CapitalHIsUp",      "H",                                  4},
    KeyCase{"LowerCaseP",        "p",                                  1},
    KeyCase{"LowerCaseH",        "h",                                  1},
    KeyCase{"LeftAndRight",      kLeftKey + kRightKey,                 1},
    KeyCase{"FunctionKey",       kF1Key + "\x1b[24~",                  1},
    KeyCase{"CtrlC",             "\x03",                               1},
    KeyCase{"UnknownSequence",   "\x1b[99~\x1b]0;title\x07",           1},
    KeyCase{"CtrlAndAltArrows",  "\x1b[1;5B\x1b[1;3B\x1bOb\x1b\x1b[B\x1b[1;7A", 1},
    KeyCase{"ShiftArrowsMove",   "\x1b[1;2B\x1b[b",                   3},
    KeyCase{"AltPAndAltH",       "\x1bp\x1bh\x1bH",                    1},
    KeyCase{"ShiftedFunctionKeys", "\x1b[1;2P\x1b[15;5~\x1b[24;3~",   1},
    KeyCase{"KeypadDigits",      "\x1bOp\x1bOy\x1bOk",                  1},
    KeyCase{"TypedAheadInOrder", "PP" + kUpKey + "P" + kDownKey,       4}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(MenuTest, EscapeDoesNothing) {
  ScriptEsc();
  ASSERT_TRUE(RunUntilScriptEnds(RunProgram));
  EXPECT_EQ(HighlightedItem(), 1);
}

// Alt+Shift+P begins no control string: the capital P typed after it still moves the highlight.
TEST_F(MenuTest, KeysAfterAltShiftPCount) {
  ScriptKeys("\x1bP");
  ScriptKeys("P", 100);
  ASSERT_TRUE(RunUntilScriptEnds(RunProgram));
  EXPECT_EQ(HighlightedItem(), 2);
}

// An Alt key is a key: it ends the credits' continue prompt, and its scan code means nothing to
// the menu that comes back.
TEST_F(MenuTest, AltKeyEndsTheContinuePrompt) {
  ScriptKeys(kDownKey + kDownKey + kEnterKey);
  ScriptKeys("\x1bx", 500);
  ASSERT_TRUE(RunUntilScriptEnds(RunProgram));
  EXPECT_EQ(HighlightedItem(), 3);
  for (int row = 20; row <= 25; ++row) EXPECT_EQ(RowText(row), std::string(80, ' ')) << row;
}

TEST_F(MenuTest, FirstScreenShowsTheImageAndTheCaptions) {
  ASSERT_TRUE(RunUntilScriptEnds(RunProgram));
  const unsigned char* image = MenuImage.bytes;
  for (int row = 1; row <= 19; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (row >= 15 && row <= 18 && column >= 15 && column <= 27) continue;
      int i = CellOffset(column, row);
      ASSERT_EQ(CellChar(column, row), image[i]) << column << "," << row;
      ASSERT_EQ(CellAttr(column, row), image[i + 1]) << column << "," << row;
    }
  }
  for (int row = 20; row <= 25; ++row) EXPECT_EQ(RowText(row), std::string(80, ' '));
  EXPECT_FALSE(BreakCheck()) << "Ctrl-Break must never end the program";
}

TEST_F(MenuTest, QuitEndsWithTheSignOff) {
  ScriptKeys(kUpKey + kEnterKey);
  ASSERT_FALSE(RunUntilScriptEnds(RunProgram)) << "QUIT returns without waiting for a key";
  EXPECT_EQ(HighlightedItem(), 4);
  // The sign-off: the title, then the credit, from column 1 of row 24 in dark grey on black,
  // and nothing after it on the row.
  const std::string signoff =
      "ORVANTE Application Generator - written for the ORVANTE group by its coders";
  EXPECT_EQ(RowText(24), signoff + std::string(80 - signoff.size(), ' '));
  for (int column = 1; column <= static_cast<int>(signoff.size()); ++column) {
    ASSERT_EQ(CellAttr(column, 24), 0x08) << "sign-off column " << column;
  }
  // The menu stays as last drawn.
  for (int row = 1; row <= 14; ++row) {
    EXPECT_EQ(0, std::memcmp(ScreenBuffer() + CellOffset(1, row),
                             MenuImage.bytes + CellOffset(1, row), kRowBytes))
        << "menu image row " << row;
  }
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 25);
  EXPECT_FALSE(CursorHidden());
}

TEST_F(MenuTest, CreditsComeBackWithCreditsHighlighted) {
  ScriptKeys(kDownKey + kDownKey + kEnterKey);
  ScriptKeys("x", 500);  // ends the credits' continue prompt
  ASSERT_TRUE(RunUntilScriptEnds(RunProgram));
  EXPECT_EQ(HighlightedItem(), 3);
  for (int row = 20; row <= 25; ++row) EXPECT_EQ(RowText(row), std::string(80, ' ')) << row;
}

// The prompt takes only the first byte of an arrow key; the menu takes the rest for a move.
TEST_F(MenuTest, ArrowKeyThatEndsThePromptMovesTheHighlight) {
  ScriptKeys(kDownKey + kDownKey + kEnterKey);
  ScriptKeys(kDownKey, 500);
  ASSERT_TRUE(RunUntilScriptEnds(RunProgram));
  EXPECT_EQ(HighlightedItem(), 4);
}

// The first clearing uses the colours the console had at start; once the highlight has moved,
// the captions and the blank at the start of row 24 stand on black, the rest keeps the start
// background until the menu is entered again.
TEST_F(MenuTest, StartColoursOtherThanBlack) {
  SetTextColor(7);
  SetBackColor(4);
  ASSERT_TRUE(RunUntilScriptEnds(RunProgram));
  EXPECT_EQ(CellAttr(15, 16), 0x4F) << "a plain caption on the start background";
  EXPECT_EQ(CellAttr(1, 24), 0x47) << "the blank of row 24 in the start colours";
  EXPECT_EQ(CellAttr(40, 22), 0x47);

  StartScriptedConsole();
  SetBackColor(4);
  ScriptKeys(kDownKey);
  ASSERT_TRUE(RunUntilScriptEnds(RunProgram));
  EXPECT_EQ(CellAttr(15, 15), kPlain);
  EXPECT_EQ(CellAttr(15, 17), kPlain);
  EXPECT_EQ(CellAttr(1, 24), 0x0F) << "the blank of row 24, written after the highlight";
  EXPECT_EQ(CellAttr(40, 22), 0x47) << "rows 20 to 25 keep the start background";
}

// Many actions in one run: the menu comes back each time with the same item.
// Coming back to the menu is a turn of one loop: the menu waits for its keys at the same depth
// of the stack after two hundred actions as after two.
TEST_F(MenuTest, ManyActionsInOneRunTakeNoDeeperStack) {
  auto depths_after = [](int actions) {
    StartScriptedConsole();
    ScriptKeys(kDownKey + kDownKey);
    for (int i = 0; i < actions; ++i) {
      ScriptKeys(kEnterKey);
      ScriptKeys(" ", 100);  // ends the credits' continue prompt
    }
    EXPECT_TRUE(RunUntilScriptEnds(RunProgram));
    EXPECT_EQ(HighlightedItem(), 3);
    return ScriptedWaitDepths();
  };
  int after_two = depths_after(2);
  EXPECT_EQ(depths_after(200), after_two);
}

// ---- The applications a session may save ----

// The keys of a whole PPE application, from the menu's Enter to the continue prompt's key.
const std::string kWholePpeApplication = kEnterKey +
                                         "Quill\rSam Sample\r19\rSpringfield\rOH\r"
                                         "5551234567\r5557653200\r"
                                         "none\rWrote two door games\r\r\rnone yet\r";

class SaveLimit : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    SaveSettings = {FileNaming::kPerCaller, 7, ReportStream::kStandardError, 10};
    ApplicationsSaved = 0;
  }
  void TearDown() override {
    SaveSettings = {FileNaming::kKindFile, 0, ReportStream::kStandardOutput, 0};
    ApplicationsSaved = 0;
  }
};

const std::string kNoMoreLine = " No more applications can be saved in this session.";

// Ten applications are saved; the eleventh, of either kind, shows one line on row 24 instead of
// the form, and the menu stays and answers its keys.
TEST_F(SaveLimit, TheEleventhApplicationIsRefusedWithItsLine) {
  for (int i = 0; i < 10; ++i) {
    ScriptKeys(kWholePpeApplication);
    ScriptKeys(" ", 100);  // ends the continue prompt
  }
  ScriptKeys(kEnterKey);  // PPE CODER, the eleventh
  ASSERT_TRUE(RunUntilScriptEnds(RunProgram));
  EXPECT_EQ(DirectoryNames().size(), 10u);
  EXPECT_EQ(ApplicationsSaved, 10);
  EXPECT_EQ(RowText(24), kNoMoreLine + std::string(80 - kNoMoreLine.size(), ' '));
  for (int column = 2; column <= static_cast<int>(kNoMoreLine.size()); ++column) {
    ASSERT_EQ(CellAttr(column, 24), 0x07) << "light grey on black, column " << column;
  }
  EXPECT_EQ(HighlightedItem(), 1);
  for (int row = 1; row <= 14; ++row) {
    EXPECT_EQ(0, std::memcmp(ScreenBuffer() + CellOffset(1, row),
                             MenuImage.bytes + CellOffset(1, row), kRowBytes))
        << "the menu, not a form: row " << row;
  }
  EXPECT_TRUE(CursorHidden());

  // BOARD the same; the line stays whole while the highlight moves; the credits still run.
  StartScriptedConsole();
  ScriptKeys(kDownKey + kEnterKey + kDownKey);
  ASSERT_TRUE(RunUntilScriptEnds(RunProgram));
  EXPECT_EQ(HighlightedItem(), 3);
  EXPECT_EQ(RowSlice(24, 1, static_cast<int>(kNoMoreLine.size())), kNoMoreLine);
  EXPECT_EQ(DirectoryNames().size(), 10u);
  StartScriptedConsole();
  ScriptKeys(kDownKey + kDownKey + kEnterKey);
  ScriptKeys("x", 500);  // ends the credits' continue prompt
  ASSERT_TRUE(RunUntilScriptEnds(RunProgram));
  EXPECT_EQ(HighlightedItem(), 3) << "the credits ran and came back";
  EXPECT_EQ(RowText(24), std::string(80, ' '));
}

// Without a limit (the local program), saves go on past ten.
TEST_F(SaveLimit, NoLimitLetsTheEleventhThrough) {
  SaveSettings.max_applications = 0;
  for (int i = 0; i < 11; ++i) {
    ScriptKeys(kWholePpeApplication);
    ScriptKeys(" ", 100);
  }
  ASSERT_TRUE(RunUntilScriptEnds(RunProgram));
  EXPECT_EQ(DirectoryNames().size(), 11u);
}

}  // namespace
