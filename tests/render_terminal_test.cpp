// The renderer's frames read back through a terminal (libvterm): screens of random changes, in
// every kind of output, must show each cell, its colours and the cursor as the program means
// them, frame after frame.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/dos.h"
#include "console/render.h"
#include "console/terminal/font_fallback.h"

namespace {

constexpr int kFrames = 80;
constexpr unsigned kSeed = 20261222;

// DOS colour numbers in the ANSI order and back (the map is its own inverse).
constexpr int AnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr unsigned VgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

struct OutputCase {
  const char* name;
  RenderOptions options;
  bool autowrap;  // the terminal wraps at the last column (the program could not turn it off)
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

RenderOptions With(RenderOptions o, bool wide, bool bbs) {
  o.ambiguous_wide = wide;
  o.ansi_bbs_motions = bbs;
  o.may_wrap = bbs;
  return o;
}

// Recorded from a console font that lacks the half blocks and the dark shade.
const std::array<unsigned char, 256>& FontGlyphs() {
  static const std::array<unsigned char, 256> glyphs = [] {
    std::vector<char32_t> map;
    for (int b = 0; b < 256; ++b) {
      if (b != 0xB2 && (b < 0xDC || b > 0xDF)) map.push_back(Cp437Glyphs[b].unicode);
    }
    std::sort(map.begin(), map.end());
    map.erase(std::unique(map.begin(), map.end()), map.end());
    return ChooseFontGlyphs(map);
  }();
  return glyphs;
}

RenderOptions WithFont(RenderOptions o) {
  o.glyph_map = FontGlyphs().data();
  return o;
}

// A terminal with back colour erase, as libvterm is: blanks may go as erases.
RenderOptions WithBce(RenderOptions o) {
  o.bce = true;
  return o;
}

using G = GlyphEncoding;
using M = ColorMode;
const OutputCase OutputCases[] = {
    {"Utf8Sixteen", {G::kUtf8, M::kIndexed16, 25}, false},
    {"Utf8EightBold", {G::kUtf8, M::kIndexed8Bold, 25}, false},
    {"Utf8TrueColor", {G::kUtf8, M::kTrueColor, 25}, false},
    {"Utf8NoColour", {G::kUtf8, M::kNone, 25}, false},
    {"Utf8RowsUnknown", {G::kUtf8, M::kIndexed16, 0}, false},
    {"AsciiSixteen", {G::kAscii, M::kIndexed16, 25}, false},
    {"Utf8AmbiguousWide", With({G::kUtf8, M::kIndexed16, 25}, true, false), false},
    {"Utf8FontFallback", WithFont({G::kUtf8, M::kIndexed16, 25}), false},
    {"Utf8SixteenBce", WithBce({G::kUtf8, M::kIndexed16, 25}), false},
    {"Utf8EightBoldBce", WithBce({G::kUtf8, M::kIndexed8Bold, 25}), false},
    {"Utf8TrueColorBce", WithBce({G::kUtf8, M::kTrueColor, 25}), false},
    {"Utf8NoColourBce", WithBce({G::kUtf8, M::kNone, 25}), false},
    {"Utf8RowsUnknownBce", WithBce({G::kUtf8, M::kIndexed16, 0}), false},
    {"AsciiSixteenBce", WithBce({G::kAscii, M::kIndexed16, 25}), false},
    {"Utf8AmbiguousWideBce", WithBce(With({G::kUtf8, M::kIndexed16, 25}, true, false)), false},
    {"DoorCodePage437", With({G::kCp437, M::kAnsiBbs, 25}, false, true), true},
    {"DoorUtf8", With({G::kUtf8, M::kAnsiBbs, 25}, false, true), true},
    {"DoorAscii", With({G::kAscii, M::kAnsiBbs, 25}, false, true), true},
};

class RenderedOnATerminal : public ::testing::TestWithParam<OutputCase> {
 protected:
  void SetUp() override {
    vt_ = vterm_new(kScreenRows, kScreenColumns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    if (!GetParam().autowrap) Feed("\x1b[?7l");  // DECAWM off, as the terminal's take-over does
    InvalidateRender(&state_);
  }
  void TearDown() override { vterm_free(vt_); }

  // Gives the terminal a frame; code page 437 bytes as the characters they show, as a door's
  // caller's terminal does.
  void Feed(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
      if (c < 0x80 || GetParam().options.glyphs != G::kCp437) {
        text.push_back(static_cast<char>(c));
        continue;
      }
      char utf8[4];
      text.append(utf8, static_cast<size_t>(EncodeUtf8(Cp437Glyphs[c].unicode, utf8)));
    }
    vterm_input_write(vt_, text.data(), text.size());
  }

  // The character the cell's byte should show as.
  char32_t Expected(unsigned char b) const {
    const RenderOptions& o = GetParam().options;
    unsigned char g = o.glyph_map != nullptr ? o.glyph_map[b] : b;
    bool control = g < 0x20 || g == 0x7F;
    if (o.glyphs == G::kAscii || (o.glyphs == G::kCp437 && control)) {
      return static_cast<unsigned char>(Cp437Glyphs[g].ascii[0]);
    }
    return Cp437Glyphs[g].unicode;
  }

  int DosOf(VTermColor color) const {
    if (VTERM_COLOR_IS_INDEXED(&color)) {
      int idx = color.indexed.idx;
      return idx < 8 ? AnsiOfDos[idx] : idx < 16 ? 8 + AnsiOfDos[idx - 8] : -1;
    }
    if (VTERM_COLOR_IS_RGB(&color)) {
      unsigned rgb = (unsigned{color.rgb.red} << 16) | (unsigned{color.rgb.green} << 8) |
                     unsigned{color.rgb.blue};
      for (int c = 0; c < 16; ++c) {
        if (VgaPalette[c] == rgb) return c;
      }
    }
    return -1;  // the default colour: never what a cell asks for
  }

  // What differs between the terminal's cell and the program's, or "".
  std::string Mismatch(int column, int row, const unsigned char* cells) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    int i = CellOffset(column, row);
    unsigned char b = cells[i], attr = cells[i + 1];
    bool blank = b == 0 || b == ' ' || b == 0xFF;
    bool last = column == kScreenColumns && row == kScreenRows;
    const RenderOptions& o = GetParam().options;
    char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
    char32_t want = Expected(b);
    int fg = attr & 15, bg = (attr >> 4) & 7;
    if (o.ambiguous_wide && Cp437Glyphs[b].width == kAmbiguous) {
      // Where ambiguous glyphs are two cells wide, each is drawn narrow and looks the same: a
      // block as a blank in its colour, the dark shade as the light one in the other colours,
      // the medium shade as the light one, anything else as its ASCII stand-in.
      want = static_cast<unsigned char>(Cp437Glyphs[b].ascii[0]);
      if (b == 0xDB || b == 0xDC || b == 0xDD || b == 0xDF || b == 0xFE) {
        want = U' ';
        blank = true;
        bg = fg;
      } else if (b == 0xB2) {
        want = U'░';
        std::swap(fg, bg);
      } else if (b == 0xB1) {
        want = U'░';
      }
    }
    if (o.may_wrap && last) want = U' ';  // erased, never written
    bool shown_blank = shown == U' ' || shown == 0xA0;
    if (shown != want && !(shown_blank && (blank || (o.may_wrap && last)))) {
      return "glyph U+" + std::to_string(shown) + " for byte " + std::to_string(b);
    }
    bool glyph_shows = !blank && !(o.may_wrap && last);
    switch (o.colors) {
      case M::kNone:
        if (cell.attrs.reverse != (bg != 0)) return "reverse " + std::to_string(attr);
        return "";
      case M::kIndexed16:
      case M::kTrueColor:
        if (glyph_shows && DosOf(cell.fg) != fg) return "fg for attr " + std::to_string(attr);
        break;
      case M::kIndexed8Bold:
      case M::kAnsiBbs:
        if (glyph_shows && (DosOf(cell.fg) != (fg & 7) || cell.attrs.bold != (fg >= 8))) {
          return "fg or bold for attr " + std::to_string(attr);
        }
        break;
    }
    if (DosOf(cell.bg) != bg) return "bg for attr " + std::to_string(attr);
    if (glyph_shows && cell.attrs.blink != ((attr & 0x80) != 0)) return "blink";
    return "";
  }

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  RenderState state_{};
};

// A byte for a random cell: blanks most often, as on the program's screens, then letters, lines
// and blocks, then any byte.
unsigned char RandomGlyph(std::mt19937* random) {
  static const unsigned char common[] = {' ',  ' ',  ' ',  0,    0xFF, 'a',  'Z',  '-',  0xC4,
                                         0xB3, 0xCD, 0xDB, 0xDC, 0xDF, 0xB0, 0xB1, 0xB2, 0x82};
  std::uniform_int_distribution<int> pick(0, 3);
  if (pick(*random) > 0) {
    std::uniform_int_distribution<size_t> which(0, sizeof common - 1);
    return common[which(*random)];
  }
  return static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 255)(*random));
}

unsigned char RandomAttr(std::mt19937* random) {
  static const unsigned char common[] = {0x07, 0x0F, 0x1F, 0x09, 0x01, 0x08, 0x4E, 0x70};
  std::uniform_int_distribution<int> pick(0, 4);
  if (pick(*random) > 0) {
    std::uniform_int_distribution<size_t> which(0, sizeof common - 1);
    return common[which(*random)];
  }
  return static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 255)(*random));
}

// A whole screen of random cells.
void FillRandomly(std::mt19937* random, unsigned char* cells) {
  for (int i = 0; i < kScreenBytes; i += kCellBytes) {
    cells[i] = RandomGlyph(random);
    cells[i + 1] = RandomAttr(random);
  }
}

// The erases (ED, EL, ECH) among a frame's bytes.
int CountErases(const std::string& out) {
  int n = 0;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] != '\x1b' || out[i + 1] != '[') continue;
    size_t end = i + 2;
    while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
    if (end < out.size() && (out[end] == 'J' || out[end] == 'K' || out[end] == 'X')) ++n;
  }
  return n;
}

// Marks the cell at offset i as written.
void MarkCell(ScreenChanges* changes, int i) {
  int row = i / kRowBytes + 1, column = (i % kRowBytes) / kCellBytes + 1;
  MarkChanged(changes, row, column, column);
}

// One frame's random changes, each cell written marked in `changes`: runs of new cells, as text
// and images are written, and on every third frame long runs of blanks, as a screen's empty rows
// and the space beside its text; every tenth frame changes most of the screen.
void EditRandomly(int frame, std::mt19937* random, unsigned char* cells, ScreenChanges* changes) {
  std::uniform_int_distribution<int> columns(1, kScreenColumns), rows(1, kScreenRows);
  std::uniform_int_distribution<int> lengths(1, 30), edits(0, 12), coin(0, 1);
  std::uniform_int_distribution<int> blank_lengths(10, 2 * kScreenColumns);
  int count = frame % 10 == 9 ? 200 : edits(*random);
  for (int e = 0; e < count; ++e) {
    int i = CellOffset(columns(*random), rows(*random));
    unsigned char attr = RandomAttr(random);
    for (int n = lengths(*random); n > 0 && i < kScreenBytes; --n, i += 2) {
      cells[i] = RandomGlyph(random);
      cells[i + 1] = coin(*random) ? attr : RandomAttr(random);
      MarkCell(changes, i);
    }
  }
  for (int e = frame % 3 == 1 ? 4 : 0; e > 0; --e) {
    int i = CellOffset(columns(*random), rows(*random));
    unsigned char attr = RandomAttr(random);
    for (int n = blank_lengths(*random); n > 0 && i < kScreenBytes; --n, i += 2) {
      cells[i] = coin(*random) ? ' ' : 0;
      cells[i + 1] = attr;
      MarkCell(changes, i);
    }
  }
}

TEST_P(RenderedOnATerminal, ShowsEveryCellAndTheCursor) {
  std::mt19937 random(kSeed);
  unsigned char cells[kScreenBytes];
  FillRandomly(&random, cells);
  std::uniform_int_distribution<int> columns(1, kScreenColumns), rows(1, kScreenRows);
  std::uniform_int_distribution<int> coin(0, 1);
  int erases = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    ScreenChanges changes;
    ClearChanges(&changes);
    EditRandomly(frame, &random, cells, &changes);
    int cursor_column = columns(random), cursor_row = rows(random);
    bool visible = coin(random);
    std::string out;
    RenderFrame(cells, cursor_column, cursor_row, visible, 0, RandomAttr(&random),
                GetParam().options, &state_, &out);
    Feed(out);
    erases += CountErases(out);
    int wrong = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        std::string mismatch = Mismatch(column, row, cells);
        if (!mismatch.empty() && ++wrong <= 5) {
          ADD_FAILURE() << "column " << column << ", row " << row << ": " << mismatch;
        }
      }
    }
    ASSERT_EQ(wrong, 0);
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
    if (visible) {
      ASSERT_EQ(cursor.col + 1, cursor_column);
      ASSERT_EQ(cursor.row + 1, cursor_row);
    }
  }
  const RenderOptions& o = GetParam().options;
  if (o.bce && o.colors != M::kNone) {
    EXPECT_GT(erases, kFrames / 3) << "blanks erased in their background";
  } else if (!o.may_wrap) {
    EXPECT_EQ(erases, 0) << "an erase fills with the terminal's default background";
  }
}

// A frame given the cells written since the last one looks at those alone, and sends what a
// frame that compares every cell sends, byte for byte, leaving the same idea of the terminal.
TEST_P(RenderedOnATerminal, FramesGivenTheirChangesSendWhatFramesComparingEveryCellSend) {
  std::mt19937 random(kSeed + 1);
  unsigned char cells[kScreenBytes];
  FillRandomly(&random, cells);
  std::uniform_int_distribution<int> columns(1, kScreenColumns), rows(1, kScreenRows);
  std::uniform_int_distribution<int> coin(0, 1);
  RenderState scoped = state_;
  for (int frame = 0; frame < kFrames; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    ScreenChanges changes;
    ClearChanges(&changes);
    if (frame % 5 != 4) EditRandomly(frame, &random, cells, &changes);  // and frames of none
    int cursor_column = columns(random), cursor_row = rows(random);
    bool visible = coin(random);
    int text_attr = RandomAttr(&random);
    std::string whole, given;
    RenderFrame(cells, cursor_column, cursor_row, visible, 0, text_attr, GetParam().options,
                &state_, &whole);
    RenderFrame(cells, cursor_column, cursor_row, visible, 0, text_attr, GetParam().options,
                &scoped, &given, &changes);
    ASSERT_EQ(given, whole);
    ASSERT_EQ(0, std::memcmp(scoped.shown, state_.shown, sizeof scoped.shown));
    ASSERT_EQ(scoped.column, state_.column);
    ASSERT_EQ(scoped.row, state_.row);
    ASSERT_EQ(scoped.attr, state_.attr);
    if (frame % 5 == 4) {
      // Only the cells that the cursor's motion may send again.
      EXPECT_LE(scoped.examined, kScreenColumns);
      EXPECT_GE(state_.examined, kScreenColumns * GetParam().options.rows);
    }
  }
}

// Frames of one cell written, or none, as the spinner and typing make them, anywhere on the
// screen (its last cell too), a blank, a glyph, the same cell again: given their changes they send
// what frames comparing every cell send.
TEST_P(RenderedOnATerminal, OneCellFramesGivenTheirChangesSendWhatComparingEveryCellSends) {
  std::mt19937 random(kSeed + 2);
  unsigned char cells[kScreenBytes];
  FillRandomly(&random, cells);
  std::uniform_int_distribution<int> columns(1, kScreenColumns), rows(1, kScreenRows);
  std::uniform_int_distribution<int> coin(0, 1), kind(0, 5);
  RenderState scoped = state_;
  std::string first;
  RenderFrame(cells, 1, 1, false, 0, -1, GetParam().options, &state_, &first);
  RenderFrame(cells, 1, 1, false, 0, -1, GetParam().options, &scoped, &first);
  int column = 25, row = 21;
  for (int frame = 0; frame < 20 * kFrames; ++frame) {
    SCOPED_TRACE(::testing::Message() << "frame " << frame);
    ScreenChanges changes;
    ClearChanges(&changes);
    int k = kind(random);
    if (k == 0) {  // anywhere, the last cell of the screen too
      column = columns(random);
      row = rows(random);
    } else if (k == 1) {  // typing on
      column = column % kScreenColumns + 1;
    }
    int i = CellOffset(column, row);
    if (k != 5) {                                                        // 5: nothing written
      if (k != 4) cells[i] = coin(random) ? RandomGlyph(&random) : ' ';  // 4: written as it was
      if (coin(random)) cells[i + 1] = RandomAttr(&random);
      MarkChanged(&changes, row, column, column);
    }
    bool visible = coin(random);
    int cursor_column = visible && coin(random) ? columns(random) : column % kScreenColumns + 1;
    int text_attr = coin(random) ? cells[i + 1] : RandomAttr(&random);
    std::string whole, given;
    RenderFrame(cells, cursor_column, row, visible, 0, text_attr, GetParam().options, &state_,
                &whole);
    RenderFrame(cells, cursor_column, row, visible, 0, text_attr, GetParam().options, &scoped,
                &given, &changes);
    ASSERT_EQ(given, whole);
    ASSERT_EQ(0, std::memcmp(scoped.shown, state_.shown, sizeof scoped.shown));
    ASSERT_EQ(scoped.column, state_.column);
    ASSERT_EQ(scoped.row, state_.row);
    ASSERT_EQ(scoped.attr, state_.attr);
    ASSERT_EQ(scoped.visible, state_.visible);
    ASSERT_LE(scoped.examined, kScreenColumns);
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, RenderedOnATerminal, ::testing::ValuesIn(OutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
