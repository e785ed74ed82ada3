// The terminal's frames out and keys in: each frame of the renderer in one write, reads and pauses
// that wait with poll on the terminal, the self-pipe and the held stop, and the ends.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "console/console_state.h"
#include "console/terminal/terminal_state.h"

namespace {

// Bytes read from the terminal at a time while the end waits for that answer.
constexpr int kLateReadBytes = 256;
// The exit status after a Ctrl-Break with the break check on, as its signal would give.
constexpr int kBreakExit = 128 + SIGINT;

// Acts on what the signal handlers noted, and on a stop that waits: a continue after an
// uncatchable stop, a change of size; each draws the whole screen again.
void ActOnWakeups() {
  DrainWakePipe();
  if (StopWaiting()) StopForOutside();
  if (Notes.continued) {
    Notes.continued = 0;
    if (Terminal.active) TakeTerminalAgain();
  }
  if (Notes.resized) {
    Notes.resized = 0;
    ReadTerminalSize();
    PresentTerminal();
  }
}

}  // namespace

long long NowTerminal() { return MonotonicMs(); }

// A frame in one write. An answer to the width probe that has come since the last frame, which
// says other than the frames have assumed, redraws the whole screen. The probe goes out after
// the first frame of a take-over, and the same cells rendered again put its cells back.
void PresentTerminal() {
  Display& display = Terminal.display;
  if (display.too_small || !Terminal.active) return;
  RenderProbedFrame(&display, &Terminal.probe);
  ActOnWrite(SendFrame(Terminal.fd, &display, nullptr, WriteWithinMs(), true));
}

int ReadTerminal(unsigned char* buffer, int capacity, int timeout_ms) {
  long long deadline = DeadlineAfter(timeout_ms);
  for (;;) {
    // While keys are held the terminal is not read (the keys wait in the system), but a
    // hang-up is still seen. With the key queue full it is not looked at at all until there is
    // room, since a hang-up would be seen before the keys typed ahead of it.
    pollfd fds[kWaitFds];
    short events = static_cast<short>(Terminal.display.too_small ? 0 : POLLIN);
    int fd = capacity == 0 && events != 0 ? -1 : Terminal.fd;
    int r = PollUntil(fds, fd, events, deadline);
    if (r < 0) {
      if (errno == EINTR) continue;
      EndAsHangUp();
    }
    if (WokenForSignals(fds)) {
      bool was_small = Terminal.display.too_small;
      ActOnWakeups();
      if (was_small != Terminal.display.too_small) return 0;  // the caller looks at keys_held again
      continue;
    }
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(Terminal.fd, buffer, static_cast<size_t>(capacity));
      if (n > 0) return static_cast<int>(n);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      EndAsHangUp();  // end of input or an I/O error: the terminal is gone
    }
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) EndAsHangUp();
    if (r == 0) return 0;
  }
}

// The keys typed meanwhile are read in the same wait, which sees a hang-up and the signals too.
void PauseTerminal(int ms) { PauseTakingKeys(ms); }

// The normal end: the last frame, then the terminal given back. An answer to the width probe
// still on its way is waited for a little, so that it does not land in the shell after the end.
void StopTerminal() {
  if (!Terminal.active) return;
  Terminal.stopping = true;
  if (Terminal.display.too_small) {
    RenderEndWhileTooSmall(&Terminal.display);  // a limit's notice, where the screen does not fit
    ActOnWrite(SendFrame(Terminal.fd, &Terminal.display, nullptr, WriteWithinMs(), true));
  }
  PresentTerminal();
  long long deadline = NowTerminal() + kProbeAnswerGraceMs;
  int row;
  int column;
  while (Terminal.probe.waiting &&
         ReadCursorReport(&row, &column) == Terminal.probe.reports_before) {
    long long left = deadline - NowTerminal();
    pollfd fd{Terminal.fd, POLLIN, 0};
    if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) break;
    unsigned char buffer[kLateReadBytes];
    ssize_t n = read(Terminal.fd, buffer, sizeof buffer);
    if (n <= 0) break;
    // Keys typed after the end are discarded with the rest, as they would be anyway.
    FeedRepliesOnly(buffer, static_cast<int>(n), NowTerminal());
  }
  LeaveRawMode();
}

// The report of the program's end, on standard output or error as they are, within a short
// limit: a pipe that takes nothing does not keep the program from ending with its status.
void ReportTerminal(const std::string& line, bool to_error) {
  WriteWithin(to_error ? STDERR_FILENO : STDOUT_FILENO, line, kReportWithinMs);
}

void BreakTerminal() {
  StopTerminal();
  signal(SIGINT, SIG_DFL);
  raise(SIGINT);
  _exit(kBreakExit);
}
