// The terminal's size: read at the start and after every change, the whole screen drawn again,
// and on a terminal too small for the screen one line that says so while keys are held.
#include <sys/ioctl.h>

#include "console/terminal/terminal_state.h"

// Reads the terminal's size and acts on it (0x0 is what a terminal that does not know its size
// reports: taken as large enough). Every reading draws the whole screen again, since a continue
// and a change of size both need it; the line of a terminal too small goes out with the next
// frame, naming what the screen shown then needs.
void ReadTerminalSize() {
  winsize ws{};
  if (ioctl(Terminal.console.in, TIOCGWINSZ, &ws) < 0) ws = winsize{};
  ResizeDisplay(&Terminal.console.display, ws.ws_col, ws.ws_row);
}
