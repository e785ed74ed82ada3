// The screen as the VGA paints it: colours of glyph and background, the ninth column of the
// line-graphics characters, blinking text, and the cursor's scan lines and blink.
#include "console/browser/vga_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/dos.h"

namespace {

constexpr unsigned char kRightColumn = 0x01;  // a glyph line with only its eighth pixel set
constexpr unsigned char kLeftColumn = 0x80;
constexpr int kCursorStart = 6;  // the DOS shape of the colour text cursor
constexpr int kCursorEnd = 7;
constexpr int kHideBit = 0x20;
// Bit 7 of a cell's attribute, unlike kLeftColumn, which has the same value but is a bit of a
// glyph line.
constexpr unsigned char kBlink = 0x80;

// A screen to paint: a font whose glyphs are chosen per test, cells blank in light grey on
// black, and the pixels.
class VgaPaintTest : public testing::Test {
 protected:
  // The font starts all zero, so a glyph shows only background until a test sets its lines. Cells
  // are pairs of bytes, character then attribute, hence the step of 2.
  VgaPaintTest() : pixels(kScreenPixelBytes) {
    std::memset(&font, 0, sizeof font);
    for (int i = 0; i < kScreenBytes; i += 2) {
      cells[i] = ' ';
      cells[i + 1] = kLightGrey;
    }
  }

  // Columns and rows count from 1, as in Pixel and the cursor.
  void Put(int column, int row, unsigned char ch, unsigned char attr) {
    cells[CellOffset(column, row)] = ch;
    cells[CellOffset(column, row) + 1] = attr;
  }

  void Paint(VgaBlink blink = {true, true}) {
    PaintVgaScreen(cells, font, cursor, blink, pixels.data());
  }

  // The colour of pixel (x, y) of the cell, both from 0.
  uint32_t Pixel(int column, int row, int x, int y) const {
    // An x of kCellWidth or more would land in the next cell, a y of kGlyphRows or more in the row
    // below.
    int px = (column - 1) * kCellWidth + x;
    int py = (row - 1) * kGlyphRows + y;
    const unsigned char* p = &pixels[(py * kScreenWidthPixels + px) * kPixelBytes];
    EXPECT_EQ(p[3], 0xFF) << "opaque";
    // Packs red, green and blue as 0xRRGGBB, so expected colours read as plain hex; the fourth
    // byte is only checked.
    return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
  }

  VgaFont font;
  unsigned char cells[kScreenBytes];
  // Hidden by its start line, so that it adds no foreground lines to cell (1, 1) in tests that
  // aren't about the cursor.
  VgaCursor cursor{1, 1, kCursorStart | kHideBit, kCursorEnd};
  std::vector<unsigned char> pixels;
};

TEST_F(VgaPaintTest, GlyphInForegroundOnBackground) {
  font.glyphs['A'][3] = kLeftColumn;
  // The foreground is the low four bits and the background sits above it; << binds before |.
  Put(10, 5, 'A', kWhite | kBlue << 4);
  Paint();
  EXPECT_EQ(Pixel(10, 5, 0, 3), 0xFFFFFFu);
  EXPECT_EQ(Pixel(10, 5, 1, 3), 0x0000AAu);
  EXPECT_EQ(Pixel(10, 5, 0, 4), 0x0000AAu);
  EXPECT_EQ(Pixel(11, 5, 0, 3), 0u) << "the next cell: a blank on black";
}

TEST_F(VgaPaintTest, BrightColoursAndBrown) {
  font.glyphs[0xDB][0] = 0xFF;
  const struct {
    int color;
    // Brown breaks the pattern of the dark colours: its green is halved to 0x55, where plain dark
    // yellow would have 0xAA.
    uint32_t rgb;
  } colors[] = {{kBrown, 0xAA5500},      {kDarkGrey, 0x555555}, {kLightBlue, 0x5555FF},
                {kLightGreen, 0x55FF55}, {kYellow, 0xFFFF55},   {kWhite, 0xFFFFFF}};
  for (int i = 0; i < 6; ++i) Put(1 + i, 1, 0xDB, static_cast<unsigned char>(colors[i].color));
  Paint();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Pixel(1 + i, 1, 4, 0), colors[i].rgb) << colors[i].color;
}

struct NinthColumnCase {
  const char* name;
  unsigned char ch;
  bool repeated;
};

// The repeated range is 0xC0 to 0xDF, tested at both ends and one character outside each.
const NinthColumnCase NinthColumnCases[] = {
    {"BeforeLineGraphics", 0xBF, false}, {"FirstLineGraphics", 0xC0, true},
    {"FullBlock", 0xDB, true},           {"LastLineGraphics", 0xDF, true},
    {"AfterLineGraphics", 0xE0, false},  {"Letter", 'H', false},
};

class NinthColumnTest : public VgaPaintTest, public testing::WithParamInterface<NinthColumnCase> {};

TEST_P(NinthColumnTest, RepeatsTheEighthOnlyForLineGraphics) {
  // With only the eighth pixel set, pixel 7 must be lit in every case, and pixel 8 can be lit only
  // by repeating it.
  for (auto& line : font.glyphs[GetParam().ch]) line = kRightColumn;
  Put(40, 12, GetParam().ch, kWhite);
  Paint();
  EXPECT_EQ(Pixel(40, 12, 7, 9), 0xFFFFFFu);
  EXPECT_EQ(Pixel(40, 12, 8, 9), GetParam().repeated ? 0xFFFFFFu : 0u);
}

INSTANTIATE_TEST_SUITE_P(Chars, NinthColumnTest, testing::ValuesIn(NinthColumnCases),
                         [](const testing::TestParamInfo<NinthColumnCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(VgaPaintTest, BlinkingTextShowsInItsOnHalfOnly) {
  font.glyphs['X'][0] = 0xFF;
  // With bit 7 taken for blinking, the background keeps three bits: the red stays 0xAA0000 and
  // does not turn into its bright form.
  Put(2, 2, 'X', kBlink | kYellow | kRed << 4);
  Paint({true, true});
  EXPECT_EQ(Pixel(2, 2, 3, 0), 0xFFFF55u);
  Paint({true, false});
  EXPECT_EQ(Pixel(2, 2, 3, 0), 0xAA0000u) << "only the background while hidden";
  // The fixture's cursor is hidden, so the blinking cell alone makes this true.
  EXPECT_TRUE(VgaScreenBlinks(cells, cursor));
}

TEST_F(VgaPaintTest, CursorCoversItsScanLinesInTheForeground) {
  Put(3, 2, ' ', kLightGreen);
  cursor = {3, 2, kCursorStart, kCursorEnd};
  Paint({true, true});
  for (int x = 0; x < kCellWidth; ++x) {
    EXPECT_EQ(Pixel(3, 2, x, 12), 0u);
    EXPECT_EQ(Pixel(3, 2, x, 13), 0x55FF55u);
    EXPECT_EQ(Pixel(3, 2, x, 14), 0x55FF55u);
    EXPECT_EQ(Pixel(3, 2, x, 15), 0u);
  }
  Paint({false, true});
  EXPECT_EQ(Pixel(3, 2, 0, 13), 0u) << "the cursor's off half";
  cursor.start |= kHideBit;
  Paint({true, true});
  EXPECT_EQ(Pixel(3, 2, 0, 13), 0u) << "hidden by its shape";
  EXPECT_FALSE(VgaScreenBlinks(cells, cursor)) << "nothing blinks: no repaint needed";
}

struct CursorCase {
  const char* name;
  int start, end;
  bool visible;
  int first, last;
};

// Small shapes are stretched to the taller cell: 6-7 gives 13-14 and 0-7 gives 1-14, while 14-15
// and 0-15 stay as they are. An end past the cell is cut to 15. In 0xC6 bits 6 and 7 are dropped,
// leaving start 6; in 0x26 bit 5 hides the cursor.
const CursorCase CursorCases[] = {
    {"DosDefault", 6, 7, true, 13, 14},      {"AdapterBlock", 0, 7, true, 1, 14},
    {"HiddenByBit5", 0x26, 7, false, 0, 0},  {"StartAfterEnd", 7, 6, false, 0, 0},
    {"FullCell", 0, 15, true, 0, 15},        {"BottomLines", 14, 15, true, 14, 15},
    {"EndBeyondCell", 12, 20, true, 12, 15}, {"HighBitsIgnored", 0xC6, 7, true, 13, 14},
};

class CursorLinesTest : public testing::TestWithParam<CursorCase> {};

TEST_P(CursorLinesTest, ScanLinesOfTheShape) {
  const CursorCase& c = GetParam();
  int first = -1;
  int last = -1;
  ASSERT_EQ(VgaCursorLines(c.start, c.end, &first, &last), c.visible);
  // For an invisible shape the table's 0, 0 are only fillers and are not compared.
  if (c.visible) {
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, CursorLinesTest, testing::ValuesIn(CursorCases),
                         [](const testing::TestParamInfo<CursorCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(VgaBlinkTest, CursorTurnsEveryEightFramesTextEverySixteen) {
  // About 14.29 ms a frame. The later checks fall half a frame past a boundary, so rounding can't
  // tip them: 8.5 frames is about 121 ms, just inside the cursor's off half.
  const double frame = 1000.0 / 70.0;  // the VGA's text mode shows 70 frames a second
  EXPECT_TRUE(VgaBlinkAt(0).cursor_on);
  EXPECT_TRUE(VgaBlinkAt(0).text_on);
  EXPECT_TRUE(VgaBlinkAt(7.5 * frame).cursor_on);
  EXPECT_FALSE(VgaBlinkAt(8.5 * frame).cursor_on);
  EXPECT_TRUE(VgaBlinkAt(8.5 * frame).text_on);
  EXPECT_TRUE(VgaBlinkAt(16.5 * frame).cursor_on);
  EXPECT_FALSE(VgaBlinkAt(16.5 * frame).text_on);
  EXPECT_TRUE(VgaBlinkAt(32.5 * frame).text_on);
}

}  // namespace

// Painting only what changed: the cells it paints, and pixels the same as a whole paint's.
class VgaChangesTest : public VgaPaintTest {
 protected:
  // The closing paint brings painted and pixels up to date with this scene, so each test sees only
  // what it changes afterwards.
  VgaChangesTest() : whole(kScreenPixelBytes) {
    font.glyphs['A'][3] = kLeftColumn;
    font.glyphs['B'][5] = kRightColumn;
    Put(3, 2, 'A', kYellow | kBlue << 4);
    Put(70, 9, 'B', kLightRed | kBlink);
    cursor = VgaCursor{5, 5, kCursorStart, kCursorEnd};
    PaintChanges();
  }

  // Paints the changes and holds the pixels against a whole paint of the same screen.
  bool PaintChanges(VgaBlink blink = {true, true}) {
    // Both painted and pixels carry over from call to call. A changed cell that was skipped would
    // keep its old pixels and differ from the whole paint.
    bool any = PaintVgaChanges(cells, font, cursor, blink, &painted, pixels.data(), &changes);
    PaintVgaScreen(cells, font, cursor, blink, whole.data());
    EXPECT_TRUE(pixels == whole) << "the same pixels as a whole paint";
    return any;
  }

  // The painted cells as "row:first-last" for each row with any.
  std::string Painted() const {
    std::string s;
    for (int row = 1; row <= kScreenRows; ++row) {
      // A row with nothing painted has its first column after its last. Rows and columns are
      // printed from 1, while the arrays are indexed from 0.
      if (changes.first[row - 1] > changes.last[row - 1]) continue;
      s += (s.empty() ? "" : " ") + std::to_string(row) + ":" +
           std::to_string(changes.first[row - 1]) + "-" + std::to_string(changes.last[row - 1]);
    }
    return s;
  }

  // All zero stands for a screen not painted yet, so the first call with it paints every cell.
  VgaPainted painted{};
  VgaChanges changes{};
  std::vector<unsigned char> whole;
};

TEST_F(VgaChangesTest, FirstPaintCoversTheScreenThenNothingUnchangedIsPainted) {
  // A separate record is needed because the fixture's own already matches the screen, which is
  // also why PaintChanges below finds nothing to do.
  VgaPainted fresh{};
  EXPECT_TRUE(PaintVgaChanges(cells, font, cursor, {true, true}, &fresh, pixels.data(), &changes));
  EXPECT_EQ(changes.first[0], 1);
  EXPECT_EQ(changes.last[kScreenRows - 1], kScreenColumns);
  EXPECT_FALSE(PaintChanges());
  EXPECT_EQ(Painted(), "");
}

TEST_F(VgaChangesTest, PaintsTheCellsThatChanged) {
  Put(25, 25, '/', kLightGrey);  // a spinner's frame
  Put(40, 12, 'A', kWhite);
  Put(44, 12, 'B', kWhite);
  EXPECT_TRUE(PaintChanges());
  // Each row has a single span from its first to its last changed cell, so columns 41 to 43 are
  // counted though they did not change.
  EXPECT_EQ(Painted(), "12:40-44 25:25-25");
}

TEST_F(VgaChangesTest, CursorRepaintsItsOldAndNewCells) {
  cursor.column = 9;
  EXPECT_TRUE(PaintChanges());
  // Column 5 must be repainted to take the old cursor away and column 9 to show the new one; on
  // one row they join into one span.
  EXPECT_EQ(Painted(), "5:5-9");
}

TEST_F(VgaChangesTest, CursorBlinkRepaintsItsCellOnly) {
  // Only the cursor's phase flips; the blinking B at column 70 of row 9 depends on the text's
  // phase and stays untouched.
  EXPECT_TRUE(PaintChanges({false, true}));
  EXPECT_EQ(Painted(), "5:5-5");
}

TEST_F(VgaChangesTest, TextBlinkRepaintsTheBlinkingCells) {
  EXPECT_TRUE(PaintChanges({true, false}));
  EXPECT_EQ(Painted(), "9:70-70");
}

TEST_F(VgaChangesTest, HiddenCursorIsNotRepaintedOnItsBlink) {
  cursor.start |= kHideBit;
  // Hiding the cursor is itself a change, so it is painted first; the next call then differs only
  // in the blink phase.
  PaintChanges();
  EXPECT_FALSE(PaintChanges({false, true}));
}
