// The display every realisation shares, on the scripted console: a window too small for the
// screen shows one line that fits it and holds the keys, a flood of keys held is capped, the right
// size draws the whole screen again; and a frame goes out after the bytes that must go first.
#include "console/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/console_state.h"
#include "console/scripted/scripted.h"
#include "tests/test_helpers.h"

namespace {

struct SizeCase {
  const char* name;
  int columns;
  int rows;
  bool too_small;
  std::string line;  // what a window too small shows
};

class WindowSizes : public ::testing::TestWithParam<SizeCase> {};

// Fills rows 1 to `rows` with a glyph, the rest of the screen showing nothing, the cursor hidden.
void FillTopRows(int rows) {
  for (int row = 1; row <= rows; ++row) PutRow(row, std::string(80, 'x'), 0x07);
  SetCursorShape(0x20 | 6, 7);
}

// On a screen of 19 rows that show something: a dimension of 0 is not known and taken as large
// enough; a window with fewer rows shows the screen while it has 19; the line, once the next frame
// goes out, names the screen's need and the window's size in the longest wording that fits the
// window's width, the shortest where none does. A narrower window holds the keys at once.
TEST_P(WindowSizes, TellTooSmallAndTheLineThatFits) {
  const SizeCase& c = GetParam();
  StartScriptedConsole();
  FillTopRows(19);
  Display display;
  StartDisplay(&display, RenderOptions{GlyphEncoding::kUtf8, ColorMode::kIndexed16, 0},
               TakeOver::kNone);
  display.take_over = "<TAKE>";
  ResizeDisplay(&display, c.columns, c.rows);
  EXPECT_EQ(display.frame, "") << "nothing before the next frame";
  EXPECT_EQ(display.options.terminal_rows, c.rows);
  if (c.columns != 0 && c.columns < 80) {
    EXPECT_TRUE(Console.keys_held) << "held at once";
  }
  RenderDisplay(&display);
  EXPECT_EQ(display.too_small, c.too_small);
  EXPECT_EQ(Console.keys_held, c.too_small);
  if (c.too_small) {
    // Light grey on black, the display erased in it (the whole of it where the terminal has bce).
    EXPECT_EQ(display.frame, "<TAKE>\x1b[0;37;40m\x1b[2J" + c.line);
    EXPECT_EQ(display.prelude, "");
    display.frame.clear();
    RenderDisplay(&display);
    EXPECT_EQ(display.frame, "") << "the line goes out once";
  } else {
    EXPECT_EQ(display.frame.rfind("<TAKE>", 0), 0u) << "the take-over goes out with the frame";
    EXPECT_NE(display.frame.find("xxxx"), std::string::npos);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, WindowSizes, ::testing::Values(
    SizeCase{"Exact",         80, 25, false, ""},
    SizeCase{"Larger",        132, 43, false, ""},
    SizeCase{"NotKnown",      0,  0,  false, ""},
    SizeCase{"RowsNotKnown",  100, 0, false, ""},
    SizeCase{"ColumnsNotKnown", 0, 30, false, ""},
    SizeCase{"OneRowShort",   80, 24, false, ""},
    SizeCase{"TwoRowsShort",  80, 23, false, ""},
    SizeCase{"ThreeRowsShort", 80, 22, false, ""},
    SizeCase{"JustEnough",    80, 19, false, ""},
    SizeCase{"OneRowTooFew",  80, 18, true,  "orvapp needs 80x19; this terminal is 80x18."},
    SizeCase{"WideButLow",    200, 10, true, "orvapp needs 80x19; this terminal is 200x10."},
    SizeCase{"OneRowShortNarrow", 79, 24, true, "orvapp needs 80x19; this terminal is 79x24."},
    SizeCase{"Narrow",        60, 20, true,  "orvapp needs 80x19; this terminal is 60x20."},
    SizeCase{"RowsNotKnownNarrow", 79, 0, true, "orvapp needs 80x19; this terminal is 79x25."},
    SizeCase{"Thin",          30, 25, true,  "needs 80x19, has 30x25"},
    SizeCase{"Thinner",       20, 25, true,  "80x19 > 20x25"},
    SizeCase{"NothingFits",   5,  5,  true,  "80x19 > 5x5"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// At the end on a window too small, the program's last words (the cursor's row, where a limit's
// notice stands) go in place of the too-small line, cut to the window's width.
TEST(DisplayFrames, TheEndWhileTooSmallShowsTheLastWordsInPlaceOfTheLine) {
  const struct {
    int columns;
    std::string shown;
  } cases[] = {
      {60, "No key for 5 seconds: orvapp ends."},
      {20, "No key for 5 seconds"},
  };
  for (const auto& c : cases) {
    StartScriptedConsole();
    Display display;
    StartDisplay(&display, RenderOptions{GlyphEncoding::kUtf8, ColorMode::kIndexed16, 0},
                 TakeOver::kNone);
    display.take_over = "<TAKE>";
    ResizeDisplay(&display, c.columns, 20);
    RenderDisplay(&display);
    display.frame.clear();
    PutRow(kScreenRows, "No key for 5 seconds: orvapp ends.", 0x07);
    RenderEndWhileTooSmall(&display);
    // The take-over, light grey on black, the erase, then the last words.
    EXPECT_EQ(display.frame, "<TAKE>\x1b[0;37;40m\x1b[2J" + c.shown);
    display.frame.clear();
    RenderDisplay(&display);
    EXPECT_EQ(display.frame, "") << "the too-small line does not come back over them";
  }
}

TEST(DisplayFrames, GoOutAfterThePreludeInOneFrameWithTheBellsSinceTheLast) {
  StartScriptedConsole();
  Display display;
  StartDisplay(&display, RenderOptions{GlyphEncoding::kUtf8, ColorMode::kIndexed16, 25},
               TakeOver::kNone);
  display.prelude = "<TAKE>";
  WriteText("\a\a");
  RenderDisplay(&display);
  ASSERT_EQ(display.frame.rfind("<TAKE>\a\a", 0), 0u) << display.frame;
  display.frame.clear();
  WriteText("\a");
  RenderDisplay(&display);
  EXPECT_EQ(display.frame, "\a") << "nothing changed but one bell";
}

// The scripted console's window: while it is too small, one line says so and no key is read;
// the right size draws the whole screen again and the keys typed meanwhile come in order.
TEST(ScriptedWindow, TooSmallShowsTheLineAndHoldsKeysUntilTheRightSize) {
  StartScriptedConsole();
  SetScriptedRendering(true);
  WriteText("Menu");
  ScriptWindowSize(60, 20);
  ScriptKeys("ab", 150);
  ScriptWindowSize(80, 25, 150);
  EXPECT_EQ(ReadKeyByte(), 'a');
  EXPECT_EQ(ScriptedNow(), 300) << "held until the window was large enough";
  EXPECT_EQ(ReadKeyByte(), 'b');
  DelayMs(0);  // a frame
  const std::string& out = ScriptedOutput();
  size_t line = out.find("orvapp needs 80x1; this terminal is 60x20.");
  ASSERT_NE(line, std::string::npos) << out;
  EXPECT_NE(out.find("Menu", line), std::string::npos) << "the whole screen drawn again";
}

// A caller may type into a window too small at any pace: the keys held stop at a cap, what
// comes beyond is lost, and keys typed once the window is right come as always.
TEST(ScriptedWindow, KeysHeldWhileTooSmallStopAtTheCap) {
  constexpr int kFlood = 20000;
  constexpr int kCap = 4096;      // key bytes held at the most, give or take one read
  constexpr int kOneRead = 1024;  // what one read of the console takes
  StartScriptedConsole();
  ScriptWindowSize(60, 20);
  ScriptKeys(std::string(kFlood, 'a'));
  ScriptWindowSize(80, 25, 10);
  ScriptKeys("b", 10);
  int held = 0;
  unsigned char key;
  while ((key = ReadKeyByte()) == 'a') ++held;
  EXPECT_EQ(key, 'b');
  EXPECT_GE(held, kCap);
  EXPECT_LE(held, kCap + kOneRead);
}

// ---- A window with fewer rows than the screen ----

// Fills row `row` with a character in `attr`, straight into the cells.
void FillRow(int row, char c, unsigned char attr) {
  for (int column = 1; column <= kScreenColumns; ++column) {
    Console.cells[CellOffset(column, row)] = static_cast<unsigned char>(c);
    Console.cells[CellOffset(column, row) + 1] = attr;
  }
}

struct ShortCase {
  const char* name;
  int window_rows;
  std::vector<int> rows_shown;  // rows holding a glyph
  std::vector<int> blue_rows;   // rows of blanks on blue
  int cursor_row;               // the visible cursor's row, or 0: hidden
  std::vector<int> left_out;    // empty: none, the display too small
  std::string line;             // what the display too small shows
};

class ShortWindow : public ::testing::TestWithParam<ShortCase> {};

// On a window of fewer than 25 rows the rows left out are row 23 while nothing of it shows, then
// the lowest rows that show nothing; a row of blanks on another background than black shows, and
// so does the visible cursor's. With too few such rows the display is too small, and its line
// names the rows the screen needs.
TEST_P(ShortWindow, LeavesOutTheRowsThatShowNothing) {
  const ShortCase& c = GetParam();
  StartScriptedConsole();
  for (int row : c.rows_shown) FillRow(row, 'x', 0x07);
  for (int row : c.blue_rows) FillRow(row, ' ', 0x17);
  SetCursorShape(c.cursor_row > 0 ? 6 : 0x20 | 6, 7);
  MoveCursor(1, c.cursor_row > 0 ? c.cursor_row : 1);
  Display display;
  StartDisplay(&display, RenderOptions{GlyphEncoding::kUtf8, ColorMode::kIndexed16, 0},
               TakeOver::kNone);
  ResizeDisplay(&display, 80, c.window_rows);
  ASSERT_FALSE(display.too_small);
  RenderDisplay(&display);
  EXPECT_EQ(display.too_small, c.left_out.empty());
  EXPECT_EQ(Console.keys_held, c.left_out.empty());
  if (!c.left_out.empty()) {
    std::vector<int> left_out(display.left_out, display.left_out + display.left_out_count);
    EXPECT_EQ(left_out, c.left_out);
    std::string beyond = "\x1b[" + std::to_string(c.window_rows + 1);
    EXPECT_EQ(display.frame.find(beyond), std::string::npos) << "nothing sent below the window";
  } else {
    EXPECT_NE(display.frame.find(c.line), std::string::npos) << display.frame;
  }
}

std::vector<int> AllRowsBut(std::vector<int> but) {
  std::vector<int> rows;
  for (int row = 1; row <= 25; ++row) {
    if (std::find(but.begin(), but.end(), row) == but.end()) rows.push_back(row);
  }
  return rows;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ShortWindow, ::testing::Values(
    ShortCase{"Row23Blank",          24, {1, 22, 24, 25},   {},   0,  {23}, ""},
    ShortCase{"Row23ShowingThen25",  24, {1, 22, 23},       {},   0,  {25}, ""},
    ShortCase{"Row23And25Showing",   24, {1, 23, 25},       {},   0,  {24}, ""},
    ShortCase{"OnlyRow9Blank",       24, AllRowsBut({9}),   {},   0,  {9},  ""},
    ShortCase{"Row23OnBlue",         24, {24, 25},          {23}, 0,  {22}, ""},
    ShortCase{"CursorOnRow23",       24, {1},               {},   23, {25}, ""},
    ShortCase{"CursorHiddenOnRow23", 24, {1},               {},   0,  {23}, ""},
    ShortCase{"NoRowBlank",          24, AllRowsBut({}),    {},   0,  {},
              "orvapp needs 80x25; this terminal is 80x24."},
    ShortCase{"TheOneBlankOnBlue",   24, AllRowsBut({23}),  {23}, 0,  {},
              "orvapp needs 80x25; this terminal is 80x24."},
    ShortCase{"TwoShortRow23First",  23, {1, 22, 24, 25},   {},   0,  {21, 23}, ""},
    ShortCase{"TwoShortLowestTwo",   23, {1, 22, 23},       {},   0,  {24, 25}, ""},
    ShortCase{"ThreeShort",          22, {1, 19, 24},       {},   0,  {22, 23, 25}, ""},
    ShortCase{"ThreeShortCursor25",  22, {1, 19},           {},   25, {22, 23, 24}, ""},
    ShortCase{"ThreeShortTwoBlank",  22, AllRowsBut({9, 23}), {}, 0,  {},
              "orvapp needs 80x23; this terminal is 80x22."},
    ShortCase{"MenuLikeAt19",        19, AllRowsBut({20, 21, 22, 23, 24, 25}), {}, 0,
              {20, 21, 22, 23, 24, 25}, ""},
    ShortCase{"MenuLikeAt18",        18, AllRowsBut({20, 21, 22, 23, 24, 25}), {}, 0, {},
              "orvapp needs 80x19; this terminal is 80x18."}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The rows below the one left out are drawn one higher, the cursor with them; when the row left
// out changes, the rows it moves are drawn again.
TEST(ShortWindowFrames, RowsBelowTheOneLeftOutMoveUpWithTheCursor) {
  StartScriptedConsole();
  MoveCursor(1, 25);
  WriteText("end");
  Display display;
  StartDisplay(&display, RenderOptions{GlyphEncoding::kUtf8, ColorMode::kIndexed16, 0},
               TakeOver::kNone);
  ResizeDisplay(&display, 80, 24);
  RenderDisplay(&display);
  // Every cell of 24 rows sent, row after row: "end" on the 24th, and the cursor after it.
  const std::string& f = display.frame;
  EXPECT_EQ(std::count(f.begin(), f.end(), '\n'), 23) << Printable(f);
  size_t end = f.find("\rend");
  ASSERT_NE(end, std::string::npos) << Printable(f);
  EXPECT_EQ(f.find('\n', end), std::string::npos);
  EXPECT_EQ(f.substr(f.size() - 10), "\x1b[4G\x1b[?25h") << "the cursor after it, on that row";
  display.frame.clear();
  MoveCursor(1, 23);
  WriteText("row 23");
  MoveCursor(4, 25);
  RenderDisplay(&display);
  ASSERT_EQ(display.left_out_count, 1);
  EXPECT_EQ(display.left_out[0], 24);
  // Row 23 shows its text now, row 24 (the screen's 25th) still "end".
  EXPECT_NE(display.frame.find("row 23"), std::string::npos) << display.frame;
  EXPECT_EQ(display.frame.find("end"), std::string::npos) << "row 24 showed it already";
}

// Three rows short: the screen's last row is drawn as the window's 22nd, the cursor on it.
TEST(ShortWindowFrames, RowsBelowSeveralLeftOutMoveUpTogether) {
  StartScriptedConsole();
  WriteText("top");
  MoveCursor(1, 25);
  WriteText("end");
  Display display;
  StartDisplay(&display, RenderOptions{GlyphEncoding::kUtf8, ColorMode::kIndexed16, 0},
               TakeOver::kNone);
  ResizeDisplay(&display, 80, 22);
  RenderDisplay(&display);
  std::vector<int> left_out(display.left_out, display.left_out + display.left_out_count);
  EXPECT_EQ(left_out, (std::vector<int>{22, 23, 24}));
  const std::string& f = display.frame;
  EXPECT_EQ(std::count(f.begin(), f.end(), '\n'), 21) << Printable(f);
  size_t end = f.find("\rend");
  ASSERT_NE(end, std::string::npos) << Printable(f);
  EXPECT_EQ(f.find('\n', end), std::string::npos) << "the last row drawn";
  EXPECT_EQ(f.substr(f.size() - 10), "\x1b[4G\x1b[?25h") << "the cursor after it, on that row";
}

// The take-over erases once: without bce the erase goes right after it, in the default colours
// it set; with bce the first frame clears the display in its own background instead.
TEST(TakeOver, ErasesTheDisplayOnceWithTheFirstFrame) {
  for (bool bce : {false, true}) {
    StartScriptedConsole();
    SetBackColor(1);
    ClearScreen();
    WriteText("blue");
    RenderOptions options{GlyphEncoding::kUtf8, ColorMode::kIndexed16, 25};
    options.bce = bce;
    Display display;
    StartDisplay(&display, options, TakeOver::kWithAutowrap);
    ResizeDisplay(&display, 100, 40);
    RenderDisplay(&display);
    const std::string& f = display.frame;
    size_t erase = f.find("\x1b[2J");
    ASSERT_NE(erase, std::string::npos) << bce;
    EXPECT_EQ(f.find("\x1b[2J", erase + 1), std::string::npos) << "erased twice, bce " << bce;
    if (bce) {
      // The colours set from scratch before the erase, a cursor position before the first cell:
      // the take-over's reset and home are not needed.
      EXPECT_EQ(f.rfind("\x1b[?7l\x1b[0;37;44m\x1b[2J\x1b[H", 0), 0u) << Printable(f);
    } else {
      EXPECT_EQ(f.rfind("\x1b[0m\x1b[?7l\x1b[2J", 0), 0u) << "in the default colours";
    }
    EXPECT_EQ(f.find("\x1b[H", f.find("\x1b[H") + 1), std::string::npos) << "homed twice";
  }
}

// The first frame after a take-over loses the take-over's reset right before a full SGR and its
// home right before a cursor position; the too-small line, written where the home put the
// cursor, keeps both.
TEST(TakeOver, TheFirstFrameLosesTheBytesItDoesNotNeed) {
  const struct {
    const char* name;
    bool bce;
    bool cursor_shown;
    const char* starts;
  } cases[] = {
      {"Bce", true, false, "\x1b[?7l\x1b[?25l\x1b[0;37;40m\x1b[2J\x1b[H"},
      {"NoBce", false, false, "\x1b[0m\x1b[?7l\x1b[2J\x1b[?25l\x1b[H"},
      {"NoBceCursorShown", false, true, "\x1b[0m\x1b[?7l\x1b[2J\x1b[H"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartScriptedConsole();
    WriteText("text");
    SetCursorShape(c.cursor_shown ? 6 : 0x20 | 6, 7);
    RenderOptions options{GlyphEncoding::kUtf8, ColorMode::kIndexed16, 25};
    options.bce = c.bce;
    Display display;
    StartDisplay(&display, options, TakeOver::kWithAutowrap);
    ResizeDisplay(&display, 80, 25);
    RenderDisplay(&display);
    EXPECT_EQ(display.frame.rfind(c.starts, 0), 0u) << Printable(display.frame);
  }
  StartScriptedConsole();
  Display display;
  StartDisplay(&display, RenderOptions{GlyphEncoding::kUtf8, ColorMode::kIndexed16, 25},
               TakeOver::kWithAutowrap);
  ResizeDisplay(&display, 60, 25);
  RenderDisplay(&display);
  EXPECT_EQ(display.frame.rfind("\x1b[0m\x1b[?7l\x1b[H\x1b[0;37;40m\x1b[2Jorvapp needs", 0), 0u)
      << Printable(display.frame);
}

}  // namespace

// ---- The cells written since the last frame ----

struct WriteCase {
  const char* name;
  void (*write)();
};

// What the program writes between two frames, each through another of the console's ways.
const WriteCase Writes[] = {
    {"a character",
     [] {
       MoveCursor(10, 5);
       WriteText("a");
     }},
    {"a character again as it was",
     [] {
       MoveCursor(10, 5);
       WriteText("a");
     }},
    {"a line that wraps",
     [] {
       MoveCursor(70, 6);
       WriteText(std::string(30, 'w'));
     }},
    {"a backspace, a return and a bell", [] { WriteText("\b\bz\rB\a"); }},
    {"nothing but the cursor", [] { MoveCursor(3, 3); }},
    {"a scroll",
     [] {
       MoveCursor(1, kScreenRows);
       SetTextColor(kYellow);
       WriteText("end\r\n");
     }},
    {"a row put", [] { PutRow(kScreenRows, "notice", 0x1F); }},
    {"an image into the buffer",
     [] {
       const unsigned char row[] = {'i', 0x1E, 'm', 0x1E, 'g', 0x2F};
       std::memcpy(ScreenBuffer() + CellOffset(40, 2), row, sizeof row);
     }},
    {"a clear",
     [] {
       SetTextColor(kWhite);
       ClearScreen();
     }},
    {"the spinner's cell",
     [] {
       MoveCursor(25, kScreenRows);
       WriteText("/");
     }},
};

// Each frame looks only at the cells written since the last one, and sends what a frame that
// compares every cell sends, on a window of 25 rows and on ones of 24 to 22, where the rows below
// those left out are drawn as many higher.
TEST(WrittenCells, AFrameLooksAtThemAloneAndSendsWhatComparingEveryCellSends) {
  for (int rows : {kScreenRows, kScreenRows - 1, kScreenRows - 2, kScreenRows - 3}) {
    SCOPED_TRACE(::testing::Message() << rows << " rows");
    StartScriptedConsole();
    SetCursorShape(0x20 | 6, 7);  // hidden, as at the prompt
    RenderOptions options{GlyphEncoding::kUtf8, ColorMode::kIndexed16, 0};
    options.bce = true;
    Display given, every;  // `every` is told that every cell may have changed
    for (Display* display : {&given, &every}) {
      StartDisplay(display, options, TakeOver::kNone);
      ResizeDisplay(display, kScreenColumns, rows);
    }
    RenderDisplay(&given);
    RenderDisplay(&every);
    ASSERT_EQ(given.frame, every.frame);
    for (const WriteCase& c : Writes) {
      SCOPED_TRACE(c.name);
      given.frame.clear();
      every.frame.clear();
      std::vector<int> left_out_before(given.left_out, given.left_out + given.left_out_count);
      c.write();
      RenderDisplay(&given);
      MarkAllChanged(&every.changes);
      RenderDisplay(&every);
      ASSERT_FALSE(given.too_small);
      EXPECT_EQ(Printable(given.frame), Printable(every.frame));
      std::vector<int> left_out(given.left_out, given.left_out + given.left_out_count);
      EXPECT_EQ(left_out, std::vector<int>(every.left_out, every.left_out + every.left_out_count));
      ASSERT_EQ(given.left_out_count, kScreenRows - rows);
      for (int row = 1, shown = 0; row <= kScreenRows; ++row) {
        if (std::find(left_out.begin(), left_out.end(), row) != left_out.end()) continue;
        ++shown;
        if (rows == kScreenRows) continue;
        EXPECT_EQ(0, std::memcmp(given.shown_rows + CellOffset(1, shown),
                                 Console.cells + CellOffset(1, row), kRowBytes))
            << "row " << shown << " shown, the screen's row " << row;
      }
      EXPECT_GE(every.render.examined, kScreenColumns * (rows - 1));
      // Other rows left out than at the last frame make other rows shown: all are looked at.
      if (left_out != left_out_before) continue;
      if (c.name == std::string("the spinner's cell") ||
          c.name == std::string("a character again as it was")) {
        EXPECT_LE(given.render.examined, 3);
      } else if (c.name == std::string("nothing but the cursor")) {
        EXPECT_EQ(given.render.examined, 0);
      }
    }
  }
}

struct OutputKind {
  const char* name;
  RenderOptions options;
};

RenderOptions DoorOptions() {
  RenderOptions o{GlyphEncoding::kCp437, ColorMode::kAnsiBbs, 0};
  o.ansi_bbs_motions = o.may_wrap = o.clear_new_screens = o.bce = true;
  return o;
}

RenderOptions WideOptions() {
  RenderOptions o{GlyphEncoding::kUtf8, ColorMode::kTrueColor, 0};
  o.ambiguous_wide = true;
  return o;
}

RenderOptions BceOptions() {
  RenderOptions o{GlyphEncoding::kUtf8, ColorMode::kIndexed16, 0};
  o.bce = true;
  return o;
}

const OutputKind OutputKinds[] = {
    {"Indexed16", RenderOptions{GlyphEncoding::kUtf8, ColorMode::kIndexed16, 0}},
    {"Bce", BceOptions()},
    {"Door", DoorOptions()},
    {"WideTrueColor", WideOptions()},
    {"Ascii8Bold", RenderOptions{GlyphEncoding::kAscii, ColorMode::kIndexed8Bold, 0}},
};

class WrittenCellsIn : public ::testing::TestWithParam<OutputKind> {};

// Random writes through every one of the console's ways, frame after frame: each frame sends
// what a frame that compares every cell sends, on 25 rows and on 24.
TEST_P(WrittenCellsIn, RandomWritesSendWhatComparingEveryCellSends) {
  for (int rows : {kScreenRows, kScreenRows - 1}) {
    SCOPED_TRACE(::testing::Message() << rows << " rows");
    StartScriptedConsole();
    std::mt19937 random(20270103 + rows);
    Display given, every;
    for (Display* display : {&given, &every}) {
      StartDisplay(display, GetParam().options, TakeOver::kNone);
      ResizeDisplay(display, kScreenColumns, rows);
    }
    std::uniform_int_distribution<int> way(0, 9), column(1, kScreenColumns), row(1, kScreenRows);
    std::uniform_int_distribution<int> byte(0, 255), length(1, 40), color(0, 15);
    int compared = 0, too_small = 0;
    for (int frame = 0; frame < 300; ++frame) {
      SCOPED_TRACE(::testing::Message() << "frame " << frame);
      for (int n = way(random) % 4; n >= 0; --n) {
        switch (way(random)) {
          case 0:
          case 1:
          case 2: {  // text, control bytes among it, which may wrap and scroll
            std::string text;
            for (int k = length(random); k > 0; --k) {
              int b = byte(random);
              text += static_cast<char>(b % 7 == 0 ? "\r\n\b\a"[b % 4] : b);
            }
            MoveCursor(column(random), row(random));
            WriteText(text);
            break;
          }
          case 3:
            SetTextColor(color(random));
            SetBackColor(color(random) % 3 == 0 ? color(random) : 0);
            break;
          case 4:
            PutRow(row(random), "a row put", static_cast<unsigned char>(byte(random) & 0x7F));
            break;
          case 5: {  // a picture copied in
            unsigned char* cells = ScreenBuffer() + CellOffset(column(random), row(random));
            size_t room = ScreenBuffer() + kScreenBytes - cells;
            for (size_t k = 0; k < std::min<size_t>(room, 2 * length(random)); ++k) {
              cells[k] = static_cast<unsigned char>(byte(random));
            }
            break;
          }
          case 6:
            if (byte(random) < 16) ClearScreen();
            break;
          case 7:
            SetCursorShape(byte(random) < 128 ? 6 : 0x20 | 6, 7);
            MoveCursor(column(random), row(random));
            break;
          case 8:  // a row blanked on black, which a window one row short may leave out
            PutRow(row(random), "", 0);
            break;
          default:  // nothing written
            break;
        }
      }
      given.frame.clear();
      every.frame.clear();
      RenderDisplay(&given);
      MarkAllChanged(&every.changes);
      RenderDisplay(&every);
      ASSERT_EQ(given.too_small, every.too_small);
      if (given.too_small) {  // every row shows something: the window is made again
        ++too_small;
        for (Display* display : {&given, &every}) ResizeDisplay(display, kScreenColumns, rows);
        continue;
      }
      ++compared;
      ASSERT_EQ(Printable(given.frame), Printable(every.frame));
    }
    EXPECT_GT(compared, 200) << too_small << " times too small";
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, WrittenCellsIn, ::testing::ValuesIn(OutputKinds),
                         [](const auto& info) { return std::string(info.param.name); });
