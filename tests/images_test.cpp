// The four stored screen images held against what they must show (sizes, texts, colours, the
// logos' areas and glyphs), ShowScreen on the scripted console, and the cursor's visibility.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/dos.h"
#include "console/scripted/scripted.h"
#include "screens/screens.h"

namespace {

// Reading an image cell by cell, columns and rows from 1.
unsigned char CharAt(const ScreenImage& image, int column, int row) {
  return image.bytes[CellOffset(column, row)];
}
unsigned char AttrAt(const ScreenImage& image, int column, int row) {
  return image.bytes[CellOffset(column, row) + 1];
}
std::string ImageText(const ScreenImage& image, int row) {
  std::string s;
  for (int column = 1; column <= 80; ++column)
    s.push_back(static_cast<char>(CharAt(image, column, row)));
  return s;
}
std::string TrimmedText(const ScreenImage& image, int row) {
  std::string s = ImageText(image, row);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

constexpr unsigned char kWhite = 0x0F;       // white on black
constexpr unsigned char kLightGreen = 0x0A;  // light green on black
constexpr unsigned char kGreen = 0x02;       // green on black
constexpr unsigned char kDarkGrey = 0x08;    // dark grey on black

struct NamedImage {
  const char* name;
  const ScreenImage* image;
  int rows;
};

const NamedImage AllImages[] = {
    {"CreditsImage", &CreditsImage, 19},      // 3040 bytes
    {"MenuImage", &MenuImage, 19},            // 3040 bytes
    {"PpeFormImage", &PpeFormImage, 20},      // 3200 bytes
    {"BoardFormImage", &BoardFormImage, 22},  // 3520 bytes
};

// Every cell of every row is read, kRowBytes a row (the sanitizer build would catch an image
// shorter than its rows). No cell blinks, and none holds a control byte's glyph, the sign of a
// glyph lost in building.
TEST(ImageTest, SizesAndNoBlinkingOrControlBytes) {
  for (const NamedImage& n : AllImages) {
    EXPECT_EQ(n.image->rows, n.rows) << n.name;
    for (int row = 1; row <= n.rows; ++row) {
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(AttrAt(*n.image, column, row) & 0x80, 0)
            << n.name << " blinks at " << column << "," << row;
        ASSERT_GE(CharAt(*n.image, column, row), 0x20) << n.name << " at " << column << "," << row;
      }
    }
  }
}

// ---- CreditsImage ----

TEST(ImageTest, CreditsEdgeRowsAreUniform) {
  const struct {
    int row;
    unsigned char glyph;
    unsigned char attr;
  } cases[] = {
      {1, 220, 0x0F},   // lower half blocks, white on black
      {2, ' ', 0x7F},   // blank, white on light grey
      {18, 223, 0x08},  // upper half blocks, dark grey on black
      {19, ' ', 0x00},  // blank, black on black
  };
  for (const auto& c : cases) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(CharAt(CreditsImage, column, c.row), c.glyph) << column << "," << c.row;
      ASSERT_EQ(AttrAt(CreditsImage, column, c.row), c.attr) << column << "," << c.row;
    }
  }
}

TEST(ImageTest, CreditsTitleLine) {
  for (int column = 1; column <= 10; ++column) {
    EXPECT_EQ(CharAt(CreditsImage, column, 3), ' ') << column;
    EXPECT_EQ(AttrAt(CreditsImage, column, 3), 0x7F) << column;
  }
  for (int column = 11; column <= 80; ++column)
    EXPECT_EQ(AttrAt(CreditsImage, column, 3), 0x70) << column;
  const std::string name = "ORVANTE Application Generator";
  std::string title = TrimmedText(CreditsImage, 3).substr(10);
  EXPECT_EQ(title.substr(0, name.size()), name);
  EXPECT_GT(title.size(), name.size() + 3) << "the title credits an author after the name";
}

TEST(ImageTest, CreditsPanelTexts) {
  const struct {
    int row;
    int column;
    const char* text;
  } texts[] = {
      {6, 4, "PPE CODER - Apply to ORVANTE as a PPE Coder."},
      {8, 4, "BOARD     - Apply to ORVANTE to become a Dist Site or Affiliate BBS."},
      {10, 4, "CREDITS   - To view this wonderful ansi explaination ;)"},
      {12, 4, "QUIT      - Quit back to your OS."},
      {16, 22, "ORVANTE  -  BACK WITH A VENGEANCE..."},
  };
  for (int row = 4; row <= 17; ++row) {
    std::string want(80, ' ');
    for (const auto& t : texts) {
      if (t.row == row) want.replace(t.column - 1, std::string(t.text).size(), t.text);
    }
    EXPECT_EQ(ImageText(CreditsImage, row), want) << "row " << row;
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(AttrAt(CreditsImage, column, row), 0x70) << column << "," << row;
    }
  }
}

// ---- The form images ----

enum Forms { kPpe = 1, kBoard = 2, kBoth = 3 };

const ScreenImage* FormImage(int form) { return form == kPpe ? &PpeFormImage : &BoardFormImage; }
const char* FormName(int form) { return form == kPpe ? "PPE" : "board"; }

TEST(ImageTest, FormQuestionTexts) {
  const struct {
    int forms;
    int row;
    const char* text;
  } rows[] = {
      {kBoth, 9, ""},
      {kBoth, 10, ""},
      {kBoth, 11, "   Handle : [                  ]              Name   : [                  ]"},
      {kBoth, 12, "   Age    : [  ]"},
      {kBoth, 13, "   City   : [                  ]              State : [  ]"},
      {kPpe, 14, "   Data #  : [   ]    -"},
      {kPpe, 15, "   Voice # : [   ]    -"},
      {kPpe, 16, "   Previous Groups : [                       ]"},
      {kPpe, 17, "   How Much Experience Do You Have in Coding PPE's : [                        ]"},
      {kPpe, 18, "   [                                                                          ]"},
      {kPpe, 19, "   [                                                                          ]"},
      {kPpe, 20, "   If You Have Ever Released ANY PPE's List Them   : [                        ]"},
      {kBoard, 14, "   Board # : [   ]    -"},
      {kBoard, 15, "   Other Affiliates : [                       ]"},
      {kBoard, 16, "   How Many Megs Do You Have :  [             ]"},
      {kBoard, 17, "   How Many Nodes Do You Have : [   ]"},
      {kBoard, 18, ""},
      {kBoard, 19, "   Any Special Comments You Would Like To Add : [                         ]"},
      {kBoard, 20, "   [                                                                      ]"},
      {kBoard, 21, "   [                                                                      ]"},
      {kBoard, 22, "   [                                                                      ]"},
  };
  for (const auto& r : rows) {
    for (int form : {kPpe, kBoard}) {
      if (r.forms & form) {
        EXPECT_EQ(TrimmedText(*FormImage(form), r.row), r.text)
            << FormName(form) << " row " << r.row;
      }
    }
  }
}

TEST(ImageTest, FormsShareTheirFirstThirteenRows) {
  for (int row = 1; row <= 13; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(CharAt(PpeFormImage, column, row), CharAt(BoardFormImage, column, row))
          << column << "," << row;
      ASSERT_EQ(AttrAt(PpeFormImage, column, row), AttrAt(BoardFormImage, column, row))
          << column << "," << row;
    }
  }
}

// Inclusive column ranges; None is empty.
struct Span {
  int from, to;
  bool Holds(int column) const { return from <= column && column <= to; }
};
constexpr Span None = {1, 0};

struct Question {
  int forms;
  int row;
  Span white, light_green, green, dark_grey;
  int colon;        // 0: the row has no colon
  int open, close;  // the brackets
  bool dark_input;  // input cells dark grey rather than white
};

// clang-format off
const Question Questions[] = {
    // forms row  white     light green  green     dark grey  colon [    ]   dark input
    {kBoth,  11, {4, 5},   {6, 7},      None,     {8, 9},    11, 13, 32, false},  // Handle
    {kBoth,  11, {47, 48}, {49, 49},    None,     {50, 50},  54, 56, 75, false},  // Name
    {kBoth,  12, {4, 4},   {5, 5},      None,     {6, 6},    11, 13, 16, true},   // Age
    {kBoth,  13, {4, 4},   {5, 5},      {6, 6},   {7, 7},    11, 13, 32, false},  // City
    {kBoth,  13, {47, 47}, {48, 49},    None,     {50, 51},  53, 55, 58, true},   // State
    {kPpe,   14, {4, 5},   {6, 7},      None,     {9, 9},    12, 14, 18, true},   // Data #
    {kPpe,   15, {4, 5},   {6, 8},      None,     {10, 10},  12, 14, 18, true},   // Voice #
    {kPpe,   16, {4, 6},   {7, 10},     {11, 15}, {16, 18},  20, 22, 46, false},  // Previous Groups
    {kPpe,   17, {4, 5},   {6, 22},     {24, 33}, {34, 50},  52, 54, 79, false},  // How Much Experience
    {kPpe,   18, None,     None,        None,     None,       0,  4, 79, false},
    {kPpe,   19, None,     None,        None,     None,       0,  4, 79, false},
    {kPpe,   20, {4, 5},   {7, 27},     {28, 43}, {45, 48},  52, 54, 79, false},  // If You Have Ever
    {kBoard, 14, {4, 5},   {6, 8},      None,     {10, 10},  12, 14, 18, true},   // Board #
    {kBoard, 15, {4, 6},   {7, 12},     {13, 18}, {19, 19},  21, 23, 47, false},  // Other Affiliates
    {kBoard, 16, {4, 5},   {6, 16},     {18, 26}, {27, 28},  30, 33, 47, false},  // How Many Megs
    {kBoard, 17, {4, 5},   {6, 17},     {19, 28}, {29, 29},  31, 33, 37, true},   // How Many Nodes
    {kBoard, 19, {4, 9},   {10, 26},    {27, 36}, {37, 45},  47, 49, 75, false},  // Any Special Comments
    {kBoard, 20, None,     None,        None,     None,       0,  4, 75, false},
    {kBoard, 21, None,     None,        None,     None,       0,  4, 75, false},
    {kBoard, 22, None,     None,        None,     None,       0,  4, 75, false},
};
// clang-format on

// The rows whose question is a phone number: a hyphen in column 23.
const struct {
  int form;
  int row;
} PhoneRows[] = {{kPpe, 14}, {kPpe, 15}, {kBoard, 14}};

TEST(ImageTest, QuestionColours) {
  for (const Question& q : Questions) {
    for (int form : {kPpe, kBoard}) {
      if (!(q.forms & form)) continue;
      const ScreenImage& image = *FormImage(form);
      std::string where =
          std::string(FormName(form)) + " row " + std::to_string(q.row) + " column ";
      const struct {
        Span span;
        unsigned char attr;
      } shades[] = {{q.white, kWhite},
                    {q.light_green, kLightGreen},
                    {q.green, kGreen},
                    {q.dark_grey, kDarkGrey}};
      for (const auto& s : shades) {
        for (int c = s.span.from; c <= s.span.to; ++c)
          EXPECT_EQ(AttrAt(image, c, q.row), s.attr) << where << c;
      }
      if (q.white.from <= q.white.to) {
        EXPECT_NE(CharAt(image, q.white.from, q.row), ' ')
            << where << q.white.from << ": the label starts here";
      }
      if (q.colon != 0) {
        EXPECT_EQ(CharAt(image, q.colon, q.row), ':') << where << q.colon;
        EXPECT_EQ(AttrAt(image, q.colon, q.row), kWhite) << where << q.colon;
      }
      EXPECT_EQ(CharAt(image, q.open, q.row), '[') << where << q.open;
      EXPECT_EQ(CharAt(image, q.close, q.row), ']') << where << q.close;
      EXPECT_EQ(AttrAt(image, q.open, q.row), kDarkGrey) << where << q.open;
      EXPECT_EQ(AttrAt(image, q.close, q.row), kDarkGrey) << where << q.close;
      for (int c = q.open + 1; c < q.close; ++c) {
        EXPECT_EQ(CharAt(image, c, q.row), ' ') << where << c;
        EXPECT_EQ(AttrAt(image, c, q.row), q.dark_input ? kDarkGrey : kWhite) << where << c;
      }
    }
  }
}

TEST(ImageTest, PhoneTemplate) {
  for (const auto& p : PhoneRows) {
    const ScreenImage& image = *FormImage(p.form);
    EXPECT_EQ(CharAt(image, 23, p.row), '-') << FormName(p.form) << " row " << p.row;
    EXPECT_EQ(AttrAt(image, 23, p.row), kDarkGrey) << FormName(p.form) << " row " << p.row;
    for (Span blank : {Span{19, 22}, Span{24, 27}}) {
      for (int c = blank.from; c <= blank.to; ++c) {
        EXPECT_EQ(CharAt(image, c, p.row), ' ')
            << FormName(p.form) << " row " << p.row << " column " << c;
        EXPECT_EQ(AttrAt(image, c, p.row) >> 4, 0)
            << FormName(p.form) << " row " << p.row << " column " << c;
      }
    }
  }
}

// Below the logo, every cell that no question claims (and every gap between a label's shades) is
// a blank on black.
TEST(ImageTest, QuestionRowsAreBlankOnBlackElsewhere) {
  for (int form : {kPpe, kBoard}) {
    const ScreenImage& image = *FormImage(form);
    for (int row = 9; row <= image.rows; ++row) {
      std::vector<bool> claimed(81, false);
      for (const Question& q : Questions) {
        if (!(q.forms & form) || q.row != row) continue;
        for (Span s : {q.white, q.light_green, q.green, q.dark_grey}) {
          for (int c = s.from; c <= s.to; ++c) claimed[c] = true;
        }
        if (q.colon != 0) claimed[q.colon] = true;
        for (int c = q.open; c <= q.close; ++c) claimed[c] = true;
      }
      for (const auto& p : PhoneRows) {
        if (p.form == form && p.row == row) claimed[23] = true;
      }
      for (int c = 1; c <= 80; ++c) {
        if (claimed[c]) continue;
        EXPECT_EQ(CharAt(image, c, row), ' ')
            << FormName(form) << " row " << row << " column " << c;
        EXPECT_EQ(AttrAt(image, c, row) >> 4, 0)
            << FormName(form) << " row " << row << " column " << c;
      }
    }
  }
}

// ---- The logos ----

bool IsBlockGlyph(unsigned char c) {
  for (unsigned char b : {223, 220, 219, 221, 222, 176, 177, 178}) {
    if (c == b) return true;
  }
  return false;
}

struct Logo {
  const char* name;
  const ScreenImage* image;
  int last_row;
  unsigned char attrs[3];  // the colours a block glyph may have
  int solid;               // the background of a solid (blank) cell
};

const Logo Logos[] = {
    {"MenuImage", &MenuImage, 19, {0x01, 0x09, 0x19}, 1},
    {"PpeFormImage", &PpeFormImage, 8, {0x02, 0x2A, 0x2A}, 2},
    {"BoardFormImage", &BoardFormImage, 8, {0x02, 0x2A, 0x2A}, 2},
};

// A logo cell is a blank white on black, a block glyph in one of the logo's colours, or a blank
// on the logo's solid colour. Each colour and the solid colour are used.
TEST(ImageTest, LogosUseOnlyTheirGlyphsAndColours) {
  for (const Logo& logo : Logos) {
    std::vector<int> uses(256, 0);
    int solids = 0;
    for (int row = 1; row <= logo.last_row; ++row) {
      for (int column = 1; column <= 80; ++column) {
        unsigned char glyph = CharAt(*logo.image, column, row);
        unsigned char attr = AttrAt(*logo.image, column, row);
        std::string where =
            std::string(logo.name) + " " + std::to_string(column) + "," + std::to_string(row);
        if (glyph == ' ') {
          if (attr >> 4 == logo.solid) {
            ++solids;
          } else {
            EXPECT_EQ(attr, kWhite) << where;
          }
          continue;
        }
        EXPECT_TRUE(IsBlockGlyph(glyph)) << where << " holds " << int{glyph};
        bool allowed = attr == logo.attrs[0] || attr == logo.attrs[1] || attr == logo.attrs[2];
        EXPECT_TRUE(allowed) << where << " has colour " << int{attr};
        ++uses[attr];
      }
    }
    for (unsigned char attr : logo.attrs)
      EXPECT_GT(uses[attr], 0) << logo.name << " colour " << int{attr};
    EXPECT_GT(solids, 0) << logo.name;
  }
}

// Where the menu logo may draw, by rows; elsewhere only white-on-black blanks, which keeps columns
// 1 to 34 of rows 15 to 19 free for the menu's captions.
TEST(ImageTest, MenuLogoStaysInItsArea) {
  const struct {
    int first_row, last_row;
    Span columns;
  } areas[] = {{1, 14, {1, 78}}, {15, 19, {35, 69}}};
  for (const auto& a : areas) {
    int drawn = 0;
    for (int row = a.first_row; row <= a.last_row; ++row) {
      for (int column = 1; column <= 80; ++column) {
        bool blank =
            CharAt(MenuImage, column, row) == ' ' && AttrAt(MenuImage, column, row) == kWhite;
        if (a.columns.Holds(column)) {
          drawn += !blank;
        } else {
          EXPECT_TRUE(blank) << column << "," << row;
        }
      }
    }
    EXPECT_GT(drawn, 0) << "rows " << a.first_row << " to " << a.last_row
                        << " hold part of the logo";
  }
}

// The form logo spans the full width and leaves rows 9 and 10 blank white on black.
TEST(ImageTest, FormLogoSpansTheWidth) {
  for (int form : {kPpe, kBoard}) {
    const ScreenImage& image = *FormImage(form);
    for (int column : {1, 80}) {
      bool drawn = false;
      for (int row = 1; row <= 8; ++row) drawn |= CharAt(image, column, row) != ' ';
      EXPECT_TRUE(drawn) << FormName(form) << " column " << column;
    }
    for (int row : {9, 10}) {
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(CharAt(image, column, row), ' ') << FormName(form) << " " << column << "," << row;
        ASSERT_EQ(AttrAt(image, column, row), kWhite)
            << FormName(form) << " " << column << "," << row;
      }
    }
  }
}

// ---- ShowScreen and the cursor on the scripted console ----

struct Snapshot {
  std::vector<std::string> text;
  std::vector<std::vector<unsigned char>> attrs;
};

Snapshot TakeSnapshot() {
  Snapshot s;
  for (int row = 1; row <= 25; ++row) {
    s.text.push_back(RowText(row));
    std::vector<unsigned char> a;
    for (int column = 1; column <= 80; ++column) a.push_back(CellAttr(column, row));
    s.attrs.push_back(a);
  }
  return s;
}

// Each row of the screen holds a line of text in a colour of its own.
void FillScreenWithText() {
  for (int row = 1; row <= 25; ++row) {
    MoveCursor(1, row);
    SetTextColor(row % 16);
    SetBackColor(row % 8);
    WriteText("row " + std::to_string(row) + " was here before the image");
  }
}

TEST(ImageTest, ShowScreenReplacesTheImageRowsAndKeepsTheRest) {
  for (const NamedImage& n : AllImages) {
    StartScriptedConsole();
    FillScreenWithText();
    Snapshot before = TakeSnapshot();
    ShowScreen(*n.image);
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        if (row <= n.rows) {
          ASSERT_EQ(CellChar(column, row), CharAt(*n.image, column, row))
              << n.name << " " << column << "," << row;
          ASSERT_EQ(CellAttr(column, row), AttrAt(*n.image, column, row))
              << n.name << " " << column << "," << row;
        } else {
          ASSERT_EQ(CellAttr(column, row), before.attrs[row - 1][column - 1])
              << n.name << " " << column << "," << row;
        }
      }
      if (row > n.rows) {
        EXPECT_EQ(RowText(row), before.text[row - 1]) << n.name << " row " << row;
      }
    }
  }
}

TEST(ImageTest, ShowScreenLeavesCursorAndColours) {
  StartScriptedConsole();
  MoveCursor(7, 22);
  SetTextColor(14);
  SetBackColor(4);
  ShowScreen(MenuImage);
  EXPECT_EQ(CursorColumn(), 7);
  EXPECT_EQ(CursorRow(), 22);
  EXPECT_EQ(TextAttr(), 0x4E);
  WriteText("X");
  EXPECT_EQ(CellChar(7, 22), 'X');
  EXPECT_EQ(CellAttr(7, 22), 0x4E);
}

// The copy goes around the console's text output: a full-screen image of every byte value, bell,
// backspace, line feed and carriage return included, lands cell for cell, with no beep, no
// scrolling and the cursor left alone.
TEST(ImageTest, ShowScreenCopiesControlBytesWithoutActing) {
  std::vector<unsigned char> bytes(kScreenBytes);
  for (size_t i = 0; i < bytes.size(); i += 2) {
    bytes[i] = static_cast<unsigned char>(i / 2);
    bytes[i + 1] = static_cast<unsigned char>(0x17 + i / 2 % 3);
  }
  const ScreenImage everything = {bytes.data(), 25};
  StartScriptedConsole();
  MoveCursor(80, 25);
  ShowScreen(everything);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(CellChar(column, row), CharAt(everything, column, row)) << column << "," << row;
      ASSERT_EQ(CellAttr(column, row), AttrAt(everything, column, row)) << column << "," << row;
    }
  }
  EXPECT_EQ(Beeps(), 0);
  EXPECT_EQ(CursorColumn(), 80);
  EXPECT_EQ(CursorRow(), 25);
}

TEST(ImageTest, ShowScreenOfCreditsStartsWithAWhiteHalfBlock) {
  StartScriptedConsole();
  ClearScreen();
  ShowScreen(CreditsImage);
  EXPECT_EQ(CellChar(1, 1), 220);
  EXPECT_EQ(CellAttr(1, 1), 0x0F);
}

// HideCursor sets bit 5 of the start line however often it runs; one ShowCursor clears bits 5 to
// 7 and brings the shape back. The end line never changes and the cursor never moves.
TEST(ImageTest, CursorHiddenTwiceShowsAfterOneShowCursor) {
  const struct {
    int start, end;
  } shapes[] = {
      {6, 7},     // the DOS default, as the console starts
      {0, 13},    // a full block cursor
      {0x26, 7},  // already hidden
      {0xC6, 7},  // stray high bits, which showing clears
  };
  for (const auto& s : shapes) {
    StartScriptedConsole();
    int start, end;
    GetCursorShape(&start, &end);
    ASSERT_EQ(start, 6);
    ASSERT_EQ(end, 7);
    SetCursorShape(s.start, s.end);
    MoveCursor(30, 12);
    HideCursor();
    HideCursor();
    GetCursorShape(&start, &end);
    EXPECT_EQ(start, s.start | 0x20) << "start " << s.start;
    EXPECT_EQ(end, s.end) << "start " << s.start;
    ShowCursor();
    GetCursorShape(&start, &end);
    EXPECT_EQ(start, s.start & 0x1F) << "start " << s.start;
    EXPECT_EQ(end, s.end) << "start " << s.start;
    EXPECT_EQ(CursorColumn(), 30);
    EXPECT_EQ(CursorRow(), 12);
  }
}

}  // namespace
