// Raw mode's pairs side by side: the modes made raw and the ones put back, raw mode entered and
// left; the restore that a signal handler or a terminal gone runs instead of the normal end, and
// a stop from outside between the two. The descriptor console sends the bytes that take the
// terminal over and hand it back, and runs the restores.
#include <termios.h>
#include <unistd.h>

#include "console/terminal/terminal_state.h"

namespace {

// Raw mode: no echo, no line editing, no signals from keys, no flow control, no CR/LF
// translation either way, eight-bit bytes, one byte is enough for a read.
termios MakeRaw(termios t) {
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// On a signal the program's cursor is not known to be anywhere useful: below the picture.
constexpr char kBelowScreen[] = "\x1b[25H";  // cursor to column 1 of row 25

// How long the line below the picture may take, after the hand-back bytes.
constexpr int kBelowScreenMs = 100;

// When a change of modes takes effect: once the output before it has gone, on a person's own
// terminal; at once on a caller's, whose output may never drain while the caller reads nothing.
int ModesChangeWhen() {
  return Terminal.console.sides.write_within_ms == kNoTimeLimit ? TCSADRAIN : TCSANOW;
}

}  // namespace

// The terminal's two sets of modes, the raw ones and the saved ones put back at the end.
void MakeModes(const termios& saved) {
  Terminal.saved = saved;
  Terminal.raw = MakeRaw(saved);
}

// Takes the terminal: marked as ours before raw mode goes on, so that a signal in between
// still restores. The program's own modes go out with the next whole screen (the take-over).
void EnterRawMode() {
  Terminal.console.active = 1;
  tcsetattr(Terminal.console.in, ModesChangeWhen(), &Terminal.raw);
}

// The normal end, once the hand-back bytes are out: the terminal's modes back, and keys typed
// but not read discarded so that they do not reach the shell. The terminal is ours until this
// returns: a signal before that restores the terminal itself (twice does no harm) instead of
// leaving it half handed back.
void LeaveRawMode() {
  tcflush(Terminal.console.in, TCIFLUSH);
  tcsetattr(Terminal.console.in, ModesChangeWhen(), &Terminal.saved);
}

// Gives the terminal back in haste, async-signal-safe: the saved modes first, which cannot be
// lost however the writes go; then whatever output still waits is discarded, so that the bytes
// which undo the modes are the next the terminal reads and arrive whole, not cut off behind a
// frame that a terminal not reading may never take; then those bytes, within a time.
void HandBackInHaste() {
  int fd = Terminal.console.in;
  tcsetattr(fd, TCSANOW, &Terminal.saved);  // TCSANOW: a drain can hang on one gone
  tcflush(fd, TCOFLUSH);
  if (SendHandBackInHaste(&Terminal.console)) {
    WriteAll(fd, kBelowScreen, sizeof kBelowScreen - 1, kBelowScreenMs, false);
  }
  Terminal.meta_mode_saved = 0;
}

// A stop from outside, seen by the main loop: the terminal handed back, the stop let through
// (unless a continue came first), and the terminal taken again.
void StopForOutside() {
  HandBackInHaste();
  Terminal.console.active = 0;
  StopIfStillAsked();
  TakeTerminalAgain();
  Notes.continued = 0;  // this continue is the one being taken
  WakeMainLoop();
}

// After a stop, or a continue after a stop that could not be caught: raw mode again (whoever had
// the terminal meanwhile may have changed the modes), the terminal asked again (it may be another
// one now), and the whole screen drawn anew at the next wait.
void TakeTerminalAgain() {
  EnterRawMode();
  PrepareTakeOver();
  Notes.resized = 1;
}
