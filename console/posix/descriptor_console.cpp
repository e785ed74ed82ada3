// The console on plain file descriptors: the edges that the terminal and a caller's line share,
// written once, with what differs between them taken from the realisation's sides.
#include "console/posix/descriptor_console.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/console_state.h"

namespace {

// The exit status after a Ctrl-Break with the break check on, as its signal would give.
constexpr int kBreakExit = kSignalExitBase + SIGINT;
// Bytes read at a time while the end waits for the width probe's answer.
constexpr int kLateReadBytes = 256;

DescriptorConsole* Of(void* user) { return static_cast<DescriptorConsole*>(user); }

int WriteWithinMs(const DescriptorConsole* console) {
  return console->stopping ? console->sides.end_within_ms : console->sides.write_within_ms;
}

// A stop from outside: the realisation's, or a plain stop.
void StopForOutside(DescriptorConsole* console) {
  if (console->sides.stop_for_outside != nullptr) {
    console->sides.stop_for_outside(console->sides.user);
  } else {
    StopIfStillAsked();
  }
}

// Acts on how a write went: a stop that came during it is taken there (what was not sent is
// drawn anew after it); one that failed, or took too long, loses the line.
void ActOnWrite(DescriptorConsole* console, WriteResult result) {
  switch (result) {
    case WriteResult::kWritten:
      return;
    case WriteResult::kInterrupted:
      StopForOutside(console);
      return;
    case WriteResult::kGone:
      if (console->stopping && console->sides.end_gives_up_quietly) return;
      LoseLine(console);
  }
}

// Acts on what the signal handlers noted, and on a stop that waits.
void ActOnSignals(DescriptorConsole* console) {
  DrainWakePipe();
  if (StopWaiting()) StopForOutside(console);
  if (console->sides.act_on_signals != nullptr) console->sides.act_on_signals(console->sides.user);
}

// Reads what the line has into buffer and puts it through the input filter; returns the bytes
// typed, 0 when there were none; *ends_wait where the sides say the read ends the wait all the
// same. The end of input or an error is a lost line.
int ReadLineBytes(DescriptorConsole* console, unsigned char* buffer, int capacity,
                  bool* ends_wait) {
  ssize_t n = read(console->in, buffer, static_cast<size_t>(capacity));
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  if (n <= 0) LoseLine(console);
  int count = static_cast<int>(n);
  const DescriptorSides& sides = console->sides;
  if (sides.filter_input != nullptr) count = sides.filter_input(buffer, count, sides.user);
  if (sides.act_on_read != nullptr) *ends_wait = sides.act_on_read(sides.user);
  return count;
}

// The one wait for input. With no room for keys (capacity 0) the line is left out of it and the
// wait runs to its end, the signals acted on as ever.
int ReadDescriptor(unsigned char* buffer, int capacity, int timeout_ms, void* user) {
  DescriptorConsole* console = Of(user);
  long long deadline = DeadlineAfter(timeout_ms);
  for (;;) {
    bool was_small = console->display.too_small;
    // While keys are held the line is read only where the window's next size comes over it; a
    // hang-up is seen all the same (the keys wait in the system meanwhile).
    bool reading = !was_small || console->sides.read_while_held;
    pollfd fds[kWaitFds];
    int r = PollUntil(fds, capacity > 0 ? console->in : -1,
                      static_cast<short>(reading ? POLLIN : 0), deadline);
    if (r < 0) {
      if (errno == EINTR) continue;
      LoseLine(console);
    }
    if (r == 0) return 0;
    int n = 0;
    bool ends_wait = false;
    if (WokenForSignals(fds)) {
      ActOnSignals(console);
    } else if (fds[0].revents & POLLIN) {
      n = ReadLineBytes(console, buffer, capacity, &ends_wait);
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      LoseLine(console);
    }
    if (n > 0 || ends_wait) return n;
    if (was_small != console->display.too_small) return 0;  // the caller looks at keys_held again
  }
}

void PresentEdge(void* user) { PresentDescriptor(Of(user)); }

// The bytes typed meanwhile are read in the same wait, which sees a line lost and the signals too.
void PauseDescriptor(int ms, void*) { PauseTakingKeys(ms); }

long long NowDescriptor(void*) { return MonotonicMs(); }

// Waits a little for an answer to the width probe still on its way, so that it does not reach
// whatever reads the line after the program (a shell, a board); what else comes meanwhile is
// dropped.
void AwaitProbeAnswer(DescriptorConsole* console) {
  long long deadline = MonotonicMs() + kProbeAnswerGraceMs;
  int row;
  int column;
  while (console->probe.waiting &&
         ReadCursorReport(&row, &column) == console->probe.reports_before) {
    long long left = deadline - MonotonicMs();
    pollfd fd{console->in, POLLIN, 0};
    if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) break;
    unsigned char buffer[kLateReadBytes];
    ssize_t n = read(console->in, buffer, sizeof buffer);
    if (n <= 0) break;
    int count = static_cast<int>(n);
    const DescriptorSides& sides = console->sides;
    if (sides.filter_input != nullptr) count = sides.filter_input(buffer, count, sides.user);
    // Keys typed after the end are discarded with the rest, as they would be anyway.
    FeedRepliesOnly(buffer, count, MonotonicMs());
  }
}

// The normal end: the last frame (where the screen does not fit, the row of a limit's notice)
// and the hand-back bytes, the wait for the probe's answer, then the line given back.
void StopDescriptor(void* user) {
  DescriptorConsole* console = Of(user);
  if (!console->active) return;
  console->stopping = true;
  if (console->display.too_small) {
    RenderEndWhileTooSmall(&console->display);
    SendDescriptorFrame(console);
  }
  PresentDescriptor(console);
  SendToDescriptor(console, console->display.hand_back);
  console->handed_back = true;
  AwaitProbeAnswer(console);
  if (console->sides.restore != nullptr) console->sides.restore(console->sides.user);
  console->active = 0;
}

void BreakDescriptor(void* user) {
  StopDescriptor(user);
  signal(SIGINT, SIG_DFL);
  raise(SIGINT);
  _exit(kBreakExit);
}

void ReadClock(ClockDate* date, ClockTime* time, void*) { ReadSystemClock(date, time); }

void ReportDescriptor(const std::string& line, bool to_error, void* user) {
  const DescriptorSides& sides = Of(user)->sides;
  sides.report(line, to_error, sides.user);
}

// The restore for the abnormal ways out; async-signal-safe, and harmless twice.
void RestoreInHaste(void* user) {
  DescriptorConsole* console = Of(user);
  if (!console->active) return;
  console->active = 0;
  int saved_errno = errno;
  if (console->sides.restore_in_haste != nullptr) {
    console->sides.restore_in_haste(console->sides.user);
  }
  errno = saved_errno;
}

}  // namespace

bool StartDescriptorConsole(DescriptorConsole* console, const DescriptorSides& sides,
                            const DescriptorSetup& setup, std::string* error) {
  if (!OpenWakePipe()) {
    *error = std::string("cannot start: ") + std::strerror(errno);
    return false;
  }
  console->sides = sides;
  console->in = setup.in;
  console->out = setup.out;
  StartDisplay(&console->display, setup.options, setup.take_over);

  ConsoleEdges edges{};
  edges.read_input = ReadDescriptor;
  edges.present = PresentEdge;
  edges.pause = PauseDescriptor;
  edges.now_ms = NowDescriptor;
  edges.stop = StopDescriptor;
  edges.break_exit = BreakDescriptor;
  edges.read_clock = ReadClock;
  edges.report = sides.report != nullptr ? ReportDescriptor : nullptr;
  edges.user = console;
  ResetConsole(LimitedEdges(edges, setup.limits), setup.esc_delay_ms, setup.typed);

  InstallSignalHandlers(RestoreInHaste, console);
  return true;
}

// A frame in one write. An answer to the width probe that has come since the last frame, which
// says other than the frames have assumed, redraws the whole screen; the probe goes out after
// the first frame of a take-over, and the same cells rendered again put its cells back. On a
// display too small the frame is the line that says so, once.
void PresentDescriptor(DescriptorConsole* console) {
  if (!console->active) return;
  RenderProbedFrame(&console->display, &console->probe);
  SendDescriptorFrame(console);
}

void SendDescriptorFrame(DescriptorConsole* console) {
  if (console->handed_back) return;
  ActOnWrite(console, SendFrame(console->out, &console->display, console->sides.filter_output,
                                WriteWithinMs(console), console->sides.stops_cut_in));
}

void SendToDescriptor(DescriptorConsole* console, const std::string& bytes) {
  if (console->handed_back) return;
  ActOnWrite(console, WriteAll(console->out, bytes.data(), bytes.size(), WriteWithinMs(console),
                               console->sides.stops_cut_in));
}

bool SendHandBackInHaste(DescriptorConsole* console) {
  const std::string& hand_back = console->display.hand_back;
  return WriteAll(console->out, hand_back.data(), hand_back.size(), kHandBackMs, false) ==
         WriteResult::kWritten;
}

void LoseLine(DescriptorConsole* console) {
  if (console->sides.lose_line != nullptr) console->sides.lose_line(console->sides.user);
  EndAsHangUp();
}
