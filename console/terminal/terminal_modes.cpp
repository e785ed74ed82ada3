// Raw mode's pairs side by side: the modes made raw and the ones put back, the display that holds
// the bytes taking the terminal over and handing it back, raw mode entered and left; the restore
// that a signal handler or a terminal gone runs instead of the normal end, and a stop from
// outside between the two. The one way bytes go out to the terminal is here too, since a stop
// can cut into any write.
#include <termios.h>
#include <unistd.h>

#include <cerrno>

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

// How long a restore in haste tries a terminal that does not read, before it gives up on it.
constexpr int kHandBackMs = 200;
constexpr int kBelowScreenMs = 100;

// Gives the terminal back in haste, async-signal-safe: the saved modes first, which cannot be
// lost however the writes go; then whatever output still waits is discarded, so that the bytes
// which undo the modes are the next the terminal reads and arrive whole, not cut off behind a
// frame that a terminal not reading may never take; then those bytes, within a time.
void HandBackInHaste() {
  tcsetattr(Terminal.fd, TCSANOW, &Terminal.saved);  // TCSANOW: a drain can hang on one gone
  tcflush(Terminal.fd, TCOFLUSH);
  const std::string& hand_back = Terminal.display.hand_back;
  if (WriteAll(Terminal.fd, hand_back.data(), hand_back.size(), kHandBackMs, false) ==
      WriteResult::kWritten) {
    WriteAll(Terminal.fd, kBelowScreen, sizeof kBelowScreen - 1, kBelowScreenMs, false);
  }
}

// When a change of modes takes effect: once the output before it has gone, on a person's own
// terminal; at once on a caller's, whose output may never drain while the caller reads nothing.
int ModesChangeWhen() { return Terminal.write_within_ms == kNoTimeLimit ? TCSADRAIN : TCSANOW; }

}  // namespace

// The terminal's two sets of modes, the raw ones and the saved ones put back at the end, and
// the display with the bytes that take it over (autowrap off) and hand it back (autowrap on).
void MakeModes(int fd, const termios& saved, const RenderOptions& options) {
  Terminal.fd = fd;
  Terminal.saved = saved;
  Terminal.raw = MakeRaw(saved);
  StartDisplay(&Terminal.display, options, TakeOver::kWithAutowrap);
}

// Takes the terminal: marked as ours before raw mode goes on, so that a signal in between
// still restores. The program's own modes go out with the next whole screen (the take-over).
void EnterRawMode() {
  Terminal.active = 1;
  tcsetattr(Terminal.fd, ModesChangeWhen(), &Terminal.raw);
}

// The normal end: the terminal's modes back, and keys typed but not read discarded so that
// they do not reach the shell. Only then no longer ours: a signal before that restores the
// terminal itself (twice does no harm) instead of leaving it half handed back.
void LeaveRawMode() {
  SendToTerminal(Terminal.display.hand_back);
  tcflush(Terminal.fd, TCIFLUSH);
  tcsetattr(Terminal.fd, ModesChangeWhen(), &Terminal.saved);
  Terminal.active = 0;
}

// The restore for the abnormal ways out; async-signal-safe.
void EmergencyRestore() {
  if (!Terminal.active) return;
  int saved_errno = errno;
  HandBackInHaste();
  Terminal.active = 0;
  errno = saved_errno;
}

// A stop from outside, seen by the main loop: the terminal handed back, the stop let through
// (unless a continue came first), and the terminal taken again.
void StopForOutside() {
  HandBackInHaste();
  Terminal.active = 0;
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

void SendToTerminal(const std::string& bytes) {
  ActOnWrite(WriteAll(Terminal.fd, bytes.data(), bytes.size(), WriteWithinMs(), true));
}

// How long a write to the terminal may wait for room. At the end a caller's terminal that does
// not take the bytes soon is given up, so that the program's own end (its status, a failed
// save's report) still comes.
int WriteWithinMs() {
  bool limited = Terminal.write_within_ms != kNoTimeLimit;
  return limited && Terminal.stopping ? kHandBackMs : Terminal.write_within_ms;
}

// Acts on how a write went. The terminal is gone, or a write to it failed, or a caller's took
// nothing for the limit: end at once, as a hang-up (at the end, only the rest of the end is
// given up). A stop that comes during a write is taken there; what was not sent is drawn anew
// after it.
void ActOnWrite(WriteResult result) {
  switch (result) {
    case WriteResult::kWritten:
      return;
    case WriteResult::kInterrupted:
      StopForOutside();
      return;
    case WriteResult::kGone:
      if (!Terminal.stopping) EndAsHangUp();
  }
}
