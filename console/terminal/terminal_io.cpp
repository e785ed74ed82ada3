// The terminal's bytes out and keys in: each frame of the renderer in one write, reads and pauses
// that wait with poll on the terminal, the self-pipe and the held stop, and the ends.
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/console_state.h"
#include "console/posix/fd_edges.h"
#include "console/terminal/terminal_state.h"

namespace {

// Acts on what the signal handlers noted, and on a stop that waits: a continue after an
// uncatchable stop, a change of size; each draws the whole screen again.
void TakeWakeups() {
  DrainWakePipe();
  pollfd stop{Notes.stop, POLLIN, 0};
  if (Notes.stop >= 0 && poll(&stop, 1, 0) > 0 && (stop.revents & POLLIN)) TakeStop();
  if (Notes.continued) {
    Notes.continued = 0;
    if (Tty.active) {
      EnterRawMode();  // the modes again, in case whoever had the terminal meanwhile changed them
      PrepareTakeOver();
      Notes.resized = 1;
    }
  }
  if (Notes.resized) {
    Notes.resized = 0;
    TakeSize();
    PresentTerminal();
  }
}

// How long the end waits for an answer to the width probe still on its way.
constexpr int kProbeAnswerGraceMs = 200;

// The waits' poll set: the terminal (for `events`), the self-pipe, and the held stop.
constexpr int kWaitFds = 3;

void FillWaitFds(pollfd* fds, short events) {
  fds[0] = pollfd{Tty.fd, events, 0};
  fds[1] = pollfd{Notes.wake[0], POLLIN, 0};
  fds[2] = pollfd{Notes.stop, POLLIN, 0};  // a negative fd is left out by poll
}

// Acts on how a write went. The terminal is gone, or a write to it failed: end at once, as a
// hang-up. A stop that comes during a write is taken there; what was not sent is drawn anew
// after it.
void TakeWriteResult(WriteResult result) {
  switch (result) {
    case WriteResult::kWritten:
      return;
    case WriteResult::kInterrupted:
      TakeStop();
      return;
    case WriteResult::kGone:
      EndAsHangUp();
  }
}

}  // namespace

void Send(const std::string& bytes) {
  size_t written = 0;
  TakeWriteResult(WriteAllUnlessStopped(Tty.fd, bytes.data(), bytes.size(), &written));
}

long long NowTerminal() { return MonotonicMs(); }

// A frame in one write. An answer to the width probe that has come since the last frame, which
// says other than the frames have assumed, redraws the whole screen. The probe goes out after
// the first frame of a take-over, and the same cells rendered again put its cells back.
void PresentTerminal() {
  if (Tty.too_small || !Tty.active) return;
  const KeyParser& p = Console.parser;
  if (TakeWidthAnswer(p.reports, p.report_row, p.report_column, &Tty.probe, &Tty.options)) {
    InvalidateRender(&Tty.render);
  }
  Tty.frame.swap(Tty.prelude);
  Tty.prelude.clear();
  if (Tty.probe.due) {
    Tty.probe.due = false;
    if (WantsWidthProbe(Tty.options)) {
      RenderFrame(Console.cells, Console.column, Console.row, CursorVisible(),
                  Console.bells - Tty.bells_sent, Console.attr, Tty.options, &Tty.render,
                  &Tty.frame);
      Tty.bells_sent = Console.bells;
      AppendWidthProbe(Console.cells, &Tty.render, &Tty.frame);
      Tty.probe.waiting = true;
      Tty.probe.reports_before = p.reports;
    }
  }
  TakeWriteResult(SendFrame(Tty.fd, Tty.options, &Tty.render, &Tty.bells_sent, &Tty.frame));
}

int ReadTerminal(unsigned char* buffer, int capacity, int timeout_ms) {
  long long deadline = timeout_ms < 0 ? -1 : NowTerminal() + timeout_ms;
  for (;;) {
    // While keys are held the terminal is not read (the keys wait in the system), but a
    // hang-up is still seen.
    pollfd fds[kWaitFds];
    FillWaitFds(fds, static_cast<short>(Tty.too_small ? 0 : POLLIN));
    int wait = deadline < 0 ? -1 : static_cast<int>(std::max(0LL, deadline - NowTerminal()));
    int r = poll(fds, kWaitFds, wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      EndAsHangUp();
    }
    if ((fds[1].revents | fds[2].revents) & POLLIN) {
      bool was_small = Tty.too_small;
      TakeWakeups();
      if (was_small != Tty.too_small) return 0;  // the caller looks at keys_held again
      continue;
    }
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(Tty.fd, buffer, static_cast<size_t>(capacity));
      if (n > 0) return static_cast<int>(n);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      EndAsHangUp();  // end of input or an I/O error: the terminal is gone
    }
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) EndAsHangUp();
    if (r == 0) return 0;
  }
}

void PauseTerminal(int ms) {
  long long deadline = NowTerminal() + ms;
  for (;;) {
    long long left = deadline - NowTerminal();
    if (left <= 0) return;
    pollfd fds[kWaitFds];
    FillWaitFds(fds, 0);
    int r = poll(fds, kWaitFds, static_cast<int>(left));
    if (r < 0 && errno != EINTR) EndAsHangUp();
    if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) EndAsHangUp();
    if (r > 0 && ((fds[1].revents | fds[2].revents) & POLLIN)) TakeWakeups();
  }
}

// The normal end: the last frame, then the terminal given back. An answer to the width probe
// still on its way is waited for a little, so that it does not land in the shell after the end.
void StopTerminal() {
  if (!Tty.active) return;
  PresentTerminal();
  long long deadline = NowTerminal() + kProbeAnswerGraceMs;
  while (Tty.probe.waiting && Console.parser.reports == Tty.probe.reports_before) {
    long long left = deadline - NowTerminal();
    pollfd fd{Tty.fd, POLLIN, 0};
    if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) break;
    unsigned char buffer[256];
    ssize_t n = read(Tty.fd, buffer, sizeof buffer);
    if (n <= 0) break;
    std::string keys;  // typed after the end: discarded with the rest, as they would be anyway
    FeedKeyBytes(&Console.parser, buffer, static_cast<int>(n), NowTerminal(), &keys);
  }
  LeaveRawMode();
}

void BreakTerminal() {
  StopTerminal();
  signal(SIGINT, SIG_DFL);
  raise(SIGINT);
  _exit(130);
}
