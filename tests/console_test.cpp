// The console procedures on the scripted console: the teletype output with its control bytes,
// wrapping and scrolling, the colours, the key queue, the break check and the line editor.
#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/console_state.h"
#include "tests/test_helpers.h"

using namespace std::string_literals;

namespace {

// Sets the current colours to the attribute byte `attr` through the console's own procedures.
void SetAttr(unsigned char attr) {
  SetTextColor((attr & 15) | ((attr & 0x80) ? 16 : 0));
  SetBackColor((attr >> 4) & 7);
}

// Scripts keys as typed: "^X" is Ctrl-X, "<Bksp>" the Backspace key (DEL), "<Esc>" a lone Esc
// key; every other byte goes as it is.
void Type(const std::string& keys) {
  std::string bytes;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '^' && i + 1 < keys.size()) {
      bytes.push_back(static_cast<char>(keys[++i] - '@'));
    } else if (keys.compare(i, 6, "<Bksp>") == 0) {
      bytes.push_back('\x7f');
      i += 5;
    } else if (keys.compare(i, 5, "<Esc>") == 0) {
      ScriptKeys(bytes);
      ScriptEsc();
      bytes.clear();
      i += 4;
    } else {
      bytes.push_back(keys[i]);
    }
  }
  ScriptKeys(bytes);
}

// Types a line and Enter; returns what ReadLineInput gives.
std::string EnterLine(const std::string& keys) {
  Type(keys + "\r");
  return ReadLineInput();
}

// Types keys without Enter: the line stays unfinished and its echo can be looked at.
void TypeUnfinished(const std::string& keys) {
  Type(keys);
  ASSERT_TRUE(RunUntilScriptEnds([] { ReadLineInput(); }));
}

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { StartScriptedConsole(); }
};

// ---- Screen and cursor ----

TEST(PrintableText, ShowsControlBytesAsQuestionMarks) {
  EXPECT_EQ(PrintableText("a\nb\x1b\x7f"
                          "c\xc3\xa9"),
            "a?b??c\xc3\xa9");
}

TEST_F(ConsoleTest, ClearScreenBlanksInTheCurrentColoursAndHomesTheCursor) {
  MoveCursor(30, 12);
  WriteText("text");
  SetAttr(0x1E);
  ClearScreen();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      ASSERT_EQ(CellChar(column, row), ' ') << column << "," << row;
      ASSERT_EQ(CellAttr(column, row), 0x1E) << column << "," << row;
    }
  }
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
}

TEST_F(ConsoleTest, MoveCursorIgnoresPositionsOffTheScreen) {
  struct Move {
    int column, row;
    bool taken;
  };
  const Move moves[] = {
      {80, 25, true}, {1, 1, true},    {0, 5, false},  {81, 5, false},  {5, 0, false},
      {5, 26, false}, {-1, -1, false}, {40, 13, true}, {80, 26, false},
  };
  MoveCursor(10, 10);
  for (const Move& m : moves) {
    int column = CursorColumn(), row = CursorRow();
    MoveCursor(m.column, m.row);
    EXPECT_EQ(CursorColumn(), m.taken ? m.column : column) << m.column << "," << m.row;
    EXPECT_EQ(CursorRow(), m.taken ? m.row : row) << m.column << "," << m.row;
  }
}

struct WriteCase {
  const char* name;
  int column;  // where the text is written on row 5, which holds "0123456789"
  std::string text;
  std::string row5;  // columns 1 to 10 afterwards
  int want_column, want_row;
  int beeps;
};

TEST_F(ConsoleTest, WriteTextActsOnFourControlBytesAndPrintsAllOthers) {
  const WriteCase cases[] = {
      {"Bell", 5, "\a", "0123456789", 5, 5, 1},
      {"BellsBetweenText", 5, "a\a\ab", "0123ab6789", 7, 5, 2},
      {"BackspaceErasesNothing", 5, "\b", "0123456789", 4, 5, 0},
      {"BackspaceStopsAtColumnOne", 1, "\b\b", "0123456789", 1, 5, 0},
      {"BackspaceThenOverwrite", 5, "ab\b\bc", "0123cb6789", 6, 5, 0},
      {"CarriageReturn", 5, "xy\rz", "z123xy6789", 2, 5, 0},
      {"LineFeedKeepsTheColumn", 5, "\n", "0123456789", 5, 6, 0},
      {"LineEnd", 5, "\r\n", "0123456789", 1, 6, 0},
      {"OtherControlBytesAreGlyphs", 5, "\t\x1b\x00\x7f\x0c"s, "0123\t\x1b\x00\x7f\x0c"s + "9", 10,
       5, 0},
      {"BytesAbove127AreGlyphs", 5, "\xdb\xb0\xff", "0123\xdb\xb0\xff" + "789"s, 8, 5, 0},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartScriptedConsole();
    MoveCursor(1, 5);
    WriteText("0123456789");
    MoveCursor(c.column, 5);
    WriteText(c.text);
    EXPECT_EQ(RowSlice(5, 1, 10), c.row5);
    EXPECT_EQ(CursorColumn(), c.want_column);
    EXPECT_EQ(CursorRow(), c.want_row);
    EXPECT_EQ(Beeps(), c.beeps);
    EXPECT_EQ(RowText(6), std::string(80, ' '));
  }
}

TEST_F(ConsoleTest, WriteTextUsesTheCurrentColours) {
  SetAttr(0x4E);
  WriteText("ab");
  SetAttr(0x9A);
  WriteText("c");
  EXPECT_EQ(CellAttr(1, 1), 0x4E);
  EXPECT_EQ(CellAttr(2, 1), 0x4E);
  EXPECT_EQ(CellAttr(3, 1), 0x9A);
  EXPECT_EQ(CellAttr(4, 1), 0x07) << "the cell after the text is untouched";
}

TEST_F(ConsoleTest, WriteLineEndIsCarriageReturnAndLineFeed) {
  MoveCursor(30, 7);
  WriteLineEnd();
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 8);
}

TEST_F(ConsoleTest, TextWrapsAfterColumn80) {
  MoveCursor(79, 3);
  WriteText("xyz");
  EXPECT_EQ(CellChar(79, 3), 'x');
  EXPECT_EQ(CellChar(80, 3), 'y');
  EXPECT_EQ(CellChar(1, 4), 'z');
  EXPECT_EQ(CursorColumn(), 2);
  EXPECT_EQ(CursorRow(), 4);
}

// Every row r holds the letter 'A' + r - 1 in column 1, in light grey on black.
class ScrollTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    for (int row = 1; row <= kScreenRows; ++row) {
      MoveCursor(1, row);
      WriteText(std::string(1, static_cast<char>('A' + row - 1)));
    }
    SetAttr(0x1E);
  }

  // Rows 1 to 24 hold what rows 2 to 25 held; row 25 is blank in the current colours.
  void ExpectScrolledOnce() {
    for (int row = 1; row <= 24; ++row) {
      ASSERT_EQ(CellChar(1, row), 'A' + row) << "row " << row;
      ASSERT_EQ(CellAttr(1, row), 0x07) << "row " << row;
    }
    for (int column = 1; column <= kScreenColumns; ++column) {
      ASSERT_EQ(CellChar(column, 25), ' ') << "column " << column;
      ASSERT_EQ(CellAttr(column, 25), 0x1E) << "column " << column;
    }
  }
};

TEST_F(ScrollTest, LineFeedOnRow25ScrollsUp) {
  MoveCursor(3, 25);
  WriteText("\n");
  ExpectScrolledOnce();
  EXPECT_EQ(CursorColumn(), 3);
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(ScrollTest, LineFeedAboveRow25DoesNotScroll) {
  MoveCursor(3, 24);
  WriteText("\n");
  EXPECT_EQ(CellChar(1, 1), 'A');
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(ScrollTest, WrappingOnRow25ScrollsUp) {
  MoveCursor(79, 25);
  WriteText("xy");
  EXPECT_EQ(CellChar(79, 24), 'x');
  EXPECT_EQ(CellChar(80, 24), 'y');
  EXPECT_EQ(CellAttr(80, 24), 0x1E);
  for (int row = 1; row <= 23; ++row) ASSERT_EQ(CellChar(1, row), 'A' + row) << row;
  EXPECT_EQ(RowText(25), std::string(80, ' '));
  EXPECT_EQ(CellAttr(40, 25), 0x1E);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 25);
}

// The bottom-right cell is written like any other: the cursor moves on, and moving on from row
// 25 scrolls.
TEST_F(ScrollTest, WritingTheBottomRightCellScrolls) {
  MoveCursor(80, 25);
  WriteText("Z");
  EXPECT_EQ(CellChar(80, 24), 'Z');
  EXPECT_EQ(CellAttr(80, 24), 0x1E);
  EXPECT_EQ(CellChar(1, 24), 'Y');
  EXPECT_EQ(RowText(25), std::string(80, ' '));
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(ScrollTest, TwoLineFeedsScrollTwice) {
  MoveCursor(1, 25);
  WriteText("\n\n");
  EXPECT_EQ(CellChar(1, 1), 'C');
  EXPECT_EQ(CellChar(1, 23), 'Y');
  EXPECT_EQ(RowText(24), std::string(80, ' '));
  EXPECT_EQ(CellAttr(1, 24), 0x1E);
}

// ---- Colours ----

TEST_F(ConsoleTest, ColourProcedures) {
  struct ColourCase {
    unsigned char before;
    bool text;  // SetTextColor, else SetBackColor
    int c;
    unsigned char after;
  };
  const ColourCase cases[] = {
      {0x47, true, 14, 0x4E},   // background kept
      {0x47, true, 0, 0x40},    //
      {0xC7, true, 2, 0x42},    // blinking off
      {0x47, true, 16, 0xC0},   // above 15: c mod 16 and blinking
      {0x47, true, 31, 0xCF},   //
      {0x07, true, 20, 0x84},   //
      {0x07, true, 128, 0x80},  //
      {0x8E, false, 3, 0xBE},   // foreground and blinking kept
      {0x0E, false, 9, 0x1E},   // c mod 8
      {0x0E, false, 15, 0x7E},  //
      {0x9E, false, 0, 0x8E},   //
      {0x7F, false, 8, 0x0F},   //
  };
  for (const ColourCase& c : cases) {
    SetAttr(c.before);
    ASSERT_EQ(TextAttr(), c.before);
    if (c.text) {
      SetTextColor(c.c);
    } else {
      SetBackColor(c.c);
    }
    EXPECT_EQ(TextAttr(), c.after) << (c.text ? "SetTextColor(" : "SetBackColor(") << c.c
                                   << ") from " << static_cast<int>(c.before);
  }
}

// ---- Keys ----

TEST_F(ConsoleTest, KeyWaitingTakesNothing) {
  ScriptKeys("a");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyByte(), 'a');
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(ConsoleTest, KeyWaitingDoesNotWait) {
  ScriptKeys("a", 500);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(ScriptedNow(), 0);
  DelayMs(500);
  EXPECT_TRUE(KeyWaiting());
}

// Pauses one after another keep one beat: the work between two (here a read that waits) does not
// stretch it, unless it takes the whole pause or longer; after a key read the beat starts anew.
TEST(ConsoleBeat, PausesInARowKeepOneBeat) {
  const struct {
    int work_ms;
    bool key_read;  // a key is read between the two pauses
    std::vector<int> pauses;
  } cases[] = {
      {0, false, {50, 50}},  {20, false, {50, 30}}, {49, false, {50, 1}},
      {50, false, {50, 50}}, {70, false, {50, 50}}, {20, true, {50, 50}},
  };
  for (const auto& c : cases) {
    StartScriptedConsole();
    if (c.key_read) ScriptKeys("k");
    DelayMs(50);
    if (c.key_read) ReadKeyByte();
    FillKeys(c.work_ms);
    DelayMs(50);
    EXPECT_EQ(ScriptedPauses(), c.pauses) << c.work_ms << " ms of work, key " << c.key_read;
    int total = 0;
    for (int p : c.pauses) total += p;
    EXPECT_EQ(ScriptedNow(), c.work_ms + total);
  }
}

// A pause that reads the keys meanwhile (a terminal's, a caller's line): a key typed during it is
// waiting at its end, and the pause lasts its whole time all the same; a lone Esc typed in it
// counts by its end.
TEST(ConsoleBeat, APauseThatTakesKeysLastsItsTimeAndLeavesThemWaiting) {
  StartScriptedConsole();
  ConsoleEdges edges = CurrentEdges();
  edges.pause = [](int ms, void*) { PauseTakingKeys(ms); };
  ReplaceEdges(edges);
  // A pause of no time has not looked: a key that came before it is found at once.
  ScriptKeys("b");
  DelayMs(0);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyByte(), 'b');
  ScriptKeys("a", 10);
  ScriptEsc();
  DelayMs(100);
  EXPECT_EQ(ScriptedNow(), 100);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyByte(), 'a');
  EXPECT_TRUE(KeyWaiting()) << "the Esc, 25 ms after it came";
  EXPECT_EQ(ReadKeyByte(), 27);
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(ConsoleTest, ExtendedKeyIsZeroThenItsScanCode) {
  ScriptKeys(kUpKey + kDownKey);
  EXPECT_EQ(ReadKeyByte(), 0);
  EXPECT_TRUE(KeyWaiting()) << "the scan code still to come counts";
  EXPECT_EQ(ReadKeyByte(), 72);
  EXPECT_EQ(ReadKeyByte(), 0);
  EXPECT_EQ(ReadKeyByte(), 80);
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(ConsoleTest, KeysComeInTheOrderTyped) {
  ScriptKeys("a" + kLeftKey + "\r", 10);
  ScriptKeys(kBackspaceKey + "\x1b[3~", 100);
  std::string got;
  for (int i = 0; i < 7; ++i) got.push_back(static_cast<char>(ReadKeyByte()));
  EXPECT_EQ(got, "a\0K\r\b\0S"s);
  EXPECT_EQ(ScriptedNow(), 110);
}

// Keys typed ahead faster than the program takes them, through pauses that read the input
// meanwhile (the terminal's and the line's, at the continue prompt's frames) and key reads: the
// queue holds its limit at the most and its memory stays put; what it has no room for waits
// outside, and every key is read in the order typed, none lost.
TEST_F(ConsoleTest, AFloodTypedAheadWaitsOutsideTheQueueAndNoKeyIsLost) {
  constexpr int kFlood = 200000;
  std::string flood;
  for (int i = 0; i < kFlood; ++i) flood.push_back(static_cast<char>('a' + i % 26));
  ScriptKeys(flood);
  std::string read;
  size_t most_waiting = 0;
  size_t most_memory = 0;
  while (read.size() < flood.size()) {
    PauseTakingKeys(50);
    most_waiting = std::max(most_waiting, Console.keys.size() - Console.keys_read);
    for (int i = 0; i < 100 && read.size() < flood.size(); ++i) {
      read.push_back(static_cast<char>(ReadKeyByte()));
    }
    most_memory = std::max(most_memory, Console.keys.capacity());
  }
  EXPECT_EQ(read, flood);
  EXPECT_LE(most_waiting, kKeyQueueLimit);
  EXPECT_GE(most_waiting, kKeyQueueLimit - kMostKeysPerByte) << "filled to the limit";
  EXPECT_LE(most_memory, 2 * kKeyQueueLimit) << "the queue's memory grew with the keys read";
}

TEST_F(ConsoleTest, LoneEscIsReadyOnlyAfterItsDelay) {
  ScriptKeys("\x1b");
  EXPECT_FALSE(KeyWaiting());
  DelayMs(10);
  EXPECT_FALSE(KeyWaiting()) << "27 too early would split an escape sequence";
  DelayMs(15);
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyByte(), 27);
}

TEST_F(ConsoleTest, ReadKeyByteWaitsOutTheEscDelay) {
  ScriptEsc();
  EXPECT_EQ(ReadKeyByte(), 27);
  EXPECT_EQ(ScriptedNow(), 25);
}

TEST_F(ConsoleTest, ReadKeyByteWithNoKeyLeftEndsTheScript) {
  EXPECT_THROW(ReadKeyByte(), ScriptEnded);
}

// With the break check on, Ctrl-Break ends the program (the scripted console throws); the key
// typed after it is still waiting, so the end did not come from a spent script.
TEST_F(ConsoleTest, BreakCheckOnEndsAtTheKeyRead) {
  ASSERT_TRUE(BreakCheck()) << "the console starts with the break check on";
  Type("^Cx");
  EXPECT_THROW(ReadKeyByte(), ScriptEnded);
  EXPECT_TRUE(KeyWaiting());
}

TEST_F(ConsoleTest, BreakCheckOnEndsAtConsoleOutput) {
  Type("^Cx");
  EXPECT_THROW(WriteText("a"), ScriptEnded);
  EXPECT_EQ(CellChar(1, 1), ' ') << "nothing written after the break";
}

TEST_F(ConsoleTest, BreakCheckOffDeliversCtrlBreakAsByte3) {
  SetBreakCheck(false);
  EXPECT_FALSE(BreakCheck());
  Type("^Cx");
  WriteText("a");
  EXPECT_EQ(ReadKeyByte(), 3);
  EXPECT_EQ(ReadKeyByte(), 'x');
}

// ---- The line editor ----

// Lines are typed at column 10 of row 5, with '>' in column 9 before them and the break check
// off, as the program runs.
class LineInputTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    SetBreakCheck(false);
    MoveCursor(9, 5);
    WriteText(">");
  }
};

const std::string kExtendedKeys = kUpKey + kDownKey + kLeftKey + kRightKey + "\x1b[H\x1b[F" +
                                  "\x1b[5~\x1b[6~\x1b[2~\x1b[3~" + kF1Key + "\x1b[21~\x1b[24~";

struct LineCase {
  const char* name;
  std::string keys;  // Enter follows
  std::string result;
  std::string screen;  // columns 9 to 16 of row 5 afterwards
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineEditing : public LineInputTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineEditing, ReturnsTheLineAndShowsItsEcho) {
  EXPECT_EQ(EnterLine(GetParam().keys), GetParam().result);
  EXPECT_EQ(RowSlice(5, 9, 8), GetParam().screen);
  EXPECT_EQ(Beeps(), 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, LineEditing, ::testing::Values(
    //       name                    keys                              result     columns 9-16
    LineCase{"Plain",                "abc",                            "abc",     ">abc    "},
    LineCase{"Empty",                "",                               "",        ">       "},
    LineCase{"Backspace",            "abc<Bksp>",                      "ab",      ">ab     "},
    LineCase{"BackspaceAsBS",        "abc\b",                          "ab",      ">ab     "},
    LineCase{"CtrlS",                "abc^S",                          "ab",      ">ab     "},
    LineCase{"EraseThenType",        "abc^H^Sxy",                      "axy",     ">axy    "},
    LineCase{"EraseOnEmptyLine",     "<Bksp>^Sx",                      "x",       ">x      "},
    LineCase{"EraseMoreThanTyped",   "ab^H^H<Bksp>^Hc",                "c",       ">c      "},
    LineCase{"Esc",                  "abc<Esc>d",                      "d",       ">d      "},
    LineCase{"CtrlA",                "abc^Ad",                         "d",       ">d      "},
    LineCase{"EscOnEmptyLine",       "<Esc>^A",                        "",        ">       "},
    LineCase{"CtrlZ",                "a^Zb",                           "ab",      ">ab     "},
    LineCase{"OtherControlKeys",     "a^B^C^E^G^I^J^K^L^N^O^P^Q^R^T^U^V^W^X^Y^\\^]^^^_b",
                                                                       "ab",      ">ab     "},
    LineCase{"NulIsABlank",          "a\0b"s,                          "a b",     ">a b    "},
    LineCase{"ExtendedKeysAndScans", "a" + kExtendedKeys + "b",        "ab",      ">ab     "},
    LineCase{"ExtendedKeyFirst",     kLeftKey + "ab",                  "ab",      ">ab     "},
    LineCase{"DeleteIsNotBackspace", "ab\x1b[3~",                      "ab",      ">ab     "},
    LineCase{"Cp437Characters",      "\xc3\xa9\xe2\x96\x91",          "\x82\xb0", ">\x82\xb0     "},
    LineCase{"RecallWithNoPrevious", "^D^Fa",                          "a",       ">a      "}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(LineInputTest, EnterEchoesLineEndAndIsNotReturned) {
  EXPECT_EQ(EnterLine("abc"), "abc");
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 6);
}

TEST_F(LineInputTest, EnterOnRow25Scrolls) {
  MoveCursor(1, 25);
  EXPECT_EQ(EnterLine("last"), "last");
  EXPECT_EQ(RowSlice(24, 1, 4), "last");
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(LineInputTest, EraseEchoesBackBlankBack) {
  SetAttr(0x1E);
  TypeUnfinished("abc<Bksp>");
  EXPECT_EQ(RowSlice(5, 9, 5), ">ab  ");
  EXPECT_EQ(CellAttr(12, 5), 0x1E) << "the blank in the current colours";
  EXPECT_EQ(CursorColumn(), 12);
  EXPECT_EQ(CursorRow(), 5);
}

TEST_F(LineInputTest, EraseOnEmptyLineDoesNotMove) {
  TypeUnfinished("^H^S<Esc>^A");
  EXPECT_EQ(RowSlice(5, 9, 2), "> ");
  EXPECT_EQ(CursorColumn(), 10);
}

TEST_F(LineInputTest, EscEchoesAnEraseForEveryCharacter) {
  TypeUnfinished("abcd<Esc>");
  EXPECT_EQ(RowSlice(5, 9, 6), ">     ");
  EXPECT_EQ(CursorColumn(), 10);
}

// The line wraps on the screen at column 80; 126 characters end in column 55 of the next row.
TEST_F(LineInputTest, TakesAt126CharactersAndIgnoresFurtherOnes) {
  TypeUnfinished(std::string(130, 'x'));
  EXPECT_EQ(RowSlice(5, 10, 71), std::string(71, 'x'));
  EXPECT_EQ(RowSlice(6, 1, 56), std::string(55, 'x') + " ") << "the 127th is not echoed";
  EXPECT_EQ(CursorColumn(), 56);
  EXPECT_EQ(CursorRow(), 6);

  StartScriptedConsole();
  SetBreakCheck(false);
  EXPECT_EQ(EnterLine(std::string(127, 'x')), std::string(126, 'x'));
  EXPECT_EQ(EnterLine(std::string(126, 'x') + "<Bksp>yz"), std::string(125, 'x') + "y")
      << "an erase makes room for one more";
}

struct RecallCase {
  const char* name;
  std::string previous;  // the line entered before
  std::string keys;
  std::string result;
};

void PrintTo(const RecallCase& c, std::ostream* os) { *os << c.name; }

class LineRecall : public LineInputTest, public ::testing::WithParamInterface<RecallCase> {};

TEST_P(LineRecall, BringsBackThePreviousLine) {
  ASSERT_EQ(EnterLine(GetParam().previous), GetParam().previous);
  MoveCursor(10, 7);
  EXPECT_EQ(EnterLine(GetParam().keys), GetParam().result);
  EXPECT_EQ(RowSlice(7, 10, GetParam().result.size() + 1), GetParam().result + " ")
      << "recalled characters are echoed";
}

// Ctrl-D brings back the previous line's next character, Ctrl-F all the rest; the previous line
// is overwritten as far as the new one is typed.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, LineRecall, ::testing::Values(
    //         name                   previous   keys                        result
    RecallCase{"CtrlFAll",            "hello",   "^F",                       "hello"},
    RecallCase{"CtrlFAfterTyped",     "hello",   "J^F",                      "Jello"},
    RecallCase{"CtrlDOne",            "hello",   "^D",                       "h"},
    RecallCase{"CtrlDTwiceThenType",  "hello",   "^D^Dy",                    "hey"},
    RecallCase{"CtrlDAfterTyped",     "hello",   "ab^D",                     "abl"},
    RecallCase{"CtrlDThenCtrlF",      "hello",   "^DE^F",                    "hEllo"},
    RecallCase{"CtrlDPastTheEnd",     "hi",      "^D^D^D^D",                 "hi"},
    RecallCase{"CtrlFTwice",          "hi",      "^F^F",                     "hi"},
    RecallCase{"TypedPastTheEnd",     "hi",      "abc^D^F",                  "abc"},
    RecallCase{"EmptyPrevious",       "",        "^D^F",                     ""},
    RecallCase{"CtrlFThenErase",      "hello",   "^F<Bksp>^H",               "hel"},
    RecallCase{"CtrlFThenType",       "hi",      "^F!",                      "hi!"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(LineInputTest, RecallIsOfTheLineLastEntered) {
  EnterLine("hello");
  EXPECT_EQ(EnterLine("J^F"), "Jello");
  EXPECT_EQ(EnterLine("^F"), "Jello");
  EXPECT_EQ(EnterLine("hi"), "hi");
  EXPECT_EQ(EnterLine("^F"), "hi") << "the rest of the longer line before does not come back";
  EXPECT_EQ(EnterLine("<Esc>"), "");
  EXPECT_EQ(EnterLine("^F"), "");
}

TEST_F(LineInputTest, RecallKeepsTheLimit) {
  std::string long_line(126, 'p');
  EnterLine(long_line);
  EXPECT_EQ(EnterLine("ab^Fc"), "ab" + long_line.substr(2));
}

TEST_F(LineInputTest, BreakCheckOnEndsTheLine) {
  SetBreakCheck(true);
  Type("ab^Ccd\r");
  EXPECT_THROW(ReadLineInput(), ScriptEnded);
  EXPECT_EQ(RowSlice(5, 9, 2), ">a");
  EXPECT_EQ(RowSlice(5, 12, 3), "   ") << "nothing after the Ctrl-Break is echoed";
  EXPECT_TRUE(KeyWaiting()) << "ended at the Ctrl-Break, with keys still typed after it";
}

}  // namespace
