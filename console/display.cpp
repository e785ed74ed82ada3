// The display every realisation shares: a frame rendered from the console's cells after the
// bytes that must go first, and a new window size acted on, too small included.
#include "console/display.h"

#include "console/console_state.h"

void StartDisplay(Display* display, const RenderOptions& options, const char* take_over) {
  display->options = options;
  InvalidateRender(&display->render);
  display->bells_sent = 0;
  display->take_over = take_over;
  display->prelude = take_over;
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
  // The erase goes out with the next frame, in its write, so that the display never shows an
  // empty screen between the two; the line of a display too small is shown at once.
  display->prelude = display->take_over;
  if (display->too_small) {
    display->frame += display->prelude;
    display->prelude.clear();
    display->frame +=
        TooSmallLine(columns != 0 ? columns : kScreenColumns, rows != 0 ? rows : kScreenRows);
  }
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
