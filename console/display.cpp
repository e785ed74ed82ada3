// The display every realisation shares: a frame rendered from the console's cells after the
// bytes that must go first, and a new window size acted on, too small included.
#include "console/display.h"

#include <cstring>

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

// A window one row short of the screen shows it without one row that shows nothing; row 23 is
// the one below every picture and field and above the messages, so that one is left out first.
constexpr int kShortWindowRows = kScreenRows - 1;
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

// The row to leave out of the screen as it stands, or 0 where every row shows something.
int RowToLeaveOut() {
  if (ShowsNothing(kFirstLeftOut)) return kFirstLeftOut;
  for (int row = kScreenRows; row >= 1; --row) {
    if (ShowsNothing(row)) return row;
  }
  return 0;
}

// The display turns too small: the keys are held, and the frame gets the take-over, the erase
// and the line in light grey on black (the whole display black where the terminal has bce).
void ShowTooSmall(Display* display) {
  display->too_small = true;
  HoldKeys(true);
  InvalidateRender(&display->render);
  display->render.erase = false;
  display->prelude.clear();
  display->frame += display->take_over;
  display->frame += AttributeSgr(kTooSmallAttr, display->options);
  display->frame += kEraseAll;
  display->frame += TooSmallLine(display->columns != 0 ? display->columns : kScreenColumns,
                                 display->rows != 0 ? display->rows : kScreenRows);
}

// The bytes that go before a whole screen: the take-over; nothing where the renderer clears every
// new screen itself, in the screen's own colours (RenderOptions::clear_new_screens).
std::string WholeScreenPrelude(const Display& display) {
  return display.options.clear_new_screens ? std::string() : display.take_over;
}

// Adds the cells the console's procedures have written since the last frame to the display's
// changes, in the rows shown: those below the row left out one higher. Where another row is left
// out than at the last frame, the rows shown are other rows, and every cell may differ.
void TakeWrittenCells(Display* display) {
  ScreenChanges written;
  TakeScreenChanges(&written);
  if (display->left_out != display->drawn_left_out) {
    MarkAllChanged(&display->changes);
    display->drawn_left_out = display->left_out;
    return;
  }
  for (unsigned rows = written.rows; rows != 0; rows &= rows - 1) {
    int row = LowestRow(rows);
    if (row == display->left_out) continue;
    int shown = display->left_out > 0 && row > display->left_out ? row - 1 : row;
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
  if (display->too_small) return false;
  if (display->rows != kShortWindowRows) return true;
  display->left_out = RowToLeaveOut();
  if (display->left_out == 0) ShowTooSmall(display);
  return !display->too_small;
}

void RenderDisplay(Display* display) {
  if (!FitDisplay(display)) return;
  display->frame += display->prelude;
  display->prelude.clear();
  TakeWrittenCells(display);
  const unsigned char* cells = Console.cells;
  int cursor_row = Console.row;
  if (display->left_out > 0) {
    // The rows below the one left out move up one; the cursor with them. The rows shown that
    // nothing was written on since the last frame are as they were, unless every cell is
    // compared anyway.
    unsigned rows = display->render.valid ? display->changes.rows : ~0u;
    for (int row = 1; row < kScreenRows; ++row) {
      if ((rows >> row & 1u) == 0) continue;
      int from = row < display->left_out ? row : row + 1;
      std::memcpy(display->shown_rows + CellOffset(1, row), Console.cells + CellOffset(1, from),
                  kRowBytes);
    }
    cells = display->shown_rows;
    if (cursor_row > display->left_out) --cursor_row;
  }
  RenderFrame(cells, Console.column, cursor_row, CursorVisible(),
              Console.bells - display->bells_sent, Console.attr, display->options, &display->render,
              &display->frame, &display->changes);
  ClearChanges(&display->changes);
  display->bells_sent = Console.bells;
}

void ResizeDisplay(Display* display, int columns, int rows) {
  display->columns = columns;
  display->rows = rows;
  display->too_small =
      (columns != 0 && columns < kScreenColumns) || (rows != 0 && rows < kShortWindowRows);
  display->options.terminal_rows = rows;
  display->options.rows = rows == kShortWindowRows ? kShortWindowRows : kScreenRows;
  display->left_out = 0;
  HoldKeys(display->too_small);
  InvalidateRender(&display->render);
  // The erase (the first frame's, or the renderer's own clear) goes out with the next frame, in
  // its write, so that the display never shows an empty screen between the two; the line of a
  // display too small is shown at once.
  display->prelude = WholeScreenPrelude(*display);
  display->render.erase = !display->take_over.empty();
  if (display->too_small) ShowTooSmall(display);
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
}

std::string TooSmallLine(int columns, int rows) {
  std::string has = std::to_string(columns) + "x" + std::to_string(rows);
  const std::string wordings[] = {
      "orvapp needs 80x25; this terminal is " + has + ".",
      "needs 80x25, has " + has,
      "80x25 > " + has,
  };
  for (const std::string& line : wordings) {
    if (static_cast<int>(line.size()) <= columns) return line;
  }
  return wordings[2];
}
