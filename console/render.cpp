// The renderer's diff, its colour changes and its cursor motions, for each glyph encoding and
// colour mode it knows.
#include "console/render.h"

#include <algorithm>
#include <cstring>

#include "console/cp437.h"
#include "console/dos.h"

namespace {

// DOS colour numbers in the ANSI order: DOS 1 is blue, ANSI 1 is red.
constexpr int AnsiColors[kBaseColors] = {0, 4, 2, 6, 1, 5, 3, 7};

// Beyond the attribute byte, in a pen only: the background is the bright colour of its bits (a
// glyph's bright foreground turned into a background, for a terminal that draws blocks wide).
constexpr int kBrightBackgroundBit = 0x100;

// A frame that changes more cells than this leaves the pen in the program's colours.
constexpr int kPenSettleCells = kScreenColumns;

// A frame that changes more cells than this may clear the screen first, where that is cheaper.
constexpr int kClearWorthCells = kScreenColumns;
// A frame that changes more cells than this, half the screen, changes most of it.
constexpr int kMostOfTheScreenCells = kScreenBytes / kCellBytes / 2;

// Line feeds move the cursor down this many rows at most; CUD is as short beyond.
constexpr int kLineFeedsWorthRows = 2;

// How far PenFor looks ahead for the glyph that a blank's pen could be chosen for.
constexpr int kPenLookAheadCells = kScreenColumns;

// Each glyph's bytes in each encoding, made once.
struct GlyphTables {
  char utf8[256][5];
  char cp437[256][2];
  GlyphTables() {
    for (int b = 0; b < 256; ++b) {
      int n = EncodeUtf8(Cp437Glyphs[b].unicode, utf8[b]);
      utf8[b][n] = '\0';
      // The control bytes would act instead of showing: they go as their stand-ins.
      bool control = b < 0x20 || b == 0x7F;
      cp437[b][0] = control ? Cp437Glyphs[b].ascii[0] : static_cast<char>(b);
      cp437[b][1] = '\0';
    }
  }
};
const GlyphTables Glyphs;

unsigned char DrawnGlyph(unsigned char b, const RenderOptions& o) {
  return o.glyph_map != nullptr ? o.glyph_map[b] : b;
}

// The bytes of glyph g (a byte already through the glyph map) in the terminal's encoding.
const char* EncodedGlyph(unsigned char g, const RenderOptions& o) {
  switch (o.glyphs) {
    case GlyphEncoding::kUtf8:
      return Glyphs.utf8[g];
    case GlyphEncoding::kCp437:
      return Glyphs.cp437[g];
    case GlyphEncoding::kAscii:
      break;
  }
  return Cp437Glyphs[g].ascii;
}

bool IsBlank(unsigned char b) { return b == ' ' || b == 0 || b == 255; }

// The bytes of the cells drawn: the first o.rows rows.
int DrawnBytes(const RenderOptions& o) { return o.rows * kRowBytes; }

bool SameBackground(int a, int b) {
  constexpr int kBackground = kBackgroundMask | kBrightBackgroundBit;
  return (a & kBackground) == (b & kBackground);
}

// A cell as it is drawn: the glyph sent, in what pen, and whether only its background shows.
struct DrawnCell {
  unsigned char glyph;  // through the glyph map, and narrowed where it had to be
  int pen;              // the attribute, or for a narrowed glyph the pen of its look
  bool blank;
  bool narrowed;  // drawn as another glyph or in other colours than the cell's own
};

constexpr int kScreenCells = kScreenBytes / kCellBytes;

// The pen whose background is colour `color` (0 to 15), its foreground and blink from attr.
int PenWithBackground(int color, int attr) {
  return (attr & (kForegroundMask | kBlinkBit)) | ((color % kBaseColors) << kBackgroundShift) |
         (color >= kBaseColors ? kBrightBackgroundBit : 0);
}

// Only a Unicode character can be drawn wide; a byte of code page 437 or ASCII takes one cell.
// Where the terminal draws ambiguous glyphs two cells wide, each is drawn as a narrow glyph of
// the same look (cp437.h's NarrowLooks), or as its ASCII stand-in.
DrawnCell DrawCell(const unsigned char* cell, const RenderOptions& o) {
  unsigned char g = DrawnGlyph(cell[0], o);
  int attr = cell[1];
  DrawnCell d{g, attr, IsBlank(cell[0]), false};
  if (!o.ambiguous_wide || o.glyphs != GlyphEncoding::kUtf8 || Cp437Glyphs[g].width != kAmbiguous) {
    return d;
  }
  d.narrowed = true;
  d.glyph = static_cast<unsigned char>(Cp437Glyphs[g].ascii[0]);
  for (const NarrowLook& look : NarrowLooks) {
    if (look.glyph != g) continue;
    int fg = attr & kForegroundMask, bg = (attr & kBackgroundMask) >> kBackgroundShift;
    switch (look.form) {
      case NarrowForm::kForegroundBlank:
        d.glyph = ' ';
        d.pen = PenWithBackground(fg, attr);
        d.blank = true;
        break;
      case NarrowForm::kLightShade:
        d.glyph = kLightShadeGlyph;
        break;
      case NarrowForm::kInverseLightShade:
        d.glyph = kLightShadeGlyph;
        d.pen = PenWithBackground(fg, (attr & kBlinkBit) | bg);
        break;
    }
  }
  return d;
}

// A blank shows only its background, so a change of its foreground alone is not worth sending.
bool LooksTheSame(const unsigned char* cell, const unsigned char* shown) {
  if (cell[0] != shown[0]) return false;
  return IsBlank(cell[0]) ? SameBackground(cell[1], shown[1]) : cell[1] == shown[1];
}

// The cells of one frame: on each row the span of columns that may have changed (the scope;
// every cell outside it is as the terminal shows it), each cell as drawn, made when it is first
// needed, and the count of cells looked at.
struct FrameCells {
  const unsigned char* cells;
  const RenderOptions* options;
  ScreenChanges scope;
  int examined;
  unsigned long long made[(kScreenCells + 63) / 64];  // bit k: drawn[k] is made
  DrawnCell drawn[kScreenCells];
};

// The cell at offset i as drawn.
const DrawnCell& DrawnAt(FrameCells* f, int i) {
  int k = i / kCellBytes;
  unsigned long long bit = 1ull << (k % 64);
  if ((f->made[k / 64] & bit) == 0) {
    f->drawn[k] = DrawCell(&f->cells[i], *f->options);
    f->made[k / 64] |= bit;
    ++f->examined;
  }
  return f->drawn[k];
}

// The first cell at or after offset i that is in the frame's scope, as an offset, or -1.
int NextInScope(const FrameCells& f, int i) {
  int row = i / kRowBytes + 1;
  int column = (i % kRowBytes) / kCellBytes + 1;
  if (row > f.options->rows) return -1;
  if (RowChanged(f.scope, row)) {
    if (column < f.scope.first[row]) column = f.scope.first[row];
    if (column <= f.scope.last[row]) return CellOffset(column, row);
  }
  if (row == f.options->rows) return -1;
  row = LowestRow(RowsChanged(f.scope, row + 1, f.options->rows));
  return row == 0 ? -1 : CellOffset(f.scope.first[row], row);
}

// True where the cell at offset i looks other than the terminal shows it.
bool Changed(FrameCells* f, int i, const RenderState& s) {
  ++f->examined;
  return !s.valid || !LooksTheSame(&f->cells[i], &s.shown[i]);
}

// True when a cell drawn in the pen looks as the cell asks.
bool PenShows(int pen, const unsigned char* cell) {
  if (pen < 0) return false;
  return IsBlank(cell[0]) ? SameBackground(pen, cell[1]) : pen == cell[1];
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

bool IsOff(const char* p) { return p != nullptr && p[0] == '2'; }  // 22, 25, 27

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
  int fg = attr & kForegroundMask, bg = (attr & kBackgroundMask) >> kBackgroundShift;
  if (attr & kBrightBackgroundBit) bg += kBaseColors;
  Look look{};
  look.blink = (attr & kBlinkBit) ? "5" : "25";
  switch (o.colors) {
    case ColorMode::kIndexed16:
      look.foreground = std::to_string(fg < kBaseColors ? 30 + AnsiColors[fg]
                                                        : 90 + AnsiColors[fg - kBaseColors]);
      look.background = std::to_string(bg < kBaseColors ? 40 + AnsiColors[bg]
                                                        : 100 + AnsiColors[bg - kBaseColors]);
      break;
    case ColorMode::kIndexed8Bold:
    case ColorMode::kAnsiBbs:
      // No bright backgrounds: a bright one is drawn in its base colour.
      look.foreground = std::to_string(30 + AnsiColors[fg % kBaseColors]);
      look.background = std::to_string(40 + AnsiColors[bg % kBaseColors]);
      look.bold = fg >= kBaseColors ? "1" : "22";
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
  Look have = LookOf(from < 0 ? 0 : from, o);
  // An ANSI-BBS terminal turns bold and blinking off only with a reset.
  auto turned_off = [](const char* w, const char* h) { return IsOff(w) && !IsOff(h); };
  bool reset =
      from < 0 || (o.colors == ColorMode::kAnsiBbs &&
                   (turned_off(want.bold, have.bold) || turned_off(want.blink, have.blink)));
  std::string params;
  auto add = [&](const std::string& p) {
    if (p.empty()) return;
    if (!params.empty()) params += ';';
    params += p;
  };
  // The "off" parameters (22, 25, 27) are what a reset leaves anyway.
  auto add_if_on = [&](const char* p) {
    if (p != nullptr && !IsOff(p)) add(p);
  };
  if (reset) {
    params = "0";
    add(want.foreground);
    add(want.background);
    add_if_on(want.bold);
    add_if_on(want.blink);
    add_if_on(want.reverse);
  } else {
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

// Where the terminal's cursor stands: 0 where not known.
struct Position {
  int column;
  int row;
};

// The bytes that move the cursor along its row from `from` (0: not known) to `column`.
std::string ColumnMotion(int column, int from, const RenderOptions& o) {
  std::string horizontal;
  if (column == 1) {
    if (from != 1) horizontal += '\r';  // a line feed alone keeps column 1
  } else if (from == 0) {
    if (o.ansi_bbs_motions) {
      horizontal += '\r';
      AppendCsi(&horizontal, column - 1, 'C');  // CUF from column 1
    } else {
      horizontal += "\x1b[";  // CHA: cursor to an absolute column
      AppendNumber(&horizontal, column);
      horizontal += 'G';
    }
  } else if (column == from - 1) {
    horizontal += '\b';
  } else if (column < from) {
    AppendCsi(&horizontal, from - column, 'D');  // CUB: cursor back
  } else if (column > from) {
    AppendCsi(&horizontal, column - from, 'C');  // CUF: cursor forward
  }
  return horizontal;
}

// The cheapest bytes that move the terminal's cursor from s to (column, row), by cursor motions
// alone. An ANSI-BBS terminal gets no bare line feed, which some clients take as CR LF: a line
// feed goes as CR LF, which every client reads the same way.
std::string Motion(int column, int row, const RenderOptions& o, const Position& s) {
  // Along the row, a motion of a byte or two is shorter than any CUP, which takes three at least.
  constexpr size_t kShortestCup = 3;
  if (s.row == row) {
    std::string along = ColumnMotion(column, s.column, o);
    if (along.size() < kShortestCup) return along;
  }
  std::string best = "\x1b[";  // CUP: cursor position
  if (row != 1 || column != 1) AppendNumber(&best, row);
  if (column != 1) {
    best += ';';
    AppendNumber(&best, column);
  }
  best += 'H';
  if (s.row == 0) return best;

  // A line feed does not scroll while the terminal has rows below this one.
  bool feed_safe = row > s.row && o.terminal_rows >= row && row - s.row <= kLineFeedsWorthRows;
  if (feed_safe && o.ansi_bbs_motions) {
    std::string feeds;
    for (int r = s.row; r < row; ++r) feeds += "\r\n";
    feeds += ColumnMotion(column, 1, o);
    if (feeds.size() < best.size()) best = feeds;
  }
  std::string vertical;
  if (row > s.row) {
    if (feed_safe && !o.ansi_bbs_motions) {
      vertical.assign(row - s.row, '\n');
    } else {
      AppendCsi(&vertical, row - s.row, 'B');  // CUD: cursor down
    }
  } else if (row < s.row) {
    AppendCsi(&vertical, s.row - row, 'A');  // CUU: cursor up
  }
  std::string relative = vertical + ColumnMotion(column, s.column, o);
  return relative.size() < best.size() ? relative : best;
}

// The cells from the cursor up to `column` on the cursor's row, sent again as the terminal shows
// them, in the pen it has: false when one of them would look different in that pen or is drawn
// narrowed.
bool Resend(int column, int row, const RenderOptions& o, const RenderState& s, std::string* out,
            int* examined) {
  if (s.row != row || s.column == 0 || column <= s.column) return false;
  for (int c = s.column; c < column; ++c) {
    const unsigned char* cell = &s.shown[CellOffset(c, row)];
    DrawnCell d = DrawCell(cell, o);
    ++*examined;
    if (!PenShows(s.attr, cell) || d.narrowed) return false;
    *out += EncodedGlyph(d.glyph, o);
  }
  return true;
}

// Moves the terminal's cursor to (column, row) by the cheapest of the motions and sending the
// cells in between again (which counts them in `examined`).
void MoveTo(int column, int row, const RenderOptions& o, RenderState* s, std::string* out,
            int* examined) {
  if (s->row == row && s->column == column) return;
  if (s->row == row && column == s->column - 1 && column > 1) {
    out->push_back('\b');  // one to the left: shorter than any other way, and sends no cell
    s->column = column;
    return;
  }
  std::string motion = Motion(column, row, o, Position{s->column, s->row});
  std::string again;
  if (Resend(column, row, o, *s, &again, examined) && again.size() < motion.size()) {
    *out += again;
    for (int c = s->column; c < column; ++c) s->shown[CellOffset(c, row) + 1] = s->attr;
  } else {
    *out += motion;
  }
  s->row = row;
  s->column = column;
}

// The pen to draw the changed cell at offset i in, drawn as d: the cell's own colours, but a
// blank (or an erase) shows only its background: it keeps the pen's foreground, or takes that of
// the next glyph to be sent on the same background, so that one change of pen serves both.
int PenFor(FrameCells* f, int i, const DrawnCell& d, const RenderState& s, bool blank) {
  int attr = d.pen;
  if (!blank) return attr;
  if (s.attr >= 0 && SameBackground(s.attr, attr)) return s.attr;
  int end = std::min(DrawnBytes(*f->options), i + (kPenLookAheadCells + 1) * kCellBytes);
  // The cells outside the scope have not changed, so they are not sent.
  for (int j = NextInScope(*f, i + kCellBytes); j >= 0 && j < end;
       j = NextInScope(*f, j + kCellBytes)) {
    if (!Changed(f, j, s)) continue;  // not sent
    const DrawnCell& next = DrawnAt(f, j);
    if (!SameBackground(next.pen, attr)) break;
    if (!next.blank) return next.pen;
  }
  if (s.attr < 0) return attr;
  return (s.attr & (kForegroundMask | kBlinkBit)) |
         (attr & (kBackgroundMask | kBrightBackgroundBit));
}

void SetPen(int pen, const RenderOptions& o, RenderState* s, std::string* out) {
  if (s->attr == pen) return;
  AppendAttribute(s->attr, pen, o, out);
  s->attr = pen;
}

bool UsesErases(const RenderOptions& o) { return o.bce && o.colors != ColorMode::kNone; }

// Takes the cell at offset i as drawn in `pen`.
void MarkShown(const unsigned char* cells, int i, const DrawnCell& d, int pen, RenderState* s) {
  s->shown[i] = cells[i];
  // A narrowed cell's pen is not its attribute: the cell's own is kept, to tell a change.
  s->shown[i + 1] = static_cast<unsigned char>(d.narrowed ? cells[i + 1] : pen);
}

// The first changed cell at or after (column, row), as an offset, or -1.
int NextChange(FrameCells* f, int column, int row, const RenderState& s) {
  if (column > kScreenColumns) {
    column = 1;
    ++row;
  }
  if (row > f->options->rows) return -1;
  for (int i = NextInScope(*f, CellOffset(column, row)); i >= 0;
       i = NextInScope(*f, i + kCellBytes)) {
    if (Changed(f, i, s)) return i;
  }
  return -1;
}

// The bytes of a motion to the cell at offset `to` (-1: none) from (column, row) (column 0:
// not known).
size_t MotionCost(int to, int column, int row, const RenderOptions& o) {
  if (to < 0) return 0;
  Position from{column > kScreenColumns ? 0 : column, row};
  int c = (to % kRowBytes) / kCellBytes + 1, r = to / kRowBytes + 1;
  if (from.column == c && from.row == r) return 0;
  return Motion(c, r, o, from).size();
}

constexpr char kEraseBelow[] = "\x1b[J";  // ED 0: erase from the cursor to the end of the screen
constexpr char kEraseAll[] = "\x1b[2J";   // ED 2: erase the whole display

// With the cursor on the changed blank at (column, row) and the pen set for it: erases the run
// of blanks in the pen's background that starts there, with ED where it reaches the end of the
// screen, EL where it reaches the end of the row and ECH otherwise, when that is cheaper than
// sending them as spaces and moving on from their end. Blanks in between that have not changed
// are erased with them. Returns the cells erased, 0 when spaces are cheaper.
int EraseBlanks(FrameCells* f, int column, int row, RenderState* s, std::string* out) {
  const RenderOptions& o = *f->options;
  int last_changed = 0;  // the run's last changed column
  int end = column;      // the column after the run
  for (; end <= kScreenColumns; ++end) {
    int i = CellOffset(end, row);
    const DrawnCell& d = DrawnAt(f, i);
    if (!d.blank || !SameBackground(d.pen, s->attr)) break;
    bool in_scope =
        RowChanged(f->scope, row) && end >= f->scope.first[row] && end <= f->scope.last[row];
    if (in_scope && Changed(f, i, *s)) last_changed = end;
  }
  int spaces = last_changed - column + 1;
  bool to_end = end > kScreenColumns;
  if (to_end && row < o.rows) {
    // Where every cell to the end of the screen is a blank on this background, and more of them
    // changed than ED takes bytes, all go at once.
    int below = 0;  // changed cells after this row
    for (int i = NextInScope(*f, CellOffset(1, row + 1)); i >= 0;
         i = NextInScope(*f, i + kCellBytes)) {
      below += Changed(f, i, *s);
    }
    bool all_blank = below > 0 && spaces + below > static_cast<int>(sizeof kEraseBelow - 1);
    for (int i = CellOffset(1, row + 1); i < DrawnBytes(o) && all_blank; i += kCellBytes) {
      const DrawnCell& d = DrawnAt(f, i);
      all_blank = d.blank && SameBackground(d.pen, s->attr);
    }
    if (all_blank) {
      *out += kEraseBelow;
      for (int i = CellOffset(column, row); i < DrawnBytes(o); i += kCellBytes) {
        MarkShown(f->cells, i, DrawnAt(f, i), s->attr, s);
      }
      return (DrawnBytes(o) - CellOffset(column, row)) / kCellBytes;
    }
  }
  std::string erase = "\x1b[";
  if (to_end) {
    erase += 'K';  // EL: erase to the end of the line
  } else {
    if (spaces != 1) AppendNumber(&erase, spaces);
    erase += 'X';  // ECH: erase characters, the cursor staying
  }
  int next = NextChange(f, last_changed + 1, row, *s);
  size_t erased_cost = erase.size() + MotionCost(next, column, row, o);
  size_t spaces_cost = static_cast<size_t>(spaces) + MotionCost(next, last_changed + 1, row, o);
  if (erased_cost >= spaces_cost) return 0;
  *out += erase;
  int erased = to_end ? kScreenColumns - column + 1 : spaces;
  for (int c = column; c < column + erased; ++c) {
    int i = CellOffset(c, row);
    MarkShown(f->cells, i, DrawnAt(f, i), s->attr, s);
  }
  return erased;
}

// After the cells of a frame: leaves the pen and the cursor for the next frame.
void SettleFrame(int cursor_column, int cursor_row, bool cursor_visible, int text_attr, int changed,
                 const RenderOptions& options, RenderState* state, std::string* out,
                 int* examined) {
  state->valid = true;
  // Where the cursor waits for typing, or after a new screen, the next frame is most often a
  // few cells in the program's own colours; a small frame's own last colours are as likely.
  if (text_attr >= 0 && (cursor_visible || changed > kPenSettleCells)) {
    SetPen(text_attr, options, state, out);
  }
  if (cursor_visible) {
    MoveTo(cursor_column, cursor_row, options, state, out, examined);
    if (state->visible != 1) {
      *out += "\x1b[?25h";  // DECTCEM: show the cursor
      state->visible = 1;
    }
  }
}

// Draws the cells that changed, then leaves the pen and the cursor for the next frame.
void DrawFrame(FrameCells* f, int cursor_column, int cursor_row, bool cursor_visible, int text_attr,
               int changed, RenderState* state, std::string* out) {
  const unsigned char* cells = f->cells;
  const RenderOptions& options = *f->options;
  int* examined = &f->examined;
  bool erases = UsesErases(options);
  bool to_the_end = false;  // erased to the end of the screen: nothing more to send
  for (unsigned rows = RowsChanged(f->scope, 1, options.rows); rows != 0 && !to_the_end;
       rows &= rows - 1) {
    int row = LowestRow(rows);
    for (int column = f->scope.first[row]; column <= f->scope.last[row]; ++column) {
      int i = CellOffset(column, row);
      if (!Changed(f, i, *state)) continue;
      const DrawnCell& cell = DrawnAt(f, i);
      bool last_cell = row == options.rows && column == kScreenColumns;
      if (options.may_wrap && last_cell) {
        // A glyph here could scroll the screen: the cell is erased in its background instead,
        // and taken as shown.
        MoveTo(column, row, options, state, out, examined);
        SetPen(PenFor(f, i, cell, *state, true), options, state, out);
        *out += "\x1b[K";  // EL: erase to the end of the line
        state->shown[i] = cells[i];
        state->shown[i + 1] = cells[i + 1];
        continue;
      }
      MoveTo(column, row, options, state, out, examined);
      int pen = PenFor(f, i, cell, *state, cell.blank);
      SetPen(pen, options, state, out);
      if (erases && cell.blank) {
        int erased = EraseBlanks(f, column, row, state, out);
        if (erased > kScreenColumns - column + 1) {
          to_the_end = true;
          break;
        }
        if (erased > 0) {
          column += erased - 1;
          continue;
        }
      }
      *out += EncodedGlyph(cell.glyph, options);
      MarkShown(cells, i, cell, pen, state);
      // Autowrap is off, so the cursor stays in the last column, but a terminal may differ.
      if (column == kScreenColumns) {
        state->column = 0;
        if (options.may_wrap) state->row = 0;
      } else {
        state->column = column + 1;
      }
    }
  }
  SettleFrame(cursor_column, cursor_row, cursor_visible, text_attr, changed, options, state, out,
              examined);
}

// A frame of one changed cell that is a glyph (the spinner's turn, the echo of a typed
// character), or of none, sent as DrawFrame sends it, without the look at the other cells that
// a frame of more needs. False, having sent nothing, for any other frame.
bool DrawFewCells(const unsigned char* cells, const ScreenChanges& changes, int cursor_column,
                  int cursor_row, bool cursor_visible, int text_attr, const RenderOptions& options,
                  RenderState* state, std::string* out) {
  unsigned rows = RowsChanged(changes, 1, options.rows);
  int examined = 0;
  if (rows != 0) {
    int row = LowestRow(rows);
    int column = changes.first[row];
    if ((rows & (rows - 1)) != 0 || changes.last[row] != column) return false;
    if (options.may_wrap && row == options.rows && column == kScreenColumns) return false;
    int i = CellOffset(column, row);
    if (LooksTheSame(&cells[i], &state->shown[i])) return false;
    DrawnCell cell = DrawCell(&cells[i], options);
    if (cell.blank) return false;  // a blank's pen and its erase look further
    examined = 2;
    MoveTo(column, row, options, state, out, &examined);
    SetPen(cell.pen, options, state, out);
    *out += EncodedGlyph(cell.glyph, options);
    MarkShown(cells, i, cell, cell.pen, state);
    if (column == kScreenColumns) {
      state->column = 0;
      if (options.may_wrap) state->row = 0;
    } else {
      state->column = column + 1;
    }
  }
  SettleFrame(cursor_column, cursor_row, cursor_visible, text_attr, rows != 0 ? 1 : 0, options,
              state, out, &examined);
  state->examined = examined;
  return true;
}

// Clears the terminal in the background that most of the frame's blanks have, and takes every
// cell as a blank in it.
void ClearTerminal(FrameCells* f, RenderState* s, std::string* out) {
  const RenderOptions& o = *f->options;
  int counts[kBaseColors] = {};  // bright backgrounds are the narrowed blocks' alone
  for (int i = 0; i < DrawnBytes(o); i += kCellBytes) {
    const DrawnCell& d = DrawnAt(f, i);
    if (d.blank && !(d.pen & kBrightBackgroundBit)) {
      ++counts[(d.pen & kBackgroundMask) >> kBackgroundShift];
    }
  }
  int bg = static_cast<int>(std::max_element(counts, counts + kBaseColors) - counts);
  // The pen's foreground is the first glyph's on that background, which is sent soon after.
  int pen = -1;
  for (int i = 0; i < DrawnBytes(o) && pen < 0; i += kCellBytes) {
    const DrawnCell& d = DrawnAt(f, i);
    if (!d.blank && (d.pen & (kBackgroundMask | kBrightBackgroundBit)) == bg << kBackgroundShift) {
      pen = d.pen;
    }
  }
  if (pen < 0)
    pen = (s->attr >= 0 ? s->attr & kForegroundMask : kLightGrey) | bg << kBackgroundShift;
  SetPen(pen, o, s, out);
  *out += kEraseAll;  // in the pen's background
  for (int i = 0; i < DrawnBytes(o); i += kCellBytes) {
    s->shown[i] = ' ';
    s->shown[i + 1] = static_cast<unsigned char>(pen);
  }
  s->valid = true;
  if (o.clear_new_screens) {
    s->column = 0;  // an ANSI-BBS terminal homes the cursor, another leaves it
    s->row = 0;
  }
}

// Draws a frame that DrawFewCells does not: the cells in the scope compared with what the
// terminal shows, or every cell for a new screen. Apart from RenderFrame, so that the small
// frames' stack holds none of its room.
[[gnu::noinline]] void DrawCells(const unsigned char* cells, int cursor_column, int cursor_row,
                                 bool cursor_visible, int text_attr, bool erase,
                                 const RenderOptions& options, RenderState* state, std::string* out,
                                 const ScreenChanges* changes) {
  FrameCells f;
  f.cells = cells;
  f.options = &options;
  f.examined = 0;
  std::memset(f.made, 0, sizeof f.made);
  if (changes != nullptr && state->valid) {
    f.scope = *changes;
  } else {
    MarkAllChanged(&f.scope);
  }
  int changed = 0;
  for (int i = NextInScope(f, 0); i >= 0; i = NextInScope(f, i + kCellBytes)) {
    changed += Changed(&f, i, *state);
  }
  bool clears = options.clear_new_screens && (erase || changed > kMostOfTheScreenCells);
  bool may_clear = UsesErases(options) && (changed > kClearWorthCells || erase);
  // A screen cleared first is drawn whole: every cell is looked at.
  if (clears || may_clear) MarkAllChanged(&f.scope);
  if (clears) {
    ClearTerminal(&f, state, out);
    DrawFrame(&f, cursor_column, cursor_row, cursor_visible, text_attr, changed, state, out);
  } else if (!may_clear) {
    DrawFrame(&f, cursor_column, cursor_row, cursor_visible, text_attr, changed, state, out);
  } else {
    // A new screen: drawn over what the terminal shows (after the erase that is due, if one is),
    // and drawn on a screen cleared in its own background; the cheaper goes.
    RenderState cleared = *state;
    std::string on_clear;
    ClearTerminal(&f, &cleared, &on_clear);
    DrawFrame(&f, cursor_column, cursor_row, cursor_visible, text_attr, changed, &cleared,
              &on_clear);
    RenderState over = *state;
    std::string on_top = erase ? kEraseAll : "";
    DrawFrame(&f, cursor_column, cursor_row, cursor_visible, text_attr, changed, &over, &on_top);
    bool clear = on_clear.size() < on_top.size();
    *state = clear ? cleared : over;
    *out += clear ? on_clear : on_top;
  }
  state->examined = f.examined;
}

}  // namespace

void InvalidateRender(RenderState* state) {
  state->valid = false;
  state->column = 0;
  state->row = 0;
  state->attr = -1;
  state->visible = -1;
  state->examined = 0;
}

std::string AttributeSgr(int attr, const RenderOptions& options) {
  std::string out;
  AppendAttribute(-1, attr, options, &out);
  return out;
}

void RenderFrame(const unsigned char* cells, int cursor_column, int cursor_row, bool cursor_visible,
                 int bells, int text_attr, const RenderOptions& options, RenderState* state,
                 std::string* out, const ScreenChanges* changes) {
  bool erase = state->erase;
  state->erase = false;
  // in the colours the take-over reset; a line that clears new screens clears in their own
  if (erase && !UsesErases(options) && !options.clear_new_screens) *out += kEraseAll;
  out->append(bells, '\a');
  if (!cursor_visible && state->visible != 0) {
    *out += "\x1b[?25l";  // DECTCEM: hide the cursor
    state->visible = 0;
  }
  if (changes != nullptr && state->valid && !erase &&
      DrawFewCells(cells, *changes, cursor_column, cursor_row, cursor_visible, text_attr, options,
                   state, out)) {
    return;
  }
  DrawCells(cells, cursor_column, cursor_row, cursor_visible, text_attr, erase, options, state, out,
            changes);
}
