// The display every realisation shares, on the scripted console: a window too small for the
// screen shows one line that fits it and holds the keys, a flood of keys held is capped, the right
// size draws the whole screen again; and a frame goes out after the bytes that must go first.
#include "console/display.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console_state.h"
#include "console/scripted/scripted.h"

namespace {

struct SizeCase {
  const char* name;
  int columns;
  int rows;
  bool too_small;
  std::string line;  // what a window too small shows
};

class WindowSizes : public ::testing::TestWithParam<SizeCase> {};

// A dimension of 0 is not known and taken as large enough; the line is the longest wording that
// fits the window's width, the shortest where none does.
TEST_P(WindowSizes, TellTooSmallAndTheLineThatFits) {
  const SizeCase& c = GetParam();
  StartScriptedConsole();
  Display display;
  StartDisplay(&display, RenderOptions{GlyphEncoding::kUtf8, ColorMode::kIndexed16, 0},
               TakeOver::kNone);
  display.take_over = "<TAKE>";
  ResizeDisplay(&display, c.columns, c.rows);
  EXPECT_EQ(display.too_small, c.too_small);
  EXPECT_EQ(Console.keys_held, c.too_small);
  EXPECT_EQ(display.options.terminal_rows, c.rows);
  if (c.too_small) {
    EXPECT_EQ(display.frame, "<TAKE>" + c.line);
    EXPECT_EQ(display.prelude, "");
  } else {
    EXPECT_EQ(display.frame, "");
    EXPECT_EQ(display.prelude, "<TAKE>") << "the take-over goes out with the next frame";
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, WindowSizes, ::testing::Values(
    SizeCase{"Exact",         80, 25, false, ""},
    SizeCase{"Larger",        132, 43, false, ""},
    SizeCase{"NotKnown",      0,  0,  false, ""},
    SizeCase{"RowsNotKnown",  100, 0, false, ""},
    SizeCase{"ColumnsNotKnown", 0, 30, false, ""},
    SizeCase{"OneRowShort",   80, 24, true,  "orvapp needs 80x25; this terminal is 80x24."},
    SizeCase{"Narrow",        60, 20, true,  "orvapp needs 80x25; this terminal is 60x20."},
    SizeCase{"RowsNotKnownNarrow", 79, 0, true, "orvapp needs 80x25; this terminal is 79x25."},
    SizeCase{"Thin",          30, 25, true,  "needs 80x25, has 30x25"},
    SizeCase{"Thinner",       20, 25, true,  "80x25 > 20x25"},
    SizeCase{"NothingFits",   5,  5,  true,  "80x25 > 5x5"}),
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
    display.frame.clear();
    PutRow(kScreenRows, "No key for 5 seconds: orvapp ends.", 0x07);
    RenderEndWhileTooSmall(&display);
    EXPECT_EQ(display.frame, "<TAKE>" + c.shown);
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
  size_t line = out.find("orvapp needs 80x25; this terminal is 60x20.");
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

}  // namespace
