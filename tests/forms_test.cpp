// The two forms: the walk through their fields, the answers, the echo over the form image, and
// what a form keeps from the one before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/application.h"
#include "screens/screens.h"
#include "tests/fixtures.h"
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
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(Answers[i], fixtures::PpeAnswers[i - 1]) << i;
  EXPECT_EQ(Answers[13], "from a board form") << "left alone";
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

// The glyph of the image's cell.
unsigned char ImageChar(const ScreenImage& image, int column, int row) {
  return image.bytes[CellOffset(column, row)];
}

struct FormCase {
  const char* name;
  ApplicationKind kind;
  const ScreenImage* image;
  int fields;
};
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class FieldPlaces : public FormTest, public ::testing::WithParamInterface<FormCase> {};

// Every "[" of the form image opens one field, in reading order: the field's first key lands
// in the cell right of it, and a field whose bracket opens the phone template ("]" three cells
// on, "-" eight) reads a phone number, every other one a line.
TEST_P(FieldPlaces, FirstKeyOfEachFieldLandsRightOfItsBracket) {
  const ScreenImage& image = *GetParam().image;
  std::vector<ScreenPos> starts;
  for (int row = 1; row <= image.rows; ++row) {
    for (int column = 1; column < kScreenColumns; ++column) {
      if (ImageChar(image, column, row) == '[') starts.push_back({column + 1, row});
    }
  }
  ASSERT_EQ(static_cast<int>(starts.size()), GetParam().fields);
  std::vector<std::string> want;
  std::vector<unsigned char> first_keys;
  std::string keys;
  for (size_t i = 0; i < starts.size(); ++i) {
    int column = starts[i].column, row = starts[i].row;
    bool phone =
        ImageChar(image, column + 3, row) == ']' && ImageChar(image, column + 8, row) == '-';
    std::string first(1, phone ? '9' : static_cast<char>('A' + i));
    keys += phone ? "9876543210\r" : first + "\r";
    want.push_back(phone ? "(987) 654-3210" : first);
    first_keys.push_back(static_cast<unsigned char>(first[0]));
  }
  ScriptKeys(keys);
  Fill(GetParam().kind);
  for (size_t i = 0; i < starts.size(); ++i) {
    const ScreenPos& start = starts[i];
    SCOPED_TRACE("field " + std::to_string(i + 1));
    EXPECT_EQ(CellChar(start.column - 1, start.row), '[');
    EXPECT_EQ(CellChar(start.column, start.row), first_keys[i]);
    EXPECT_EQ(FieldPos[i + 1].column, start.column);
    EXPECT_EQ(FieldPos[i + 1].row, start.row);
    EXPECT_EQ(Answers[i + 1], want[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, FieldPlaces,
                         ::testing::Values(FormCase{"PpeCoder", kPpeCoder, &PpeFormImage, 12},
                                           FormCase{"Board", kBoard, &BoardFormImage, 13}),
                         [](const auto& info) { return std::string(info.param.name); });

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
