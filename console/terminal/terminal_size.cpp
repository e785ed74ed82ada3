// The terminal's size: read at the start and after every change, the whole screen drawn again,
// and on a terminal too small for the screen one line that says so while keys are held.
#include <sys/ioctl.h>

#include "console/console_state.h"
#include "console/posix/fd_edges.h"
#include "console/terminal/terminal_state.h"

namespace {

// What the program sends when it takes the terminal: colours reset before the erase, autowrap
// off so that the bottom-right cell never scrolls, then the whole terminal cleared.
constexpr char kTakeOver[] =
    "\x1b[0m"   // SGR 0: default colours
    "\x1b[?7l"  // DECAWM off: no autowrap
    "\x1b[H"    // cursor home
    "\x1b[2J";  // erase the whole display

}  // namespace

// Reads the terminal's size; a terminal smaller than the screen gets one line saying so, and
// keys are held until it is large enough. Every change of size draws the whole screen again.
void TakeSize() {
  winsize ws{};
  if (ioctl(Tty.fd, TIOCGWINSZ, &ws) < 0) ws = winsize{};
  Tty.rows = ws.ws_row;
  Tty.columns = ws.ws_col;
  // 0x0 is what a terminal that does not know its size reports: take it as large enough.
  bool unknown = Tty.rows == 0 && Tty.columns == 0;
  Tty.too_small = !unknown && (Tty.rows < kScreenRows || Tty.columns < kScreenColumns);
  Tty.options.terminal_rows = unknown ? 0 : Tty.rows;
  Console.keys_held = Tty.too_small;
  InvalidateRender(&Tty.render);
  // The erase goes out with the next frame, in its write, so that the terminal never shows an
  // empty screen between the two; the line of a terminal too small is shown at once.
  Tty.prelude = kTakeOver;
  if (Tty.too_small) {
    std::string line = Tty.prelude + TooSmallLine(Tty.columns, Tty.rows);
    Tty.prelude.clear();
    Send(line);
  }
}
