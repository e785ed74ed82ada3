// The renderer, byte for byte: what a frame sends for a change of cells, colours, cursor and
// bells, in each colour mode, with and without UTF-8, and what the common frames cost.
#include "console/render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/dos.h"
#include "console/width_probe.h"
#include "tests/test_helpers.h"

namespace {

// A screen of cells and the renderer's idea of the terminal, for a 16-colour UTF-8 terminal of
// 25 rows unless a test says otherwise.
class RenderTest : public ::testing::Test {
 protected:
  unsigned char cells[kScreenBytes];
  RenderOptions options{GlyphEncoding::kUtf8, ColorMode::kIndexed16, 25};
  RenderState state{};
  int text_attr = -1;  // the program's colours: not known

  void SetUp() override {
    Fill(0x07);
    InvalidateRender(&state);
  }

  void Fill(unsigned char attr) {
    for (int i = 0; i < kScreenBytes; i += 2) {
      cells[i] = ' ';
      cells[i + 1] = attr;
    }
  }

  void Put(int column, int row, const std::string& text, unsigned char attr = 0x07) {
    for (unsigned char c : text) {
      int i = CellOffset(column++, row);
      cells[i] = c;
      cells[i + 1] = attr;
    }
  }

  std::string Frame(int column, int row, bool visible, int bells = 0) {
    std::string out;
    RenderFrame(cells, column, row, visible, bells, text_attr, options, &state, &out);
    return out;
  }

  // A frame given the cells written since the last one.
  std::string FrameOf(const ScreenChanges& changes, int column, int row, bool visible) {
    std::string out;
    RenderFrame(cells, column, row, visible, 0, text_attr, options, &state, &out, &changes);
    return out;
  }
};

TEST_F(RenderTest, FirstFrameSendsEveryCellThenAnIdenticalFrameSendsNothing) {
  Put(1, 1, "top");
  Put(78, 25, "end");
  std::string first = Frame(1, 1, true);
  EXPECT_EQ(Printable(first.substr(0, 18)), Printable("\x1b[H\x1b[0;37;40mtop  "))
      << "from the top left, colours from scratch";
  EXPECT_NE(first.find(std::string(74, ' ') + "end"), std::string::npos);
  EXPECT_EQ(first.substr(first.size() - 9), "\x1b[H\x1b[?25h") << Printable(first);
  EXPECT_EQ(Frame(1, 1, true), "");
  EXPECT_EQ(Frame(1, 1, true), "");
}

TEST_F(RenderTest, InvalidateSendsEverythingAgain) {
  Frame(1, 1, false);
  InvalidateRender(&state);
  EXPECT_GE(Frame(1, 1, false).size(), 2000u + 9);
}

TEST_F(RenderTest, OneCellChangeSendsOnlyThatCell) {
  Frame(10, 5, true);
  Put(10, 5, "a");
  EXPECT_EQ(Frame(11, 5, true), "a") << "a typed character, echoed with the cursor after it";
  Put(11, 5, "\x82");
  EXPECT_EQ(Frame(12, 5, true), "\xc3\xa9") << "é as UTF-8";
}

TEST_F(RenderTest, ChangeAwayFromTheCursor) {
  Frame(1, 1, false);
  Put(40, 12, "x");
  EXPECT_EQ(Printable(Frame(1, 1, false)), Printable("\x1b[12;40Hx"));
}

TEST_F(RenderTest, BellsComeFirst) {
  Frame(10, 5, true);
  EXPECT_EQ(Frame(10, 5, true, 2), "\a\a");
  Put(10, 5, "a");
  EXPECT_EQ(Frame(11, 5, true, 1), "\aa");
}

TEST_F(RenderTest, CursorVisibilityIsSentOnlyWhenItChanges) {
  EXPECT_NE(Frame(10, 5, false).find("\x1b[?25l"), std::string::npos);
  EXPECT_EQ(Frame(10, 5, false), "");
  EXPECT_EQ(Frame(20, 8, false), "") << "a hidden cursor is not moved";
  EXPECT_EQ(Printable(Frame(10, 5, true)), Printable("\x1b[5;10H\x1b[?25h"));
  EXPECT_EQ(Frame(10, 5, true), "");
  EXPECT_EQ(Frame(10, 5, false), "\x1b[?25l");
}

struct MotionCase {
  const char* name;
  int from_column, from_row, to_column, to_row;
  std::string bytes;
};

// The cursor moves with nothing else to send; row 5 holds blanks in the colours last sent, so a
// few of them can be sent again instead of a cursor motion.
TEST_F(RenderTest, CursorTakesTheCheapestMotion) {
  const MotionCase cases[] = {
      {"OneLeft", 10, 5, 9, 5, "\b"},
      {"FiveLeft", 10, 5, 5, 5, "\x1b[5D"},
      {"ToColumnOne", 10, 5, 1, 5, "\r"},
      {"OneRight", 10, 5, 11, 5, " "},
      {"TwoRight", 10, 5, 12, 5, "  "},
      {"TenRight", 10, 5, 20, 5, "\x1b[10C"},
      {"Down", 10, 5, 10, 6, "\n"},
      {"DownTwo", 10, 5, 10, 7, "\n\n"},
      {"DownMany", 10, 5, 10, 20, "\x1b[15B"},
      {"Up", 10, 5, 10, 4, "\x1b[A"},
      {"UpTwo", 10, 5, 10, 3, "\x1b[2A"},
      {"NextLine", 10, 5, 1, 6, "\n\r"},
      {"DownAtColumnOne", 1, 5, 1, 6, "\n"},
      {"Home", 10, 5, 1, 1, "\x1b[H"},
      {"Far", 10, 5, 70, 20, "\x1b[20;70H"},
      {"ToRow25", 10, 24, 10, 25, "\n"},
  };
  for (const MotionCase& c : cases) {
    SCOPED_TRACE(c.name);
    InvalidateRender(&state);
    Frame(c.from_column, c.from_row, true);
    EXPECT_EQ(Printable(Frame(c.to_column, c.to_row, true)), Printable(c.bytes));
  }
}

TEST_F(RenderTest, LineFeedOnlyWhereItCannotScroll) {
  options.terminal_rows = 0;  // not known
  Frame(10, 5, true);
  EXPECT_EQ(Printable(Frame(10, 6, true)), Printable("\x1b[B"));
  options.terminal_rows = 25;
  InvalidateRender(&state);
  Frame(10, 24, true);
  EXPECT_EQ(Printable(Frame(10, 25, true)), Printable("\n"));
}

// After the last column the terminal's cursor stays there (no autowrap), or may not: the next
// motion is absolute.
TEST_F(RenderTest, BottomRightCellThenTheCursor) {
  Frame(1, 1, true);
  Put(80, 25, "x");
  EXPECT_EQ(Printable(Frame(80, 25, true)), Printable("\x1b[25;80Hx\x1b[80G"));
  Put(1, 25, "y");
  EXPECT_EQ(Printable(Frame(2, 25, true)), Printable("\ry"));
}

// ---- Colours ----

struct ColourCase {
  ColorMode mode;
  unsigned char from, to;
  std::string sgr;  // what goes between the motion and the glyph
};

// All cells were last sent in `from`; one cell changes to `to`.
TEST_F(RenderTest, ColourChangesSendOnlyWhatDiffers) {
  using M = ColorMode;
  // clang-format off
  const ColourCase cases[] = {
      {M::kIndexed16,    0x07, 0x01, "\x1b[34m"},             // DOS 1 blue is ANSI 4
      {M::kIndexed16,    0x07, 0x02, "\x1b[32m"},
      {M::kIndexed16,    0x07, 0x03, "\x1b[36m"},             // cyan
      {M::kIndexed16,    0x07, 0x04, "\x1b[31m"},             // red
      {M::kIndexed16,    0x07, 0x05, "\x1b[35m"},
      {M::kIndexed16,    0x07, 0x06, "\x1b[33m"},             // brown
      {M::kIndexed16,    0x07, 0x08, "\x1b[90m"},             // dark grey
      {M::kIndexed16,    0x07, 0x09, "\x1b[94m"},
      {M::kIndexed16,    0x07, 0x0C, "\x1b[91m"},
      {M::kIndexed16,    0x07, 0x0E, "\x1b[93m"},
      {M::kIndexed16,    0x07, 0x0F, "\x1b[97m"},
      {M::kIndexed16,    0x07, 0x17, "\x1b[44m"},
      {M::kIndexed16,    0x07, 0x4E, "\x1b[93;41m"},
      {M::kIndexed16,    0x07, 0x60, "\x1b[30;43m"},
      {M::kIndexed16,    0x07, 0x37, "\x1b[46m"},
      {M::kIndexed16,    0x07, 0x87, "\x1b[5m"},              // blinking
      {M::kIndexed16,    0x87, 0x07, "\x1b[25m"},
      {M::kIndexed16,    0x1F, 0x0F, "\x1b[40m"},
      {M::kIndexed16,    0x07, 0x07, ""},
      {M::kIndexed8Bold, 0x07, 0x0F, "\x1b[1m"},              // bright as bold
      {M::kIndexed8Bold, 0x0F, 0x07, "\x1b[22m"},
      {M::kIndexed8Bold, 0x07, 0x09, "\x1b[34;1m"},
      {M::kIndexed8Bold, 0x07, 0x1E, "\x1b[33;44;1m"},
      {M::kIndexed8Bold, 0x0F, 0x08, "\x1b[30m"},
      {M::kIndexed8Bold, 0x07, 0x87, "\x1b[5m"},
      {M::kTrueColor,    0x07, 0x01, "\x1b[38;2;0;0;170m"},    // the VGA palette
      {M::kTrueColor,    0x07, 0x06, "\x1b[38;2;170;85;0m"},
      {M::kTrueColor,    0x07, 0x0F, "\x1b[38;2;255;255;255m"},
      {M::kTrueColor,    0x07, 0x78, "\x1b[38;2;85;85;85;48;2;170;170;170m"},
      {M::kTrueColor,    0x07, 0x87, "\x1b[5m"},
      {M::kNone,         0x07, 0x1F, "\x1b[7m"},              // a background: reverse video
      {M::kNone,         0x07, 0x70, "\x1b[7m"},
      {M::kNone,         0x1F, 0x0F, "\x1b[27m"},
      {M::kNone,         0x17, 0x4E, ""},                      // both reversed
      {M::kNone,         0x07, 0x0C, ""},                      // no colours
      {M::kNone,         0x07, 0x87, "\x1b[5m"},
      {M::kAnsiBbs,      0x07, 0x0F, "\x1b[1m"},              // bright as bold
      {M::kAnsiBbs,      0x07, 0x09, "\x1b[34;1m"},
      {M::kAnsiBbs,      0x0F, 0x08, "\x1b[30m"},             // bold stays on
      {M::kAnsiBbs,      0x0F, 0x07, "\x1b[0;37;40m"},        // bold off only by a reset
      {M::kAnsiBbs,      0x1F, 0x17, "\x1b[0;37;44m"},
      {M::kAnsiBbs,      0x07, 0x87, "\x1b[5m"},
      {M::kAnsiBbs,      0x87, 0x07, "\x1b[0;37;40m"},        // blinking off by a reset
      {M::kAnsiBbs,      0x8F, 0x0F, "\x1b[0;37;40;1m"},
      {M::kAnsiBbs,      0x1E, 0x4E, "\x1b[41m"},
  };
  // clang-format on
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "mode " << static_cast<int>(c.mode) << " from " << static_cast<int>(c.from)
                 << " to " << static_cast<int>(c.to));
    options.colors = c.mode;
    Fill(c.from);
    InvalidateRender(&state);
    Frame(1, 1, false);
    Put(10, 5, "x", c.to);
    EXPECT_EQ(Printable(Frame(1, 1, false)), Printable("\x1b[5;10H" + c.sgr + "x"));
  }
}

TEST(AttributeSgr, FromScratch) {
  struct ScratchCase {
    ColorMode mode;
    int attr;
    std::string sgr;
  };
  using M = ColorMode;
  // clang-format off
  const ScratchCase cases[] = {
      {M::kIndexed16,    0x07, "\x1b[0;37;40m"},
      {M::kIndexed16,    0x9E, "\x1b[0;93;44;5m"},
      {M::kIndexed8Bold, 0x0F, "\x1b[0;37;40;1m"},
      {M::kIndexed8Bold, 0x07, "\x1b[0;37;40m"},
      {M::kTrueColor,    0x07, "\x1b[0;38;2;170;170;170;48;2;0;0;0m"},
      {M::kNone,         0x07, "\x1b[0m"},
      {M::kNone,         0x17, "\x1b[0;7m"},
      {M::kNone,         0xF0, "\x1b[0;5;7m"},
      {M::kAnsiBbs,      0x9E, "\x1b[0;33;44;1;5m"},
      {M::kAnsiBbs,      0x07, "\x1b[0;37;40m"},
  };
  // clang-format on
  for (const ScratchCase& c : cases) {
    RenderOptions options{GlyphEncoding::kUtf8, c.mode, 25};
    EXPECT_EQ(Printable(AttributeSgr(c.attr, options)), Printable(c.sgr))
        << "mode " << static_cast<int>(c.mode) << " attr " << c.attr;
  }
}

// ---- Glyphs ----

TEST_F(RenderTest, GlyphsOfOneCellAreNeverReAddressed) {
  Frame(1, 1, false);
  Put(10, 5, "\xdbx\xb0\xb2\xc4\x82");
  EXPECT_EQ(Printable(Frame(1, 1, false)),
            Printable("\x1b[5;10H\xe2\x96\x88x\xe2\x96\x91\xe2\x96\x93\xe2\x94\x80\xc3\xa9"));
}

TEST_F(RenderTest, WithoutUtf8GlyphsAreAsciiStandIns) {
  options.glyphs = GlyphEncoding::kAscii;
  Frame(1, 1, false);
  Put(10, 5, "\xdbx\xc9\x01\x1b\x7f");
  EXPECT_EQ(Printable(Frame(1, 1, false)), Printable("\x1b[5;10H#x+o<^"));
}

TEST_F(RenderTest, InCodePage437EveryGlyphIsItsOwnByteButTheControls) {
  options.glyphs = GlyphEncoding::kCp437;
  Frame(1, 1, false);
  Put(10, 5, "\xdbx\xc9\x01\x1b\x7f\xff\x80\x9b");
  EXPECT_EQ(Printable(Frame(1, 1, false)), Printable("\x1b[5;10H\xdbx\xc9o<^\xff\x80\x9b"));
}

TEST_F(RenderTest, GlyphMapDrawsTheGlyphsAFontHas) {
  unsigned char map[256];
  for (int b = 0; b < 256; ++b) map[b] = static_cast<unsigned char>(b);
  map[0xDF] = 0xDB;  // upper half block as the full block
  options.glyph_map = map;
  Frame(1, 1, false);
  Put(10, 5,
      "\xdf"
      "a\xdc");
  EXPECT_EQ(Printable(Frame(1, 1, false)), Printable("\x1b[5;10H\xe2\x96\x88"
                                                     "a\xe2\x96\x84"));
}

// Every byte of a cell shows as a glyph: no cell ever sends a control byte.
TEST_F(RenderTest, EveryCellByteIsAPrintableGlyph) {
  for (GlyphEncoding encoding :
       {GlyphEncoding::kUtf8, GlyphEncoding::kAscii, GlyphEncoding::kCp437}) {
    options.glyphs = encoding;
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(::testing::Message()
                   << "byte " << b << " in encoding " << static_cast<int>(encoding));
      Fill(0x07);
      InvalidateRender(&state);
      Frame(1, 1, false);
      // A new background, so that a blank changes too; a blank keeps the pen's foreground.
      Put(10, 5, std::string(1, static_cast<char>(b)), 0x1F);
      std::string out = Frame(1, 1, false);
      bool blank = b == 0 || b == ' ' || b == 0xFF;
      std::string prefix = blank ? "\x1b[5;10H\x1b[44m" : "\x1b[5;10H\x1b[97;44m";
      ASSERT_EQ(Printable(out.substr(0, prefix.size())), Printable(prefix));
      std::string glyph = out.substr(prefix.size());
      ASSERT_FALSE(glyph.empty());
      if (encoding != GlyphEncoding::kUtf8) {
        ASSERT_EQ(glyph.size(), 1u);
        unsigned char c = glyph[0];
        EXPECT_TRUE(c >= 0x20 && c != 0x7f) << Printable(glyph);
        if (encoding == GlyphEncoding::kAscii) {
          EXPECT_LT(c, 0x7f) << Printable(glyph);
        }
        continue;
      }
      for (unsigned char c : glyph) EXPECT_TRUE(c >= 0x20 && c != 0x7f) << Printable(glyph);
      unsigned char lead = glyph[0];
      size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      EXPECT_EQ(glyph.size(), length) << "one character: " << Printable(glyph);
      EXPECT_FALSE(lead == 0xC2 && static_cast<unsigned char>(glyph[1]) < 0xA0)
          << "a C1 control: " << Printable(glyph);
    }
  }
}

TEST_F(RenderTest, SomeGlyphsInUtf8) {
  const struct {
    unsigned char cell;
    std::string glyph;
  } cases[] = {
      {0x00, " "},
      {0x01, "\xe2\x98\xba"},
      {0x1b, "\xe2\x86\x90"},
      {0x7f, "\xe2\x8c\x82"},
      {0xc9, "\xe2\x95\x94"},
      {0xdc, "\xe2\x96\x84"},
      {0xff, "\xc2\xa0"},
  };
  for (const auto& c : cases) {
    Fill(0x07);
    InvalidateRender(&state);
    Frame(1, 1, false);
    Put(20, 3, std::string(1, static_cast<char>(c.cell)));
    std::string out = Frame(1, 1, false);
    EXPECT_EQ(Printable(out.substr(7, c.glyph.size())), Printable(c.glyph))
        << "byte " << static_cast<int>(c.cell);
  }
}

// ---- A terminal that draws ambiguous-width glyphs two cells wide ----

struct WideCase {
  const char* name;
  int column;
  std::string text;  // put on row 5 from `column`
  GlyphEncoding glyphs;
  std::string bytes;          // the frame that sends it, the cursor hidden
  unsigned char attr = 0x07;  // light grey on black unless a case says otherwise
};

void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }

class WideGlyphs : public RenderTest, public ::testing::WithParamInterface<WideCase> {};

// Every ambiguous glyph is drawn as a narrow one of the same look, so that each takes one cell
// and the cursor's column stays known; a glyph that is one byte is never changed.
TEST_P(WideGlyphs, AreDrawnNarrow) {
  const WideCase& c = GetParam();
  options.ambiguous_wide = true;
  options.glyphs = c.glyphs;
  Frame(1, 1, false);
  Put(c.column, 5, c.text, c.attr);
  std::string out = Frame(1, 1, false);
  EXPECT_EQ(Printable(out), Printable(c.bytes));
  if (c.glyphs == GlyphEncoding::kUtf8) {
    for (int i = 0; i < static_cast<int>(out.size());) {
      char32_t glyph = DecodeUtf8(out.c_str(), &i);
      for (const Cp437Glyph& g : Cp437Glyphs) {
        EXPECT_FALSE(g.unicode == glyph && g.width == kAmbiguous)
            << "U+" << std::hex << static_cast<unsigned>(glyph);
      }
    }
  }
}

const WideCase WideCases[] = {
    {"BoxLineThenLetter", 10, "\xc4x", GlyphEncoding::kUtf8, "\x1b[5;10H-x"},
    {"LetterThenBoxLine", 10, "x\xc4", GlyphEncoding::kUtf8, "\x1b[5;10Hx-"},
    {"TwoDoubleLines", 10, "\xcd\xcd", GlyphEncoding::kUtf8, "\x1b[5;10H--"},
    {"Corners", 10, "\xc9\xbb\xb3", GlyphEncoding::kUtf8, "\x1b[5;10H++|"},
    {"AccentedLetter", 10, "\x82x", GlyphEncoding::kUtf8, "\x1b[5;10Hex"},
    {"FullBlock", 10, "\xdbx", GlyphEncoding::kUtf8, "\x1b[5;10H\x1b[47m \x1b[40mx"},
    {"BrightFullBlock", 10, "\xdb\xdb", GlyphEncoding::kUtf8, "\x1b[5;10H\x1b[103m  ", 0x0E},
    {"HalfBlocks", 10, "\xdc\xdd\xdf", GlyphEncoding::kUtf8, "\x1b[5;10H\x1b[46m   ", 0x13},
    {"BlackSquare", 10, "\xfe", GlyphEncoding::kUtf8, "\x1b[5;10H\x1b[47m "},
    {"DarkShade", 10, "\xb2x", GlyphEncoding::kUtf8,
     "\x1b[5;10H\x1b[30;47m\xe2\x96\x91\x1b[37;40mx"},
    {"BrightDarkShade", 10, "\xb2", GlyphEncoding::kUtf8, "\x1b[5;10H\x1b[34;101m\xe2\x96\x91",
     0x1C},
    {"MediumShade", 10, "\xb1x", GlyphEncoding::kUtf8, "\x1b[5;10H\xe2\x96\x91x"},
    {"LightShadeIsNarrow", 10, "\xb0x", GlyphEncoding::kUtf8, "\x1b[5;10H\xe2\x96\x91x"},
    {"HeartSuit", 10, "\x03x", GlyphEncoding::kUtf8, "\x1b[5;10H*x"},
    {"NarrowControlGlyph", 10, "\x01x", GlyphEncoding::kUtf8, "\x1b[5;10H\xe2\x98\xbax"},
    {"InTheLastColumn", 79, "x\xc4y", GlyphEncoding::kUtf8, "\x1b[5;79Hx-\n\ry"},
    {"AsciiStandIns", 10, "\xc4\xdbx", GlyphEncoding::kAscii, "\x1b[5;10H-#x"},
    {"CodePage437", 10, "\xc4\xdbx", GlyphEncoding::kCp437, "\x1b[5;10H\xc4\xdbx"},
};
INSTANTIATE_TEST_SUITE_P(Render, WideGlyphs, ::testing::ValuesIn(WideCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, ANarrowedGlyphIsNeverSentAgainToMoveTheCursor) {
  options.ambiguous_wide = true;
  Put(10, 5, "\xdb");
  Frame(9, 5, true);
  EXPECT_EQ(Printable(Frame(11, 5, true)), Printable("\x1b[2C"));
  Put(8, 5, "a");
  Put(10, 5, "\xc4");
  Put(12, 5, "b");
  EXPECT_EQ(Printable(Frame(13, 5, true)), Printable("\x1b[3Da - b"));
  Put(11, 5, "c");
  Put(13, 5, "d");
  EXPECT_EQ(Printable(Frame(14, 5, true)), Printable("\x1b[2Dcbd")) << "b is one cell";
  Put(10, 5, "\xdb");
  Put(12, 5, "e");
  EXPECT_EQ(Printable(Frame(13, 5, true)), Printable("\x1b[4D\x1b[47m \x1b[C\x1b[40me"))
      << "the block as a blank in its colour; c is not sent again in another pen";
}

// The spinner stands still, and its box-line frames take one cell like the others.
TEST_F(RenderTest, SpinnerFramesInAWideTerminal) {
  options.ambiguous_wide = true;
  const std::string frames[] = {"\xb3", "/", "\xc4", "\\", "\xb3"};
  struct {
    bool cursor_visible;
    std::string bytes[5];
  } runs[] = {
      {true, {"\n\x1b[24C|", "\b/", "\b-", "\b\\", "\b|"}},
      {false, {"\x1b[21;25H|", "\b/", "\b-", "\b\\", "\b|"}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.cursor_visible ? "cursor visible" : "cursor hidden");
    Fill(0x0F);
    InvalidateRender(&state);
    Frame(1, 20, run.cursor_visible);
    for (int i = 0; i < 5; ++i) {
      Put(25, 21, frames[i], 0x0F);
      EXPECT_EQ(Printable(Frame(26, 21, run.cursor_visible)), Printable(run.bytes[i]))
          << "frame " << i;
    }
  }
}

// ---- A terminal with back colour erase ----

// A new screen is cleared in the background of most of its blanks, and only what differs from
// the cleared screen is sent.
TEST_F(RenderTest, WithBceANewScreenIsClearedInItsBackground) {
  options.bce = true;
  Put(1, 1, "top");
  Put(78, 25, "end");
  EXPECT_EQ(Printable(Frame(1, 1, true)),
            Printable("\x1b[0;37;40m\x1b[2J\x1b[Htop\x1b[25;78Hend\x1b[H\x1b[?25h"));
  EXPECT_EQ(Frame(1, 1, true), "");
  Fill(0x1F);
  Put(40, 12, "mid", 0x1F);
  EXPECT_EQ(Printable(Frame(1, 1, false)), Printable("\x1b[?25l\x1b[97;44m\x1b[2J\x1b[12;40Hmid"))
      << "on blue";
}

struct EraseCase {
  const char* name;
  int column, row, blanks;  // blue blanks from (column, row)
  std::string after;        // put in light grey right after them
  std::string bytes;        // the frame, the cursor hidden
};

void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.name; }

class BceErases : public RenderTest, public ::testing::WithParamInterface<EraseCase> {};

// A run of blanks goes as an erase where that is cheaper than spaces and the motion after them.
TEST_P(BceErases, ComeWhereCheaper) {
  const EraseCase& c = GetParam();
  options.bce = true;
  Frame(1, 1, false);
  Put(c.column, c.row, std::string(c.blanks, ' '), 0x17);
  Put(c.column + c.blanks, c.row, c.after);
  EXPECT_EQ(Printable(Frame(1, 1, false)), Printable(c.bytes));
}

const EraseCase EraseCases[] = {
    {"EchThenAGlyph", 10, 5, 20, "x", "\x1b[5;10H\x1b[44m\x1b[20X\x1b[20C\x1b[40mx"},
    {"ElToTheEndOfTheRow", 60, 7, 21, "", "\x1b[7;60H\x1b[44m\x1b[K"},
    {"FewBlanksAsSpaces", 10, 9, 3, "y", "\x1b[9;10H\x1b[44m   \x1b[40my"},
    {"EchWithNothingAfter", 10, 11, 20, "", "\x1b[11;10H\x1b[44m\x1b[20X"},
};
INSTANTIATE_TEST_SUITE_P(Render, BceErases, ::testing::ValuesIn(EraseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without bce an erase would fill with the terminal's own background: blanks go as spaces.
TEST_F(RenderTest, WithoutBceNothingIsErased) {
  Put(1, 1, "top");
  std::string first = Frame(1, 1, false);
  EXPECT_EQ(first.find("\x1b[2J"), std::string::npos);
  Put(10, 5, std::string(20, ' '), 0x17);
  Put(60, 7, std::string(21, ' '), 0x17);
  std::string out = Frame(1, 1, false);
  EXPECT_EQ(out.find('X'), std::string::npos) << Printable(out);
  EXPECT_EQ(out.find('K'), std::string::npos) << Printable(out);
}

// ---- Blanks and the pen ----

struct Change {
  int column;
  std::string text;
  unsigned char attr;
};

struct PenCase {
  const char* name;
  std::vector<Change> before;  // on row 5 of a light grey screen, sent first
  std::vector<Change> after;   // then these, sent in the frame under test
  std::string bytes;
};

void PrintTo(const PenCase& c, std::ostream* os) { *os << c.name; }

class BlanksAndPen : public RenderTest, public ::testing::WithParamInterface<PenCase> {};

TEST_P(BlanksAndPen, SendTheCheapestBytes) {
  const PenCase& c = GetParam();
  for (const Change& change : c.before) Put(change.column, 5, change.text, change.attr);
  Frame(1, 1, false);
  Frame(1, 1, false);
  for (const Change& change : c.after) Put(change.column, 5, change.text, change.attr);
  EXPECT_EQ(Printable(Frame(1, 1, false)), Printable(c.bytes));
}

const PenCase PenCases[] = {
    {"BlankOnANewBackgroundKeepsThePensForeground", {}, {{10, " ", 0x1E}}, "\x1b[5;10H\x1b[44m "},
    {"BlanksTakeTheForegroundOfTheGlyphAfterThem",
     {},
     {{10, "  x", 0x1E}},
     "\x1b[5;10H\x1b[93;44m  x"},
    {"BlankAfterAGlyphKeepsItsPen",
     {},
     {{10, "x", 0x1E}, {11, " ", 0x17}},
     "\x1b[5;10H\x1b[93;44mx "},
    {"ForegroundOfABlankAloneIsNotSent", {{10, " ", 0x07}}, {{10, " ", 0x0F}}, ""},
    {"BlankBetweenTwoChangesIsASpace", {}, {{10, "a", 0x07}, {12, "b", 0x07}}, "\x1b[5;10Ha b"},
    {"ThreeBlanksAreCheaperThanAMotion", {}, {{10, "a", 0x07}, {14, "b", 0x07}}, "\x1b[5;10Ha   b"},
    {"ManyBlanksAreAMotion", {}, {{10, "a", 0x07}, {20, "b", 0x07}}, "\x1b[5;10Ha\x1b[9Cb"},
    {"BlanksInThePensForegroundAreSentAgain",
     {},
     {{10, "a", 0x0F}, {12, "b", 0x0F}},
     "\x1b[5;10H\x1b[97ma b"},
    {"GlyphsInThePenAreSentAgain",
     {{11, "--", 0x07}},
     {{10, "a", 0x07}, {13, "b", 0x07}},
     "\x1b[5;10Ha--b"},
    {"GlyphsInAnotherPenAreSkipped",
     {{11, "-", 0x0E}, {20, "z", 0x07}},
     {{10, "a", 0x07}, {12, "b", 0x07}},
     "\x1b[5;10Ha\x1b[Cb"},
    {"BlankOnAnotherBackgroundIsSkipped",
     {{11, " ", 0x10}},
     {{10, "a", 0x07}, {12, "b", 0x07}},
     "\x1b[5;10Ha\x1b[Cb"},
};
INSTANTIATE_TEST_SUITE_P(Render, BlanksAndPen, ::testing::ValuesIn(PenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// After a frame that shows the cursor, or draws a new screen, the pen is left in the program's
// colours, so that the echo that follows is only its glyph; a small frame with the cursor hidden
// (a move of the highlight) leaves it as it is.
TEST_F(RenderTest, PenIsLeftInTheProgramsColoursAfterANewScreenOrForTyping) {
  text_attr = 0x07;
  Fill(0x0F);
  Put(1, 1, "x", 0x0E);
  std::string screen = Frame(1, 1, false);
  EXPECT_EQ(Printable(screen.substr(0, 23)), Printable("\x1b[?25l\x1b[H\x1b[0;93;40mx   "));
  EXPECT_EQ(Printable(screen.substr(screen.size() - 8)), Printable("   \x1b[37m"));
  Put(10, 5, "y", 0x0E);
  EXPECT_EQ(Printable(Frame(1, 1, false)), Printable("\x1b[5;10H\x1b[93my"));
  Put(10, 5, "z", 0x0E);
  EXPECT_EQ(Printable(Frame(11, 5, true)), Printable("\bz\x1b[37m\x1b[?25h"));
  Put(11, 5, "a", 0x07);
  EXPECT_EQ(Printable(Frame(12, 5, true)), Printable("a"));
}

// ---- The probe for the width of ambiguous glyphs ----

// The probe goes out after a frame, and the same cells rendered again put its cells and the
// cursor back.
TEST_F(RenderTest, WidthProbeThenItsCellsPutBack) {
  Put(1, 25, "ab");
  Frame(10, 5, true);
  std::string out;
  AppendWidthProbe(25, &state, &out);
  EXPECT_EQ(Printable(out + Frame(10, 5, true)),
            Printable("\x1b[25;1H\xe2\x96\x88\x1b[6n\x1b[25Hab\x1b[5;10H"));
  EXPECT_EQ(Frame(10, 5, true), "");
}

TEST(WidthProbe, OnlyWhereAGlyphCanBeWide) {
  EXPECT_TRUE(WantsWidthProbe({GlyphEncoding::kUtf8, ColorMode::kIndexed16, 25}));
  EXPECT_FALSE(WantsWidthProbe({GlyphEncoding::kAscii, ColorMode::kIndexed16, 25}));
  EXPECT_FALSE(WantsWidthProbe({GlyphEncoding::kCp437, ColorMode::kAnsiBbs, 25}));
}

TEST(WidthProbe, ReportsTellOneCellFromTwo) {
  const struct {
    int row, column;
    ProbeAnswer answer;
  } cases[] = {
      {25, 2, ProbeAnswer::kOneCell},     {25, 3, ProbeAnswer::kTwoCells},
      {24, 2, ProbeAnswer::kNotTheProbe}, {25, 1, ProbeAnswer::kNotTheProbe},
      {25, 9, ProbeAnswer::kNotTheProbe}, {1, 3, ProbeAnswer::kNotTheProbe},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadProbeReport(c.row, c.column, 25), c.answer) << c.row << ";" << c.column;
  }
  // On a window one row short the probe stands on its bottom row, 24.
  EXPECT_EQ(ReadProbeReport(24, 3, 24), ProbeAnswer::kTwoCells);
  EXPECT_EQ(ReadProbeReport(25, 3, 24), ProbeAnswer::kNotTheProbe);
}

// The answer is taken once, from the first report after the probe that is the probe's; the mode
// changes only where the answer differs from what the frames assumed.
TEST(WidthProbe, AnswerIsTakenOnceFromTheProbesReport) {
  struct Report {
    int reports, row, column;
    bool redraw;  // what ReadWidthAnswer says
  };
  const struct {
    const char* name;
    bool assumed_wide;
    std::vector<Report> reports;
    bool wide;  // the mode after them
  } cases[] = {
      {"NoReportYet", false, {{0, 0, 0, false}}, false},
      {"TwoCells", false, {{1, 25, 3, true}}, true},
      {"OneCell", false, {{1, 25, 2, false}}, false},
      {"OneCellWhereWideWasAssumed", true, {{1, 25, 2, true}}, false},
      {"AnotherReportFirst", false, {{1, 7, 40, false}, {2, 25, 3, true}}, true},
      {"OnlyTheFirstAnswerCounts", false, {{1, 25, 3, true}, {2, 25, 2, false}}, true},
      {"TheSameReportSeenAgain", false, {{1, 7, 40, false}, {1, 25, 3, false}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderOptions options{GlyphEncoding::kUtf8, ColorMode::kIndexed16, 25};
    options.ambiguous_wide = c.assumed_wide;
    WidthProbe probe;
    probe.waiting = true;
    for (const Report& r : c.reports) {
      EXPECT_EQ(ReadWidthAnswer(r.reports, r.row, r.column, &probe, &options), r.redraw);
    }
    EXPECT_EQ(options.ambiguous_wide, c.wide);
  }
}

// ---- Output for an ANSI-BBS terminal ----

// The bottom-right cell is erased in its background, never written: a terminal that wraps there
// would scroll the screen.
TEST_F(RenderTest, BottomRightCellOfATerminalThatMayWrap) {
  options.may_wrap = true;
  Frame(1, 1, false);
  Put(80, 25, "x", 0x1F);
  EXPECT_EQ(Printable(Frame(1, 1, false)), Printable("\x1b[44m\x1b[K"));
  EXPECT_EQ(Frame(1, 1, false), "") << "taken as shown";
  Put(80, 25, " ", 0x07);
  EXPECT_EQ(Printable(Frame(1, 1, false)), Printable("\x1b[40m\x1b[K"));
  Put(80, 24, "y", 0x07);
  Put(1, 25, "z", 0x07);
  EXPECT_EQ(Printable(Frame(1, 1, false)), Printable("\x1b[Ay\x1b[25Hz"))
      << "after the last column the cursor may be anywhere";
}

TEST_F(RenderTest, AnsiBbsMotionsHaveNoAbsoluteColumn) {
  Put(80, 5, "x");
  Frame(1, 1, false);
  Put(80, 5, "y");
  EXPECT_EQ(Printable(Frame(10, 5, true)), Printable("\x1b[5;80Hy\x1b[10G\x1b[?25h"));
  options.ansi_bbs_motions = true;
  Put(80, 5, "z");
  EXPECT_EQ(Printable(Frame(10, 5, true)), Printable("\x1b[70Cz\r\x1b[9C"));
}

// A caller's line gets no bare line feed, which some clients turn into CR LF: the cursor goes down
// by CR LF, CUD or CUP, whichever is shortest, and lands where it should either way.
TEST_F(RenderTest, AnsiBbsMotionsGoDownByCrLfNeverABareLineFeed) {
  options.ansi_bbs_motions = true;
  const struct {
    int from_column, from_row, column, row;
    std::string motion;
  } cases[] = {
      {10, 5, 1, 6, "\r\n"},    {40, 5, 1, 6, "\r\n"},      {10, 5, 2, 6, "\r\n\x1b[C"},
      {10, 5, 10, 6, "\x1b[B"}, {10, 5, 9, 6, "\x1b[B\b"},  {10, 5, 10, 7, "\x1b[2B"},
      {10, 5, 1, 7, "\x1b[7H"}, {10, 5, 3, 6, "\x1b[6;3H"}, {10, 5, 1, 9, "\x1b[9H"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Printable(c.motion));
    Fill(0x07);
    InvalidateRender(&state);
    Frame(c.from_column, c.from_row, true);
    EXPECT_EQ(Printable(Frame(c.column, c.row, true)), Printable(c.motion));
  }
  options.terminal_rows = 0;  // the rows below not known: no line feed at all
  Fill(0x07);
  InvalidateRender(&state);
  Frame(10, 5, true);
  EXPECT_EQ(Printable(Frame(2, 6, true)), Printable("\x1b[6;2H"));
}

// On a caller's line a frame that changes most of the screen starts with a clear in the
// background most of its blanks have, even where a difference would be shorter; a smaller change
// is a difference.
TEST_F(RenderTest, ALineClearsForAFrameThatChangesMostOfTheScreen) {
  options = RenderOptions{GlyphEncoding::kCp437, ColorMode::kAnsiBbs, 25};
  options.ansi_bbs_motions = true;
  options.may_wrap = true;
  options.clear_new_screens = true;
  for (int row = 1; row <= 25; ++row) Put(1, row, std::string(79, 'a'), 0x07);
  std::string first = Frame(1, 1, false);
  EXPECT_EQ(Printable(first.substr(0, 26)), Printable("\x1b[?25l\x1b[0;37;40m\x1b[2J\x1b[Haaa"));
  // Half the screen blue, the rest left: most of it changes, on the blue background.
  for (int row = 1; row <= 25; ++row) Put(1, row, std::string(80, ' '), 0x17);
  for (int row = 1; row <= 12; ++row) Put(1, row, std::string(79, 'a'), 0x07);
  std::string most = Frame(1, 1, false);
  EXPECT_EQ(Printable(most.substr(0, 20)), Printable("\x1b[44m\x1b[2J\x1b[H\x1b[40maaa"));
  // Without the rule the same change would be a difference.
  options.clear_new_screens = false;
  for (int row = 1; row <= 25; ++row) Put(1, row, std::string(79, 'a'), 0x07);
  Frame(1, 1, false);
  for (int row = 1; row <= 25; ++row) Put(1, row, std::string(80, ' '), 0x17);
  for (int row = 1; row <= 12; ++row) Put(1, row, std::string(79, 'a'), 0x07);
  EXPECT_EQ(Frame(1, 1, false).find("\x1b[2J"), std::string::npos);
  options.clear_new_screens = true;
  // A change of 1000 cells, half the screen, is no clear.
  for (int row = 1; row <= 25; ++row) Put(1, row, std::string(40, 'b'), 0x17);
  std::string half = Frame(1, 1, false);
  EXPECT_EQ(half.find("\x1b[2J"), std::string::npos) << Printable(half.substr(0, 40));
  for (int row = 1; row <= 25; ++row) Put(1, row, std::string(41, 'c'), 0x17);
  EXPECT_EQ(Printable(Frame(1, 1, false).substr(0, 7)), Printable("\x1b[2J\x1b[H"));
}

// Frames of random changes for an ANSI-BBS door: only the sequences such a terminal knows, and
// code page 437 bytes.
TEST_F(RenderTest, DoorOutputUsesOnlyAnsiBbsSequences) {
  options = RenderOptions{GlyphEncoding::kCp437, ColorMode::kAnsiBbs, 25};
  options.ansi_bbs_motions = true;
  options.may_wrap = true;
  unsigned seed = 12345;
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::string all;
  for (int frame = 0; frame < 200; ++frame) {
    for (int k = 0; k < 40; ++k) {
      int column = 1 + next(80), row = 1 + next(25);
      Put(column, row, std::string(1, static_cast<char>(next(256))),
          static_cast<unsigned char>(next(256)));
    }
    all += Frame(1 + next(80), 1 + next(25), next(2) == 0);
  }
  for (size_t i = 0; i < all.size(); ++i) {
    unsigned char c = all[i];
    if (c == '\n') {
      ASSERT_TRUE(i > 0 && all[i - 1] == '\r') << "a bare line feed at " << i;
    }
    if (c >= 0x20 || c == '\r' || c == '\n' || c == '\b') continue;
    ASSERT_EQ(c, 0x1b) << "control byte " << int{c} << " at " << i;
    ASSERT_EQ(all[i + 1], '[') << "at " << i;
    size_t end = all.find_first_of("HJKABCDmlh", i + 2);
    ASSERT_NE(end, std::string::npos);
    std::string params = all.substr(i + 2, end - i - 2);
    char final = all[end];
    if (final == 'l' || final == 'h') {
      EXPECT_EQ(params, "?25") << "at " << i;
    } else if (final == 'm') {
      size_t from = 0;
      while (from <= params.size()) {
        size_t semicolon = std::min(params.find(';', from), params.size());
        int p = std::atoi(params.substr(from, semicolon - from).c_str());
        EXPECT_TRUE(p == 0 || p == 1 || p == 5 || (p >= 30 && p <= 37) || (p >= 40 && p <= 47))
            << "SGR " << params << " at " << i;
        from = semicolon + 1;
      }
    } else {
      EXPECT_EQ(params.find_first_not_of("0123456789;"), std::string::npos) << params;
    }
    i = end;
  }
}

// ---- The frames that the program sends most ----

// The continue prompt's spinner at column 25, the cursor visible just after it.
TEST_F(RenderTest, SpinnerFrameIsABackspaceAndTheGlyph) {
  Frame(1, 20, true);
  Put(1, 21, "Press Enter to Continue", 0x0F);
  Put(25, 21, "\xb3", 0x0F);
  Frame(26, 21, true);  // the prompt and its first frame
  const std::string frames[] = {"/", "\xc4", "\\", "\xb3", "/"};
  const std::string glyphs[] = {"/", "\xe2\x94\x80", "\\", "\xe2\x94\x82", "/"};
  for (int i = 0; i < 5; ++i) {
    Put(25, 21, frames[i], 0x0F);
    std::string out = Frame(26, 21, true);
    EXPECT_EQ(Printable(out), Printable("\b" + glyphs[i]));
    EXPECT_LE(out.size(), 4u);
  }
}

// Given the cells written since the last frame, a frame does the work of those cells: a spinner
// frame looks at its one cell, a frame of nothing written at none, in every kind of output; a
// frame that is not told what changed compares every cell.
TEST_F(RenderTest, AFrameLooksAtTheCellsWrittenAlone) {
  struct Kind {
    const char* name;
    RenderOptions options;
  };
  RenderOptions bce{GlyphEncoding::kUtf8, ColorMode::kIndexed16, 25};
  bce.bce = true;
  RenderOptions door{GlyphEncoding::kCp437, ColorMode::kAnsiBbs, 25};
  door.ansi_bbs_motions = door.may_wrap = door.clear_new_screens = door.bce = true;
  RenderOptions wide{GlyphEncoding::kUtf8, ColorMode::kTrueColor, 25};
  wide.ambiguous_wide = true;
  const Kind kinds[] = {{"16 colours", options}, {"bce", bce}, {"door", door}, {"wide", wide}};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    options = kind.options;
    Fill(0x07);
    InvalidateRender(&state);
    Put(1, 21, "Press Enter to Continue", 0x0F);
    Put(25, 21, "\xb3", 0x0F);
    Frame(1, 1, false);
    EXPECT_GE(state.examined, kScreenColumns * kScreenRows) << "the first frame: every cell";
    ScreenChanges changes;
    for (const char* glyph : {"\xc4", "/"}) {
      ClearChanges(&changes);
      Put(25, 21, glyph, 0x0F);
      MarkChanged(&changes, 21, 25, 25);
      FrameOf(changes, 1, 1, false);
    }
    EXPECT_EQ(state.column, 26) << "the cursor just after the spinner";
    ClearChanges(&changes);
    Put(25, 21, "\\", 0x0F);
    MarkChanged(&changes, 21, 25, 25);
    EXPECT_EQ(Printable(FrameOf(changes, 1, 1, false)), Printable("\b\\"));
    EXPECT_EQ(state.examined, 2) << "the one cell, compared and drawn";
    ClearChanges(&changes);
    EXPECT_EQ(FrameOf(changes, 1, 1, false), "");
    EXPECT_EQ(state.examined, 0) << "nothing written, nothing looked at";
    // A cell written again as it was shows no change, and costs its one cell.
    MarkChanged(&changes, 21, 25, 25);
    EXPECT_EQ(FrameOf(changes, 1, 1, false), "");
    EXPECT_EQ(state.examined, 2);
    EXPECT_EQ(Frame(1, 1, false), "");
    EXPECT_GE(state.examined, kScreenColumns * kScreenRows) << "not told: every cell compared";
  }
}

// The menu's four captions in columns 15 to 27 of rows 15 to 18; one of them highlighted.
class HighlightTest : public RenderTest {
 protected:
  void Highlight(int item) {
    const char* captions[] = {" PPE CODER   ", " BOARD       ", " CREDITS     ", " QUIT        "};
    for (int i = 1; i <= 4; ++i) Put(15, 14 + i, captions[i - 1], i == item ? 0x1F : 0x0F);
  }
};

TEST_F(HighlightTest, OneMoveOfTheHighlightCostsAtMost52Bytes) {
  Highlight(1);
  Frame(1, 1, false);
  Highlight(2);
  std::string down = Frame(1, 1, false);
  EXPECT_EQ(Printable(down), Printable("\x1b[15;15H PPE CODER   \n\x1b[13D\x1b[44m BOARD       "));
  EXPECT_LE(down.size(), 52u);
  // Round the menu both ways, the wraps included.
  const int moves[] = {3, 4, 1, 4, 3, 2, 1};
  for (int item : moves) {
    Highlight(item);
    std::string out = Frame(1, 1, false);
    EXPECT_LE(out.size(), 52u) << "to item " << item << ": " << Printable(out);
  }
}

TEST_F(HighlightTest, WithTheTerminalRowsUnknown) {
  options.terminal_rows = 0;
  Highlight(1);
  Frame(1, 1, false);
  Highlight(2);
  EXPECT_LE(Frame(1, 1, false).size(), 52u);
}

// On the scripted console, through the console's own procedures: a typed character is echoed
// as exactly its glyph.
TEST(ScriptedRendering, EchoOfATypedCharacterIsItsGlyph) {
  StartScriptedConsole();
  SetBreakCheck(false);
  SetScriptedRendering(true);
  MoveCursor(10, 5);
  DelayMs(0);  // shows the first frame
  size_t shown = ScriptedOutput().size();
  ASSERT_GT(shown, 2000u);
  ScriptKeys("a");
  ASSERT_TRUE(RunUntilScriptEnds([] { ReadLineInput(); }));
  EXPECT_EQ(Printable(ScriptedOutput().substr(shown)), "a");
}

TEST(ScriptedRendering, BellIsRungOnce) {
  StartScriptedConsole();
  SetScriptedRendering(true);
  DelayMs(0);
  size_t shown = ScriptedOutput().size();
  WriteText("\a");
  DelayMs(0);
  DelayMs(0);
  EXPECT_EQ(ScriptedOutput().substr(shown), "\a");
}

}  // namespace
