// The display every realisation shares: a frame rendered from the console's cells after the
// bytes that must go first, and a new window size acted on, too small included.
#include "console/display.h"

#include "console/console_state.h"

namespace {

// The sequences of a take-over and a hand-back. Each hand-back sequence's leading Esc also ends
// any sequence the display was left in the middle of.
constexpr char kDefaultColors[] = "\x1b[0m";  // SGR 0: default colours
constexpr char kAutowrapOff[] = "\x1b[?7l";   // DECAWM off: no autowrap
constexpr char kAutowrapOn[] = "\x1b[?7h";    // DECAWM on: autowrap as before
constexpr char kCursorHome[] = "\x1b[H";      // cursor home
constexpr char kEraseAll[] = "\x1b[2J";       // erase the whole display
constexpr char kCursorShown[] = "\x1b[?25h";  // DECTCEM: cursor visible

// The bytes that go before a whole screen: the take-over; nothing where the renderer clears every
// new screen itself, in the screen's own colours (RenderOptions::clear_new_screens).
std::string WholeScreenPrelude(const Display& display) {
  return display.options.clear_new_screens ? std::string() : display.take_over;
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
    // Colours reset before the erase, so that it clears in the default colours.
    display->take_over =
        std::string(kDefaultColors) + (autowrap ? kAutowrapOff : "") + kCursorHome + kEraseAll;
    display->hand_back = std::string(kDefaultColors) + (autowrap ? kAutowrapOn : "") + kCursorShown;
  }
  display->prelude = WholeScreenPrelude(*display);
  display->frame.clear();
}

void RenderDisplay(Display* display) {
  display->frame += display->prelude;
  display->prelude.clear();
  RenderFrame(Console.cells, Console.column, Console.row, CursorVisible(),
              Console.bells - display->bells_sent, Console.attr, display->options, &display->render,
              &display->frame);
  display->bells_sent = Console.bells;
}

void ResizeDisplay(Display* display, int columns, int rows) {
  display->columns = columns;
  display->rows = rows;
  display->too_small =
      (columns != 0 && columns < kScreenColumns) || (rows != 0 && rows < kScreenRows);
  display->options.terminal_rows = rows;
  HoldKeys(display->too_small);
  InvalidateRender(&display->render);
  // The erase (the take-over's, or the renderer's own clear) goes out with the next frame, in its
  // write, so that the display never shows an empty screen between the two; the line of a
  // display too small is shown at once.
  display->prelude = WholeScreenPrelude(*display);
  if (display->too_small) {
    display->frame += display->take_over;
    display->prelude.clear();
    display->frame +=
        TooSmallLine(columns != 0 ? columns : kScreenColumns, rows != 0 ? rows : kScreenRows);
  }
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
