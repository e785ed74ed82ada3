// The two forms: the walk through their fields, the answers, the echo over the form image, and
// what a form keeps from the one before.
#include <gtest/gtest.h>

#include "application/application.h"
#include "screens/screens.h"
#include "tests/test_helpers.h"

namespace {

constexpr char kCtrlF = 6;

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScriptedConsole();
    for (std::string& a : Answers) a.clear();
    SetTextColor(0);  // the menu starts a form in black on black
  }
  // Fills a form, stopping at the continue prompt after the save (the script ends there).
  void Fill(ApplicationKind kind) {
    ASSERT_TRUE(RunUntilScriptEnds([&] { FillApplication(kind); }));
  }
  TempCurrentDir dir;
};

const std::string kPpeKeys =
    "Quill\r"
    "Sam Sample\r"
    "19\r"
    "Springfield\r"
    "OH\r"
    "5551234567\r"
    "5557653200\r"
    "none\r"
    "Wrote two door games\r"
    "\r"
    "\r"
    "none yet\r";

TEST_F(FormTest, PpeCoderFormWalksItsTwelveFields) {
  Answers[13] = "from a board form";
  ScriptKeys(kPpeKeys);
  Fill(kPpeCoder);
  const char* want[13] = {"Quill",
                          "Sam Sample",
                          "19",
                          "Springfield",
                          "OH",
                          "(555) 123-4567",
                          "(555) 765-3200",
                          "none",
                          "Wrote two door games",
                          "",
                          "",
                          "none yet",
                          "from a board form"};
  for (int i = 1; i <= 13; ++i) EXPECT_EQ(Answers[i], want[i - 1]) << "answer " << i;
  EXPECT_EQ(KindName, "PPE CODER");
  // The echo stands in the fields, light grey on black.
  EXPECT_EQ(RowSlice(11, 14, 5), "Quill");
  EXPECT_EQ(RowSlice(11, 57, 10), "Sam Sample");
  EXPECT_EQ(RowSlice(14, 15, 3), "555");
  EXPECT_EQ(RowSlice(15, 24, 4), "3200");
  EXPECT_EQ(RowSlice(20, 55, 8), "none yet");
  EXPECT_EQ(CellAttr(14, 11), 0x07);
  EXPECT_EQ(CellChar(1, 24), 'Y') << "the saved message";
}

TEST_F(FormTest, FieldPositionsOfBothForms) {
  const ScreenPos ppe[13] = {{14, 11}, {57, 11}, {14, 12}, {14, 13}, {56, 13}, {15, 14},
                             {15, 15}, {23, 16}, {55, 17}, {5, 18},  {5, 19},  {55, 20}};
  const ScreenPos board[13] = {{14, 11}, {57, 11}, {14, 12}, {14, 13}, {56, 13}, {15, 14}, {24, 15},
                               {34, 16}, {34, 17}, {50, 19}, {5, 20},  {5, 21},  {5, 22}};
  ScriptKeys(kPpeKeys);
  Fill(kPpeCoder);
  for (int i = 1; i <= 12; ++i) {
    EXPECT_EQ(FieldPos[i].column, ppe[i - 1].column) << "PPE field " << i;
    EXPECT_EQ(FieldPos[i].row, ppe[i - 1].row) << "PPE field " << i;
    // Every field begins just right of its bracket in the image.
    EXPECT_EQ(PpeFormImage.bytes[(ppe[i - 1].row - 1) * 160 + (ppe[i - 1].column - 2) * 2], '[')
        << "PPE field " << i;
  }
  StartScriptedConsole();
  ScriptKeys("a\rb\rc\rd\re\r5551234567\rf\rg\rh\ri\rj\rk\rl\r");
  Fill(kBoard);
  for (int i = 1; i <= 13; ++i) {
    EXPECT_EQ(FieldPos[i].column, board[i - 1].column) << "board field " << i;
    EXPECT_EQ(FieldPos[i].row, board[i - 1].row) << "board field " << i;
    EXPECT_EQ(BoardFormImage.bytes[(board[i - 1].row - 1) * 160 + (board[i - 1].column - 2) * 2],
              '[')
        << "board field " << i;
  }
  EXPECT_EQ(KindName, "BOARD");
  EXPECT_EQ(Answers[6], "(555) 123-4567");
  EXPECT_EQ(Answers[13], "l");
}

TEST_F(FormTest, FormImageAndTheBlankOfRow24) {
  MoveCursor(1, 23);
  WriteText("row 23 before");
  ScriptKeys("");
  ASSERT_TRUE(RunUntilScriptEnds([] { FillApplication(kBoard); }));
  for (int row = 1; row <= 22; ++row) {
    for (int column = 1; column <= 80; ++column) {
      int i = (row - 1) * 160 + (column - 1) * 2;
      ASSERT_EQ(CellChar(column, row), BoardFormImage.bytes[i]) << column << "," << row;
    }
  }
  EXPECT_EQ(RowSlice(23, 1, 13), "row 23 before") << "rows below the image keep what they held";
  EXPECT_EQ(CellAttr(1, 24), 0x00) << "the blank at row 24 in the menu's black on black";
  EXPECT_EQ(CursorColumn(), 14);
  EXPECT_EQ(CursorRow(), 11);
  EXPECT_EQ(TextAttr(), 0x07);
}

// A long line runs on over the bracket and the image, wrapping at column 80; the next field
// begins over that echo.
TEST_F(FormTest, LongAnswerRunsOverTheImage) {
  std::string keys = "a\rb\rc\rd\re\r5551234567\r5551234567\rf\r";
  std::string long_answer;
  for (int i = 0; i < 126; ++i) long_answer.push_back(static_cast<char>('A' + i % 26));
  keys += long_answer + "X\r";  // the 127th character is not taken
  keys += "ten\r";
  ScriptKeys(keys);
  ASSERT_TRUE(RunUntilScriptEnds([] { FillApplication(kPpeCoder); }));
  EXPECT_EQ(Answers[9], long_answer);
  EXPECT_EQ(RowSlice(17, 55, 26), long_answer.substr(0, 26));
  EXPECT_EQ(RowSlice(18, 1, 4), long_answer.substr(26, 4));
  EXPECT_EQ(RowSlice(18, 5, 3), "ten");
  EXPECT_EQ(RowSlice(18, 8, 73), long_answer.substr(33, 73));
  EXPECT_EQ(RowSlice(19, 1, 20), long_answer.substr(106, 20));
  EXPECT_EQ(Answers[10], "ten");
}

// The line buffer keeps the last line answer, across phone fields and across forms.
TEST_F(FormTest, RecallReachesAcrossFieldsAndForms) {
  ScriptKeys("a\rb\rc\rd\rOHIO\r5551234567\r5551234567\r");
  ScriptKeys(std::string(1, kCtrlF) + "\r");  // field 8 brings back field 5
  ScriptKeys("e\rf\rg\rlast\r");
  Fill(kPpeCoder);
  EXPECT_EQ(Answers[8], "OHIO");

  // The same console goes on: the script had run out at the continue prompt.
  ScriptKeys(std::string(1, kCtrlF) + "\r");  // field 1 of the next form brings back "last"
  ASSERT_TRUE(RunUntilScriptEnds([] { FillApplication(kBoard); }));
  EXPECT_EQ(Answers[1], "last");
}

// The longest line of the lowest field ends in row 23 and its Enter leaves the cursor in row 24:
// nothing scrolls.
TEST_F(FormTest, LowestFieldNeverScrolls) {
  ScriptKeys("a\rb\rc\rd\re\r5551234567\rf\rg\rh\ri\rj\rk\r" + std::string(126, 'W'));
  ASSERT_TRUE(RunUntilScriptEnds([] { FillApplication(kBoard); }));
  EXPECT_EQ(CursorColumn(), 51);
  EXPECT_EQ(CursorRow(), 23);
  std::string row1 = RowText(1);

  StartScriptedConsole();
  SetTextColor(0);
  ScriptKeys("a\rb\rc\rd\re\r5551234567\rf\rg\rh\ri\rj\rk\r" + std::string(126, 'W') + "\r");
  Fill(kBoard);
  EXPECT_EQ(Answers[13], std::string(126, 'W'));
  EXPECT_EQ(RowText(1), row1) << "the screen did not scroll";
  EXPECT_EQ(RowSlice(22, 5, 76), std::string(76, 'W'));
  EXPECT_EQ(RowSlice(23, 1, 50), std::string(50, 'W'));
}

}  // namespace
