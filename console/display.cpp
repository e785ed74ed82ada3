// The display every realisation shares: a frame rendered from the console's cells after the
// bytes that must go first, and a new window size acted on, too small included.
#include "console/display.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <string_view>

#include "console/console_state.h"
#include "console/dos.h"

namespace {

// The sequences of a take-over and a hand-back. Each hand-back sequence's leading Esc also ends
// any sequence the display was left in the middle of.
constexpr char kDefaultColors[] = "\x1b[0m";  // SGR 0: default colours
constexpr char kAutowrapOff[] = "\x1b[?7l";   // DECAWM off: no autowrap
constexpr char kAutowrapOn[] = "\x1b[?7h";    // DECAWM on: autowrap as before
constexpr char kCursorHome[] = "\x1b[H";      // cursor home
constexpr char kEraseAll[] = "\x1b[2J";       // erase the whole display
constexpr char kCursorShown[] = "\x1b[?25h";  // DECTCEM: cursor visible

// A window with fewer rows than the screen shows it without rows that show nothing; row 23 is the
// one below every picture and field and above the messages, so that one is left out first.
constexpr int kFirstLeftOut = 23;

// The colours of the line on a display too small: the console's own start colours.
constexpr int kTooSmallAttr = kStartAttr;

// True where nothing of the row shows: every cell a blank on black (its foreground and blinking
// do not show), and the cursor, if visible, on another row.
bool ShowsNothing(int row) {
  if (CursorVisible() && Console.row == row) return false;
  for (int column = 1; column <= kScreenColumns; ++column) {
    const unsigned char* cell = &Console.cells[CellOffset(column, row)];
    bool blank = cell[0] == ' ' || cell[0] == 0 || cell[0] == 255;
    if (!blank || (cell[1] & kBackgroundMask) != 0) return false;
  }
  return true;
}

// Chooses `count` rows to leave out of the screen as it stands, top to bottom into the display's
// table; returns how many it found, fewer where too few rows show nothing.
int ChooseRowsToLeaveOut(Display* display, int count) {
  bool out[kScreenRows + 1] = {};
  int found = 0;
  if (count > 0 && ShowsNothing(kFirstLeftOut)) {
    out[kFirstLeftOut] = true;
    ++found;
  }
  for (int row = kScreenRows; row >= 1 && found < count; --row) {
    if (row != kFirstLeftOut && ShowsNothing(row)) {
      out[row] = true;
      ++found;
    }
  }
  display->left_out_count = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    if (out[row]) display->left_out[display->left_out_count++] = row;
  }
  return found;
}

// The display turns too small (where it is not yet) and the keys are held; the line goes out
// with the next frame.
void MakeTooSmall(Display* display) {
  if (!display->too_small) display->too_small_shown = false;
  display->too_small = true;
  display->left_out_count = 0;
  HoldKeys(true);
}

// The frame gets the take-over, the erase and the line naming what the screen as it stands needs,
// in light grey on black (the whole display black where the terminal has bce), once.
void ShowTooSmallLine(Display* display) {
  if (display->too_small_shown) return;
  display->too_small_shown = true;
  InvalidateRender(&display->render);
  display->render.erase = false;
  display->prelude.clear();
  display->frame += display->take_over;
  display->frame += AttributeSgr(kTooSmallAttr, display->options);
  display->frame += kEraseAll;
  display->frame +=
      TooSmallLine(NeededRows(), display->columns != 0 ? display->columns : kScreenColumns,
                   display->rows != 0 ? display->rows : kScreenRows);
}

// Where the control sequence at `at` ends (CSI: parameters, intermediates and the final byte), or
// npos where none begins there.
size_t CsiEnd(const std::string& bytes, size_t at) {
  if (bytes.compare(at, 2, "\x1b[") != 0) return std::string::npos;
  size_t end = at + 2;
  while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x3F) ++end;
  return end < bytes.size() ? end + 1 : std::string::npos;
}

// A sequence that sets a full SGR from scratch (SGR 0 first), as AttributeSgr sends it.
bool IsFullSgr(std::string_view sequence) {
  return sequence.back() == 'm' &&
         (sequence == "\x1b[0m" || sequence == "\x1b[m" || sequence.substr(0, 4) == "\x1b[0;");
}

// A cursor position (CUP) to a given cell: it needs no cursor known before it.
bool IsAbsoluteMove(std::string_view sequence) {
  if (sequence.back() != 'H') return false;
  for (size_t i = 2; i + 1 < sequence.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(sequence[i])) && sequence[i] != ';') return false;
  }
  return true;
}

// Finds in `frame`, from `at`, the first sequence that is not one of those `skipped` says may be
// passed over; returns it, or "" where text or anything else comes first.
template <typename Skipped>
std::string_view NextSequence(const std::string& frame, size_t at, Skipped skipped) {
  for (;;) {
    if (at < frame.size() && frame[at] == '\a') {
      ++at;
      continue;
    }
    size_t end = CsiEnd(frame, at);
    if (end == std::string::npos) return "";
    std::string_view sequence(frame.data() + at, end - at);
    if (!skipped(sequence)) return sequence;
    at = end;
  }
}

bool IsPrivateMode(std::string_view sequence) {
  return sequence.size() > 3 && sequence[2] == '?' &&
         (sequence.back() == 'h' || sequence.back() == 'l');
}

// The first frame after a take-over loses the take-over's bytes that the frame makes needless:
// the colours reset where a full SGR follows before anything is drawn or erased, and the cursor
// home where a cursor position follows before anything is drawn (an erase of the whole display,
// the modes and the colours do not need the cursor).
void DropNeedlessTakeOverBytes(std::string* frame, size_t start, size_t take_over_bytes) {
  const std::string reset = kDefaultColors, home = kCursorHome;
  if (frame->compare(start, reset.size(), reset) == 0) {
    std::string_view next = NextSequence(*frame, start + reset.size(), [](std::string_view q) {
      return IsPrivateMode(q) || q.back() == 'H';
    });
    if (!next.empty() && IsFullSgr(next)) {
      frame->erase(start, reset.size());
      take_over_bytes -= reset.size();
    }
  }
  size_t at = frame->find(home, start);
  if (at == std::string::npos || at + home.size() > start + take_over_bytes) return;
  std::string_view next = NextSequence(*frame, at + home.size(), [](std::string_view q) {
    return IsPrivateMode(q) || q.back() == 'm' || q == kEraseAll;
  });
  if (!next.empty() && IsAbsoluteMove(next)) frame->erase(at, home.size());
}

// The bytes that go before a whole screen: the take-over; nothing where the renderer clears every
// new screen itself, in the screen's own colours (RenderOptions::clear_new_screens).
std::string WholeScreenPrelude(const Display& display) {
  return display.options.clear_new_screens ? std::string() : display.take_over;
}

// The rows left out, as bits (ScreenChanges' rows).
unsigned LeftOutRows(const Display& display) {
  unsigned rows = 0;
  for (int i = 0; i < display.left_out_count; ++i) rows |= 1u << display.left_out[i];
  return rows;
}

// Adds the cells the console's procedures have written since the last frame to the display's
// changes, in the rows shown: those below the rows left out as many higher. Where other rows are
// left out than at the last frame, the rows shown are other rows, and every cell may differ.
void TakeWrittenCells(Display* display) {
  ScreenChanges written;
  TakeScreenChanges(&written);
  unsigned left_out = LeftOutRows(*display);
  if (left_out != display->drawn_left_out) {
    MarkAllChanged(&display->changes);
    display->drawn_left_out = left_out;
    return;
  }
  for (unsigned rows = written.rows; rows != 0; rows &= rows - 1) {
    int row = LowestRow(rows);
    if ((left_out >> row & 1u) != 0) continue;
    int shown = row - std::popcount(left_out & ((1u << row) - 1));
    MarkChanged(&display->changes, shown, written.first[row], written.last[row]);
  }
}

}  // namespace

void StartDisplay(Display* display, const RenderOptions& options, TakeOver take_over) {
  bool autowrap = take_over == TakeOver::kWithAutowrap;
  display->options = options;
  InvalidateRender(&display->render);
  display->bells_sent = 0;
  display->take_over.clear();
  display->hand_back.clear();
  if (take_over != TakeOver::kNone) {
    // Colours reset before the erase, which the first frame sends (RenderState::erase), so that
    // it clears in the default colours; with bce the frame may clear in its own instead.
    display->take_over = std::string(kDefaultColors) + (autowrap ? kAutowrapOff : "") + kCursorHome;
    display->hand_back = std::string(kDefaultColors) + (autowrap ? kAutowrapOn : "") + kCursorShown;
  }
  display->prelude = WholeScreenPrelude(*display);
  display->render.erase = !display->take_over.empty();
  display->frame.clear();
  MarkAllChanged(&display->changes);
}

bool FitDisplay(Display* display) {
  if (!display->too_small) {
    int lacking =
        display->rows != 0 && display->rows < kScreenRows ? kScreenRows - display->rows : 0;
    if (ChooseRowsToLeaveOut(display, lacking) >= lacking) return true;
    MakeTooSmall(display);
  }
  ShowTooSmallLine(display);
  return false;
}

void RenderDisplay(Display* display) {
  if (!FitDisplay(display)) return;
  size_t start = display->frame.size();
  size_t take_over_bytes = display->prelude.size();  // the prelude is the take-over or nothing
  display->frame += display->prelude;
  display->prelude.clear();
  TakeWrittenCells(display);
  const unsigned char* cells = Console.cells;
  int cursor_row = Console.row;
  if (display->left_out_count > 0) {
    // The rows below each one left out move up one; the cursor with them. The rows shown that
    // nothing was written on since the last frame are as they were, unless every cell is
    // compared anyway.
    unsigned changed = display->render.valid ? display->changes.rows : ~0u;
    int shown = 0;
    int next_out = 0;
    int cursor_up = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
      if (next_out < display->left_out_count && display->left_out[next_out] == row) {
        ++next_out;
        if (row < Console.row) ++cursor_up;
        continue;
      }
      if ((changed >> ++shown & 1u) == 0) continue;
      std::memcpy(display->shown_rows + CellOffset(1, shown), Console.cells + CellOffset(1, row),
                  kRowBytes);
    }
    cells = display->shown_rows;
    cursor_row = std::min(Console.row - cursor_up, display->options.rows);
  }
  RenderFrame(cells, Console.column, cursor_row, CursorVisible(),
              Console.bells - display->bells_sent, Console.attr, display->options, &display->render,
              &display->frame, &display->changes);
  ClearChanges(&display->changes);
  if (take_over_bytes > 0) DropNeedlessTakeOverBytes(&display->frame, start, take_over_bytes);
  display->bells_sent = Console.bells;
}

void ResizeDisplay(Display* display, int columns, int rows) {
  display->columns = columns;
  display->rows = rows;
  display->too_small = false;
  display->too_small_shown = false;
  display->options.terminal_rows = rows;
  display->options.rows = rows != 0 && rows < kScreenRows ? rows : kScreenRows;
  display->left_out_count = 0;
  HoldKeys(false);
  InvalidateRender(&display->render);
  // The erase (the first frame's, or the renderer's own clear) goes out with the next frame, in
  // its write, so that the display never shows an empty screen between the two. The line of a
  // display too small goes out with the next frame too, which names what the screen shown then
  // needs (at the start the program has drawn none yet).
  display->prelude = WholeScreenPrelude(*display);
  display->render.erase = !display->take_over.empty();
  if (columns != 0 && columns < kScreenColumns) MakeTooSmall(display);
}

void RenderEndWhileTooSmall(Display* display) {
  constexpr unsigned char kFirstPrintable = ' ', kDel = 0x7F;
  std::string line;
  for (int column = 1; column <= kScreenColumns; ++column) {
    unsigned char b = Console.cells[CellOffset(column, Console.row)];
    bool ascii = b >= kFirstPrintable && b < kDel;
    line += ascii ? std::string(1, static_cast<char>(b)) : Cp437Glyphs[b].ascii;
  }
  line.erase(line.find_last_not_of(' ') + 1);
  int columns = display->columns != 0 ? display->columns : kScreenColumns;
  if (static_cast<int>(line.size()) > columns) line.resize(static_cast<size_t>(columns));
  display->frame += display->take_over;
  display->frame += AttributeSgr(kTooSmallAttr, display->options);
  display->frame += kEraseAll;
  display->frame += line;
  display->too_small_shown = true;  // the last words stand in place of the line
}

int NeededRows() {
  int needed = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    if (!ShowsNothing(row)) ++needed;
  }
  return needed;
}

std::string TooSmallLine(int needed_rows, int columns, int rows) {
  std::string needs = std::to_string(kScreenColumns) + "x" + std::to_string(needed_rows);
  std::string has = std::to_string(columns) + "x" + std::to_string(rows);
  const std::string wordings[] = {
      "orvapp needs " + needs + "; this terminal is " + has + ".",
      "needs " + needs + ", has " + has,
      needs + " > " + has,
  };
  for (const std::string& line : wordings) {
    if (static_cast<int>(line.size()) <= columns) return line;
  }
  return wordings[2];
}
