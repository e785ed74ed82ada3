// The credits screen: the image, the hidden cursor, and the prompt under it.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/dos.h"
#include "menu/menu.h"
#include "screens/screens.h"
#include "tests/test_helpers.h"

namespace {

class CreditsTest : public ::testing::Test {
 protected:
  // The leftover text goes on row 22, below the image, before both colours turn black, so the
  // blank 0x00 cells checked later on that row prove that ShowCredits clears what was there.
  void SetUp() override {
    StartScriptedConsole();
    MoveCursor(10, 22);
    WriteText("left over");
    SetTextColor(0);
    SetBackColor(0);
  }
};

TEST_F(CreditsTest, ShowsTheImageWithThePromptBelow) {
  ScriptKeys("x");
  ShowCredits();
  for (int row = 1; row <= 19; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // The image is laid out like the screen's cells: the character byte at this offset, its
      // attribute byte right after it.
      int i = CellOffset(column, row);
      ASSERT_EQ(CellChar(column, row), CreditsImage.bytes[i]) << column << "," << row;
      ASSERT_EQ(CellAttr(column, row), CreditsImage.bytes[i + 1]) << column << "," << row;
    }
  }
  EXPECT_EQ(RowSlice(21, 1, 23), "Press Enter to Continue");
  EXPECT_EQ(CellChar(25, 21), 179);
  // The shift drops the foreground, so 0 means a black background and no blinking.
  EXPECT_EQ(CellAttr(1, 21) >> 4, 0) << "the prompt stands on black";
  for (int row : {20, 22, 23, 24, 25}) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(CellChar(column, row), ' ') << column << "," << row;
      ASSERT_EQ(CellAttr(column, row), 0x00) << column << "," << row;
    }
  }
  EXPECT_EQ(ScriptedPauses().size(), 1u) << "a waiting key ends it after one frame";
}

// The cursor is hidden from the moment the credits are drawn; every frame shown says so.
TEST_F(CreditsTest, CursorStaysHidden) {
  // The key comes only after 300 ms, so several frames are drawn before it; the frame count below
  // keeps the search of the output from passing on too little.
  ScriptKeys("x", 300);
  SetScriptedRendering(true);
  ShowCredits();
  EXPECT_TRUE(CursorHidden());
  const std::string& out = ScriptedOutput();
  EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos) << "the cursor was never shown";
  EXPECT_GE(ScriptedFrames(), 6);
}

}  // namespace
