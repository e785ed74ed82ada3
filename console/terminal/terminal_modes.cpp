// Raw mode entered and left, side by side: the normal pair, the restore that a signal handler or
// a terminal gone runs instead of the normal end, and the stop from outside between the two.
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "console/posix/fd_edges.h"
#include "console/terminal/terminal_state.h"

namespace {

// What brings a terminal back to its defaults, whatever the program left it in. The leading
// Esc of each sequence also ends any sequence the terminal was left in the middle of.
constexpr char kHandBack[] =
    "\x1b[0m"     // SGR 0: default colours
    "\x1b[?7h"    // DECAWM on: autowrap as before
    "\x1b[?25h";  // DECTCEM: cursor visible

// On a signal the program's cursor is not known to be anywhere useful: below the picture.
constexpr char kBelowScreen[] = "\x1b[25H";  // cursor to column 1 of row 25

// How long a restore in haste tries a terminal that does not read, before it gives up on it.
constexpr int kHandBackMs = 200;
constexpr int kBelowScreenMs = 100;

// Gives the terminal back in haste, async-signal-safe: the saved modes first, which cannot be
// lost however the writes go; then whatever output still waits is discarded, so that the bytes
// which undo the modes are the next the terminal reads and arrive whole, not cut off behind a
// frame that a terminal not reading may never take; then those bytes, within a time.
void HandBackInHaste() {
  tcsetattr(Tty.fd, TCSANOW, &Tty.saved);  // TCSANOW: a drain can hang on a terminal gone
  tcflush(Tty.fd, TCOFLUSH);
  if (WriteWithin(Tty.fd, kHandBack, sizeof kHandBack - 1, kHandBackMs)) {
    WriteWithin(Tty.fd, kBelowScreen, sizeof kBelowScreen - 1, kBelowScreenMs);
  }
}

}  // namespace

// Takes the terminal: marked as ours before raw mode goes on, so that a signal in between
// still restores. The program's own modes go out with the next frame (TakeSize).
void EnterRawMode() {
  Tty.active = 1;
  tcsetattr(Tty.fd, TCSADRAIN, &Tty.raw);
}

// The normal end: the terminal's modes back, and keys typed but not read discarded so that
// they do not reach the shell. Only then no longer ours: a signal before that restores the
// terminal itself (twice does no harm) instead of leaving it half handed back.
void LeaveRawMode() {
  std::string hand_back(kHandBack);
  Send(hand_back);
  tcflush(Tty.fd, TCIFLUSH);
  tcsetattr(Tty.fd, TCSADRAIN, &Tty.saved);
  Tty.active = 0;
}

// The restore for the abnormal ways out; async-signal-safe.
void EmergencyRestore() {
  if (!Tty.active) return;
  int saved_errno = errno;
  HandBackInHaste();
  Tty.active = 0;
  errno = saved_errno;
}

// A stop from outside, seen by the main loop: the terminal handed back, the stop let through
// (unless a continue came first), and the terminal taken again and drawn anew at the next wait.
void TakeStop() {
  HandBackInHaste();
  Tty.active = 0;
  StopIfStillAsked();
  EnterRawMode();
  PrepareTakeOver();    // the terminal may be another one now: asked again, its font read again
  Notes.continued = 0;  // this continue is the one being taken
  Notes.resized = 1;
  WakeMainLoop();
}
