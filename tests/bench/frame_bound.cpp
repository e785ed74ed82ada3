// The lower bound on a frame's bytes: the changed cells, their runs of one pen, and the shortest
// motions between them, counted from the screens without the renderer.
#include "tests/bench/frame_bound.h"

#include <algorithm>
#include <vector>

#include "console/cp437.h"
#include "console/dos.h"

namespace {

constexpr int kUnknown = -1;
constexpr int kCsiBytes = 3;          // ESC, '[' and the final byte
constexpr int kColourDigits = 2;      // 30-37, 90-97, 40-47
constexpr int kCursorVisibility = 6;  // ESC [ ? 2 5 h or l

struct Look {
  bool blank;
  int fg, bg, blink;
  int bytes;  // the glyph in UTF-8
};

Look LookAt(const unsigned char* cells, int i) {
  unsigned char glyph = cells[i], attr = cells[i + 1];
  char utf8[4];
  return Look{glyph == ' ' || glyph == 0 || glyph == 255, attr & 0x0F, (attr >> 4) & 7, attr >> 7,
              EncodeUtf8(Cp437Glyphs[glyph].unicode, utf8)};
}

bool Changed(const ScreenShot* before, const ScreenShot& after, int i) {
  if (before == nullptr) return true;
  Look was = LookAt(before->cells, i), now = LookAt(after.cells, i);
  if (before->cells[i] != after.cells[i]) return true;
  if (now.blank) return was.bg != now.bg;
  return was.fg != now.fg || was.bg != now.bg || was.blink != now.blink;
}

// A pen: what the terminal draws in. kUnknown where nothing has set it yet.
struct Pen {
  int fg = kUnknown, bg = kUnknown, blink = 0;
};

// Whether a cell drawn in the pen looks as it should.
bool Draws(const Pen& pen, const Look& look) {
  if (look.blank) return pen.bg == look.bg;
  return pen.fg == look.fg && pen.bg == look.bg && pen.blink == look.blink;
}

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }
// A CSI with one count, the count left out when it is 1.
int CsiCount(int n) { return kCsiBytes + (n == 1 ? 0 : Digits(n)); }

// The shortest motion from (c0, r0) (r0 == kUnknown: not known) to (c, r).
int MotionBytes(int c0, int r0, int c, int r) {
  int cup = kCsiBytes + (r == 1 && c == 1 ? 0 : Digits(r)) + (c == 1 ? 0 : 1 + Digits(c));
  if (r0 == kUnknown) return cup;
  int vertical = r == r0 ? 0 : r > r0 ? std::min(r - r0, CsiCount(r - r0)) : CsiCount(r0 - r);
  int horizontal = 0;
  if (c == 1 && c0 != 1) {
    horizontal = 1;  // CR
  } else if (c != c0) {
    int cha = kCsiBytes + Digits(c);
    int relative = c > c0 ? CsiCount(c - c0) : c == c0 - 1 ? 1 : CsiCount(c0 - c);
    int from_first = 1 + CsiCount(c - 1);  // CR, then CUF
    horizontal = std::min({cha, relative, from_first});
  }
  return std::min(cup, vertical + horizontal);
}

// A run of changed cells that one pen draws: its background, and its foreground and blinking
// once a glyph has asked for them.
struct Run {
  int bg, fg, blink;
  size_t end;  // the index, among the changed cells, after the run's last
};

int SwitchBytes(Pen* pen, const Run& run) {
  int params = 0, bytes = 0;
  auto add = [&](int length) {
    bytes += length;
    ++params;
  };
  if (run.fg != kUnknown && run.fg != pen->fg) add(kColourDigits);
  if (run.bg != pen->bg) add(kColourDigits);
  if (run.blink != kUnknown && run.blink != pen->blink) add(run.blink ? 1 : 2);
  if (run.fg != kUnknown) pen->fg = run.fg;
  pen->bg = run.bg;
  if (run.blink != kUnknown) pen->blink = run.blink;
  return params == 0 ? 0 : kCsiBytes + bytes + (params - 1);
}

// Where a frame starts: the cells the terminal shows (nullptr: unknown), the pen, whether the
// first run's pen is free (the pen before the frame may already be right), and the cursor.
struct Start {
  const unsigned char* cells;
  Pen pen;
  bool first_pen_free;
  int column, row;
};

bool ChangedFrom(const unsigned char* before, const ScreenShot& after, int i) {
  if (before == nullptr) return true;
  ScreenShot was;
  was.cells[i] = before[i];
  was.cells[i + 1] = before[i + 1];
  return Changed(&was, after, i);
}

// Whether the cell at offset i is a blank with background bg.
bool BlankOn(const ScreenShot& after, int i, int bg) {
  Look look = LookAt(after.cells, i);
  return look.blank && look.bg == bg;
}

// The bytes of the changed cells, their pens and the motions between them, from `start`. With
// bce a run of blanks on one row may go as an erase (ECH, or EL where it reaches the row's end),
// which leaves the cursor where it began, where that and the motion after it are cheaper.
int CellsBound(const Start& start, const ScreenShot& after, bool bce) {
  std::vector<int> changed;
  for (int i = 0; i < kScreenBytes; i += kCellBytes) {
    if (ChangedFrom(start.cells, after, i)) changed.push_back(i);
  }

  // The runs of one pen, as long as they can be.
  std::vector<Run> runs;
  for (size_t k = 0; k < changed.size(); ++k) {
    Look look = LookAt(after.cells, changed[k]);
    if (!runs.empty()) {
      Run& run = runs.back();
      bool fits =
          run.bg == look.bg && (look.blank || ((run.fg == kUnknown || run.fg == look.fg) &&
                                               (run.blink == kUnknown || run.blink == look.blink)));
      if (fits) {
        if (!look.blank) {
          run.fg = look.fg;
          run.blink = look.blink;
        }
        run.end = k + 1;
        continue;
      }
    }
    runs.push_back(
        Run{look.bg, look.blank ? kUnknown : look.fg, look.blank ? kUnknown : look.blink, k + 1});
  }

  int bytes = 0;
  Pen pen = start.pen;
  int column = start.column, row = start.row;
  size_t k = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    Pen old = pen;
    int switch_bytes = SwitchBytes(&pen, runs[r]);
    if (r > 0 || !start.first_pen_free) bytes += switch_bytes;
    while (k < runs[r].end) {
      int i = changed[k];
      int c = (i % kRowBytes) / kCellBytes + 1, rw = i / kRowBytes + 1;
      if (c != column || rw != row) {
        int motion = MotionBytes(column, row, c, rw);
        // The cells in between sent again, in the pen in force there: the one before the
        // switch for a run's first cell.
        size_t run_start = r > 0 ? runs[r - 1].end : 0;
        const Pen& gap_pen = k == run_start ? old : pen;
        if (rw == row && c > column) {
          int again = 0;
          for (int g = column; g < c && again >= 0; ++g) {
            Look look = LookAt(after.cells, CellOffset(g, rw));
            again = Draws(gap_pen, look) ? again + look.bytes : -1;
          }
          if (again >= 0) motion = std::min(motion, again);
        }
        bytes += motion;
      }
      Look look = LookAt(after.cells, i);
      if (bce && look.blank) {
        // The blanks on this background from here, and the last changed one among them.
        int end = c, last = c;
        size_t k_end = k;
        while (end <= kScreenColumns && BlankOn(after, CellOffset(end, rw), look.bg)) {
          if (k_end < runs[r].end && changed[k_end] == CellOffset(end, rw)) {
            last = end;
            ++k_end;
          }
          ++end;
        }
        int spaces = last - c + 1;
        if (end > kScreenColumns) {
          // ED from here where every cell to the end of the screen is a blank on this
          // background, and more of them changed than ED takes bytes.
          bool all_blank = true;
          for (int j = CellOffset(1, rw + 1); j < kScreenBytes && all_blank; j += kCellBytes) {
            all_blank = BlankOn(after, j, look.bg);
          }
          int left = static_cast<int>(changed.size() - k);
          if (all_blank && rw < kScreenRows && left > spaces && left > kCsiBytes) {
            bytes += kCsiBytes;
            row = rw;
            column = c;
            k = changed.size();
            r = runs.size();
            break;
          }
        }
        int erase = end > kScreenColumns ? kCsiBytes : CsiCount(spaces);
        int next_motion_after_spaces = 0, next_motion_after_erase = 0;
        if (k_end < changed.size()) {
          int n = changed[k_end];
          int nc = (n % kRowBytes) / kCellBytes + 1, nr = n / kRowBytes + 1;
          next_motion_after_spaces =
              last + 1 == nc && rw == nr
                  ? 0
                  : MotionBytes(std::min(last + 1, kScreenColumns), rw, nc, nr);
          next_motion_after_erase = MotionBytes(c, rw, nc, nr);
        }
        if (erase + next_motion_after_erase < spaces + next_motion_after_spaces) {
          bytes += erase;
          row = rw;
          column = c;
          k = k_end;
          continue;
        }
      }
      bytes += look.bytes;
      row = rw;
      column = std::min(c + 1, kScreenColumns);  // no autowrap: the last column keeps it
      ++k;
    }
  }

  if (after.cursor_visible) {
    if (after.cursor_column != column || after.cursor_row != row) {
      bytes += MotionBytes(column, row, after.cursor_column, after.cursor_row);
    }
  }
  return bytes;
}

}  // namespace

int FrameBound(const ScreenShot* before, const ScreenShot& after, bool bce) {
  Start start{before != nullptr ? before->cells : nullptr, Pen{}, before != nullptr, kUnknown,
              kUnknown};
  if (before != nullptr && before->cursor_visible) {
    start.column = before->cursor_column;
    start.row = before->cursor_row;
  }
  int bytes = CellsBound(start, after, bce);
  if (bce) {
    // Or the screen cleared first (ED) in the background most of its blanks have, in a pen
    // that names it (and the foreground too, where the pen is not known).
    int counts[8] = {};
    for (int i = 0; i < kScreenBytes; i += kCellBytes) {
      Look look = LookAt(after.cells, i);
      if (look.blank) ++counts[look.bg];
    }
    int bg = static_cast<int>(std::max_element(counts, counts + 8) - counts);
    unsigned char cleared[kScreenBytes];
    for (int i = 0; i < kScreenBytes; i += kCellBytes) {
      cleared[i] = ' ';
      cleared[i + 1] = static_cast<unsigned char>(bg << 4);
    }
    constexpr int kEraseDisplay = kCsiBytes + 1;  // ESC [ 2 J
    int pen_bytes = kCsiBytes + kColourDigits + (before == nullptr ? 1 + kColourDigits : 0);
    Start on_clear{cleared, Pen{kUnknown, bg, 0}, false, start.column, start.row};
    bytes = std::min(bytes, pen_bytes + kEraseDisplay + CellsBound(on_clear, after, bce));
  }
  bool was_visible = before != nullptr && before->cursor_visible;
  if (before == nullptr || was_visible != after.cursor_visible) bytes += kCursorVisibility;
  return bytes;
}
