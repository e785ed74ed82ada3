// The continue prompt under virtual time: its shaded text, the spinner's frames and pauses, and
// what it leaves behind.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console/dos.h"
#include "console/scripted/scripted.h"
#include "screens/screens.h"
#include "tests/test_helpers.h"

namespace {

class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScriptedConsole();
    MoveCursor(1, 20);
  }
};

TEST_F(PromptTest, TextIsShadedFromWhiteToDarkGrey) {
  SetBackColor(1);
  ScriptKeys("x");
  ContinuePrompt();
  EXPECT_EQ(RowSlice(21, 1, 23), "Press Enter to Continue");
  const int colors[23] = {15, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 7, 15};
  for (int position = 1; position <= 23; ++position) {
    EXPECT_EQ(CellAttr(position, 21), 0x10 | colors[position - 1]) << "position " << position;
  }
  EXPECT_EQ(CellChar(25, 21), 179);
  EXPECT_EQ(CellAttr(25, 21), 0x1F) << "the spinner in white on the caller's background";
  EXPECT_EQ(TextAttr(), 0x1F) << "white left in force, background as found";
  EXPECT_EQ(CursorColumn(), 26);
  EXPECT_EQ(CursorRow(), 21);
}

// Each turn of the spinner writes one cell, and its frame looks at that cell alone, whatever
// else is on the screen (a form image copied in before the prompt, which made the prompt's first
// frame compare every cell).
std::vector<int> CellsExaminedByFrame;

TEST_F(PromptTest, EachTurnsFrameLooksAtTheSpinnersCellAlone) {
  SetScriptedRendering(true);
  MoveCursor(1, 1);
  WriteText("An application");
  std::memset(ScreenBuffer() + CellOffset(1, 5), 0xB1, kRowBytes);
  MoveCursor(1, 20);
  CellsExaminedByFrame.clear();
  SetScriptedFrameWatcher([] { CellsExaminedByFrame.push_back(ScriptedCellsExamined()); });
  ScriptKeys("x", 500);
  ContinuePrompt();
  ASSERT_GE(CellsExaminedByFrame.size(), 8u);
  EXPECT_GE(CellsExaminedByFrame[0], kScreenColumns * kScreenRows) << "the screen buffer taken";
  for (size_t i = 1; i < CellsExaminedByFrame.size(); ++i) {
    EXPECT_LE(CellsExaminedByFrame[i], 3) << "frame " << i;
  }
}

struct SpinCase {
  int key_after_ms;  // when the key arrives
  int pauses;        // turns run, each with its 50 ms pause
  unsigned char last_frame;
};

class PromptSpin : public PromptTest, public ::testing::WithParamInterface<SpinCase> {};

// The keyboard is tested once a turn; the turn that finds the key still draws its frame and
// pauses before the prompt returns.
TEST_P(PromptSpin, TurnsUntilAKeyIsFound) {
  ScriptKeys("k", GetParam().key_after_ms);
  ContinuePrompt();
  EXPECT_EQ(ScriptedPauses(), std::vector<int>(GetParam().pauses, 50));
  EXPECT_EQ(ScriptedNow(), 50 * GetParam().pauses) << "the prompt never waits on the keyboard";
  EXPECT_EQ(CellChar(25, 21), GetParam().last_frame);
  EXPECT_FALSE(KeyWaiting());
}

INSTANTIATE_TEST_SUITE_P(Frames, PromptSpin,
                         ::testing::Values(SpinCase{0, 1, 179},     // already waiting
                                           SpinCase{50, 2, '/'},    //
                                           SpinCase{120, 4, '\\'},  //
                                           SpinCase{150, 4, '\\'},  //
                                           SpinCase{151, 5, 179},   // the frames start again
                                           SpinCase{260, 7, 196}),  //
                         [](const ::testing::TestParamInfo<SpinCase>& info) {
                           return "KeyAfter" + std::to_string(info.param.key_after_ms) + "ms";
                         });

int Reads = 0;
ConsoleEdges ScriptedEdges;
int CountedRead(unsigned char* buffer, int capacity, int timeout_ms, void*) {
  ++Reads;
  return ScriptedEdges.read_input(buffer, capacity, timeout_ms, ScriptedEdges.user);
}

// Where the pause reads the keys (a terminal's, a caller's line), each frame waits once: the key
// is seen in that wait, and the KeyWaiting after it does not look again. The frames keep their
// beat of 50 ms.
TEST_F(PromptTest, WhereThePauseReadsTheKeysEachFrameWaitsOnce) {
  ScriptedEdges = CurrentEdges();
  ConsoleEdges edges = ScriptedEdges;
  edges.read_input = CountedRead;
  edges.pause = [](int ms, void*) { PauseTakingKeys(ms); };
  ReplaceEdges(edges);
  SetBreakCheck(false);  // as the program runs: output reads no keys
  Reads = 0;
  ScriptKeys("k", 260);
  ContinuePrompt();
  EXPECT_EQ(ScriptedNow(), 7 * 50);
  EXPECT_EQ(ScriptedFrames(), 7);
  EXPECT_EQ(CellChar(25, 21), 196);
  // The first turn looks before any pause; the key that comes within a pause ends one wait.
  EXPECT_EQ(Reads, 1 + 7 + 1) << "one wait a frame";
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(PromptTest, ExtendedKeyLeavesItsScanCodeWaiting) {
  ScriptKeys(kDownKey);
  ContinuePrompt();
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyByte(), 80);
}

TEST_F(PromptTest, KeepsWhatStandsBesideIt) {
  MoveCursor(1, 21);
  WriteText(std::string(80, 'Z'));
  MoveCursor(1, 20);
  HideCursor();
  ScriptKeys(" ");
  ContinuePrompt();
  EXPECT_EQ(CellChar(24, 21), 'Z');
  EXPECT_EQ(RowSlice(21, 26, 55), std::string(55, 'Z'));
  EXPECT_TRUE(CursorHidden()) << "a hidden cursor stays hidden";
}

// On the bottom row the line end scrolls the screen, and the prompt stands on row 25.
TEST_F(PromptTest, OnTheBottomRowTheScreenScrolls) {
  MoveCursor(1, 25);
  WriteText("bottom");
  ScriptKeys(" ");
  ContinuePrompt();
  EXPECT_EQ(RowSlice(24, 1, 6), "bottom");
  EXPECT_EQ(RowSlice(25, 1, 23), "Press Enter to Continue");
}

}  // namespace
