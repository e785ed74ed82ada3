// The renderer's diff, its colour changes and its cursor motions.
#include "console/render.h"

#include <cstring>

#include "console/cp437.h"
#include "console/dos.h"

namespace {

// DOS colour numbers in the ANSI order: DOS 1 is blue, ANSI 1 is red.
constexpr int AnsiColors[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA text palette, for terminals that take 24-bit colours.
constexpr unsigned VgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Each glyph's bytes in UTF-8, made once.
struct Utf8Glyphs {
  char bytes[256][5];
  Utf8Glyphs() {
    for (int b = 0; b < 256; ++b) {
      int n = EncodeUtf8(Cp437Glyphs[b].unicode, bytes[b]);
      bytes[b][n] = '\0';
    }
  }
};
const Utf8Glyphs Utf8;

const char* GlyphBytes(unsigned char b, const RenderOptions& o) {
  return o.utf8 ? Utf8.bytes[b] : Cp437Glyphs[b].ascii;
}

// The block and shade glyphs, which some terminals draw two cells wide.
bool MayBeWide(unsigned char b) { return (b >= 176 && b <= 178) || (b >= 219 && b <= 223); }

// A blank shows only its background, so a change of its foreground alone is not worth sending.
bool LooksTheSame(const unsigned char* cell, const unsigned char* shown) {
  if (cell[0] != shown[0]) return false;
  bool blank = cell[0] == ' ' || cell[0] == 0 || cell[0] == 255;
  unsigned char mask = blank ? 0x70 : 0xFF;
  return (cell[1] & mask) == (shown[1] & mask);
}

void AppendNumber(std::string* out, int n) {
  char digits[12];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (k > 0) out->push_back(digits[--k]);
}

// One SGR parameter per aspect of a cell's look, so that a change sends only what differs.
struct Look {
  std::string foreground;
  std::string background;
  const char* bold;  // nullptr where the mode has no such aspect
  const char* blink;
  const char* reverse;
};

std::string TrueColor(int selector, unsigned rgb) {
  std::string s = selector == 38 ? "38;2;" : "48;2;";
  AppendNumber(&s, static_cast<int>(rgb >> 16));
  s += ';';
  AppendNumber(&s, static_cast<int>((rgb >> 8) & 0xFF));
  s += ';';
  AppendNumber(&s, static_cast<int>(rgb & 0xFF));
  return s;
}

Look LookOf(int attr, const RenderOptions& o) {
  int fg = attr & 15, bg = (attr >> 4) & 7;
  Look look{};
  look.blink = (attr & 0x80) ? "5" : "25";
  switch (o.colors) {
    case ColorMode::kIndexed16:
      look.foreground = std::to_string(fg < 8 ? 30 + AnsiColors[fg] : 90 + AnsiColors[fg - 8]);
      look.background = std::to_string(40 + AnsiColors[bg]);
      break;
    case ColorMode::kIndexed8Bold:
      look.foreground = std::to_string(30 + AnsiColors[fg & 7]);
      look.background = std::to_string(40 + AnsiColors[bg]);
      look.bold = fg >= 8 ? "1" : "22";
      break;
    case ColorMode::kTrueColor:
      look.foreground = TrueColor(38, VgaPalette[fg]);
      look.background = TrueColor(48, VgaPalette[bg]);
      break;
    case ColorMode::kNone:
      look.reverse = bg != 0 ? "7" : "27";
      break;
  }
  return look;
}

// Appends the SGR that changes the terminal from attribute `from` (-1: unknown) to `to`.
void AppendAttribute(int from, int to, const RenderOptions& o, std::string* out) {
  Look want = LookOf(to, o);
  std::string params;
  auto add = [&](const std::string& p) {
    if (p.empty()) return;
    if (!params.empty()) params += ';';
    params += p;
  };
  // The "off" parameters (22, 25, 27) are what a reset leaves anyway.
  auto add_if_on = [&](const char* p) {
    if (p != nullptr && p[0] != '2') add(p);
  };
  if (from < 0) {
    // From scratch: reset, then only what differs from the reset state.
    params = "0";
    add(want.foreground);
    add(want.background);
    add_if_on(want.bold);
    add_if_on(want.blink);
    add_if_on(want.reverse);
  } else {
    Look have = LookOf(from, o);
    if (want.foreground != have.foreground) add(want.foreground);
    if (want.background != have.background) add(want.background);
    auto differs = [](const char* a, const char* b) { return a != nullptr && std::strcmp(a, b); };
    if (differs(want.bold, have.bold)) add(want.bold);
    if (differs(want.blink, have.blink)) add(want.blink);
    if (differs(want.reverse, have.reverse)) add(want.reverse);
    if (params.empty()) return;
  }
  *out += "\x1b[";  // SGR: select graphic rendition
  *out += params;
  *out += 'm';
}

void AppendCsi(std::string* out, int n, char final) {
  *out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out->push_back(final);
}

// The cheapest bytes that move the terminal's cursor to (column, row).
std::string Motion(int column, int row, const unsigned char* cells, const RenderOptions& o,
                   const RenderState& s) {
  std::string best = "\x1b[";  // CUP: cursor position
  if (row != 1 || column != 1) AppendNumber(&best, row);
  if (column != 1) {
    best += ';';
    AppendNumber(&best, column);
  }
  best += 'H';
  if (s.row == 0) return best;

  std::string vertical;
  if (row > s.row) {
    // A line feed does not scroll while the terminal has rows below this one.
    bool feed_safe = o.terminal_rows >= row;
    if (feed_safe && row - s.row <= 2) {
      vertical.assign(row - s.row, '\n');
    } else {
      AppendCsi(&vertical, row - s.row, 'B');  // CUD: cursor down
    }
  } else if (row < s.row) {
    AppendCsi(&vertical, s.row - row, 'A');  // CUU: cursor up
  }

  std::string horizontal;
  if (column == 1) {
    if (s.column != 1) horizontal = "\r";  // a line feed alone keeps column 1
  } else if (s.column == 0) {
    horizontal = "\x1b[";  // CHA: cursor to an absolute column
    AppendNumber(&horizontal, column);
    horizontal += 'G';
  } else if (column == s.column - 1) {
    horizontal = "\b";
  } else if (column < s.column) {
    AppendCsi(&horizontal, s.column - column, 'D');  // CUB: cursor back
  } else if (column > s.column) {
    AppendCsi(&horizontal, column - s.column, 'C');  // CUF: cursor forward
    // On the same row, a few unchanged cells can simply be sent again.
    if (row == s.row && column - s.column <= 4) {
      std::string again;
      for (int c = s.column; c < column; ++c) {
        int i = CellOffset(c, row);
        unsigned char glyph = cells[i];
        const char* g = GlyphBytes(glyph, o);
        if (cells[i + 1] != s.attr || g[0] == '\0' || g[1] != '\0' || MayBeWide(glyph)) {
          again.clear();
          break;
        }
        again += g;
      }
      if (!again.empty() && again.size() < horizontal.size()) horizontal = again;
    }
  }
  std::string relative = vertical + horizontal;
  return relative.size() < best.size() ? relative : best;
}

}  // namespace

void InvalidateRender(RenderState* state) {
  state->valid = false;
  state->column = 0;
  state->row = 0;
  state->attr = -1;
  state->visible = -1;
}

std::string AttributeSgr(int attr, const RenderOptions& options) {
  std::string out;
  AppendAttribute(-1, attr, options, &out);
  return out;
}

void RenderFrame(const unsigned char* cells, int cursor_column, int cursor_row, bool cursor_visible,
                 int bells, const RenderOptions& options, RenderState* state, std::string* out) {
  out->append(bells, '\a');
  if (!cursor_visible && state->visible != 0) {
    *out += "\x1b[?25l";  // DECTCEM: hide the cursor
    state->visible = 0;
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      int i = CellOffset(column, row);
      if (state->valid && LooksTheSame(&cells[i], &state->shown[i])) continue;
      if (state->row != row || state->column != column) {
        *out += Motion(column, row, state->shown, options, *state);
        state->row = row;
        state->column = column;
      }
      if (state->attr != cells[i + 1]) {
        AppendAttribute(state->attr, cells[i + 1], options, out);
        state->attr = cells[i + 1];
      }
      *out += GlyphBytes(cells[i], options);
      state->shown[i] = cells[i];
      state->shown[i + 1] = cells[i + 1];
      // Autowrap is off, so the cursor stays in the last column; after a glyph that may be
      // drawn wide, the column is not known for sure.
      bool unsure = column == kScreenColumns || (options.utf8 && MayBeWide(cells[i]));
      state->column = unsure ? 0 : column + 1;
    }
  }
  state->valid = true;
  if (cursor_visible) {
    if (state->row != cursor_row || state->column != cursor_column) {
      *out += Motion(cursor_column, cursor_row, state->shown, options, *state);
      state->row = cursor_row;
      state->column = cursor_column;
    }
    if (state->visible != 1) {
      *out += "\x1b[?25h";  // DECTCEM: show the cursor
      state->visible = 1;
    }
  }
}
