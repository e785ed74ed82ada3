// Bounded writes, the self-pipe, the signal handlers and the stop, on plain file descriptors.
// Nothing here knows what the descriptor is: the realisation hands in its restore.
#include "console/posix/fd_edges.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "console/console_state.h"

SignalNotes Notes;

namespace {

// The stack the handlers run on, so that a fault from a stack overflow still restores.
constexpr size_t kAltStackBytes = 64 * 1024;
char AltStack[kAltStackBytes];

// The signals whose default action ends the program, and the faults, which end it once only.
// Each is caught so that the display is handed back first; the real-time signals, whose numbers
// the system gives only as the program runs, are caught beside them. SIGXFSZ is caught until a
// save ignores it, so that a file-size limit shows as a short write there.
constexpr int kEndingSignals[] = {
    SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR,  SIGIO,   SIGSTKFLT,
};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Ends the program by `sig` with its default action; the handler has done its restore.
[[noreturn]] void DieOfSignal(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  raise(sig);  // pending while blocked, delivered on the unblock
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  _exit(kSignalExitBase + sig);
}

void OnEndSignal(int sig) {
  if (Notes.restore != nullptr) Notes.restore(Notes.restore_user);
  CallCleanup();
  DieOfSignal(sig);
}

void OnContinue(int) {
  Notes.continued = 1;
  WakeMainLoop();
}

void OnResize(int) {
  Notes.resized = 1;
  WakeMainLoop();
}

// Every handler with every signal blocked while it runs: a second, different signal waits
// until the first has restored the display (and, for an ending one, ended the program).
void Handle(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags | SA_ONSTACK;
  sigfillset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

// A stop from outside (Ctrl-Z is a plain byte in raw mode) must hand the display back before
// the program stops, and a continue that comes before the stop takes effect must win. A handler
// cannot give both: by the time it has handed the display back and raises the stop again, a
// continue may have come and gone, and the raised stop is then never continued. So SIGTSTP is
// kept blocked: it waits, pending, and the main loop sees it through a signalfd that turns
// readable. The main loop hands the display back and unblocks it; the system then stops the
// program with the stop's default action. A SIGCONT that comes in between discards the pending
// stop (the system does that for every continue), so the unblock finds nothing and the program
// goes on; and in a process group that no shell could continue the system drops the stop.
void HoldStops() {
  struct sigaction old {};
  sigaction(SIGTSTP, nullptr, &old);
  if (old.sa_handler == SIG_IGN) return;  // whoever started the program wants no stops
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  Notes.stop = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (Notes.stop < 0) sigprocmask(SIG_UNBLOCK, &set, nullptr);  // stops then simply stop
}

void FillWaitFds(pollfd* fds, int fd, short events) {
  fds[0] = pollfd{fd, events, 0};  // a negative fd is left out by poll
  fds[1] = pollfd{Notes.wake[0], POLLIN, 0};
  fds[2] = pollfd{Notes.stop, POLLIN, 0};
}

}  // namespace

long long MonotonicMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

WriteResult WriteAll(int fd, const char* bytes, size_t count, int within_ms, bool stops_cut_in) {
  long long deadline = within_ms == kNoTimeLimit ? -1 : MonotonicMs() + within_ms;
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<size_t>(n);
      if (deadline >= 0) deadline = MonotonicMs() + within_ms;  // the other side takes bytes
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) return WriteResult::kGone;
    int wait = -1;
    if (deadline >= 0) {
      long long left = deadline - MonotonicMs();
      if (left <= 0) return WriteResult::kGone;
      wait = static_cast<int>(left);
    }
    pollfd fds[2] = {{fd, POLLOUT, 0}, {Notes.stop, POLLIN, 0}};
    int watched = stops_cut_in && Notes.stop >= 0 ? 2 : 1;
    if (poll(fds, watched, wait) < 0 && errno != EINTR) return WriteResult::kGone;
    if (watched == 2 && (fds[1].revents & POLLIN)) return WriteResult::kInterrupted;
    if (fds[0].revents & (POLLERR | POLLNVAL)) return WriteResult::kGone;
  }
  return WriteResult::kWritten;
}

WriteResult SendFrame(int fd, Display* display, FrameFilter filter, int within_ms,
                      bool stops_cut_in) {
  static std::string filtered;  // kept between frames, so that its room is made once
  const std::string* out = &display->frame;
  if (filter != nullptr) {
    filtered.clear();
    filter(display->frame.data(), display->frame.size(), &filtered);
    out = &filtered;
  }
  WriteResult result = WriteAll(fd, out->data(), out->size(), within_ms, stops_cut_in);
  display->frame.clear();
  return result;
}

long long DeadlineAfter(int timeout_ms) { return timeout_ms < 0 ? -1 : MonotonicMs() + timeout_ms; }

int StalledCallerLimitMs(const char* value) {
  if (value == nullptr) return kStalledCallerMs;
  char* end = nullptr;
  long ms = std::strtol(value, &end, 10);
  bool number = end != value && *end == '\0' && value[0] >= '0' && value[0] <= '9';
  return number && ms >= 1 && ms <= kStalledCallerMs ? static_cast<int>(ms) : kStalledCallerMs;
}

bool WriteWithin(int fd, const std::string& bytes, int within_ms) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  if ((flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  WriteResult result = WriteAll(fd, bytes.data(), bytes.size(), within_ms, false);
  if ((flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags);
  return result == WriteResult::kWritten;
}

int PollUntil(pollfd* fds, int fd, short events, long long deadline) {
  FillWaitFds(fds, fd, events);
  long long left = deadline < 0 ? -1 : std::max(0LL, deadline - MonotonicMs());
  return poll(fds, kWaitFds, static_cast<int>(left));
}

bool WokenForSignals(const pollfd* fds) {
  return ((fds[1].revents | fds[2].revents) & POLLIN) != 0;
}

bool StopWaiting() {
  pollfd stop{Notes.stop, POLLIN, 0};
  return Notes.stop >= 0 && poll(&stop, 1, 0) > 0 && (stop.revents & POLLIN);
}

bool IsListeningSocket(int fd) {
  int listening = 0;
  socklen_t size = sizeof listening;
  return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0;
}

bool OpenWakePipe() { return pipe2(Notes.wake, O_CLOEXEC | O_NONBLOCK) == 0; }

void WakeMainLoop() {
  int saved_errno = errno;
  char b = 1;
  if (write(Notes.wake[1], &b, 1) < 0) {
    // The pipe is full: a wake-up is pending anyway.
  }
  errno = saved_errno;
}

void DrainWakePipe() {
  char drain[64];
  while (read(Notes.wake[0], drain, sizeof drain) > 0) {
  }
}

void InstallSignalHandlers(void (*restore)(void* user), void* user) {
  Notes.restore = restore;
  Notes.restore_user = user;
  stack_t stack{};
  stack.ss_sp = AltStack;
  stack.ss_size = sizeof AltStack;
  sigaltstack(&stack, nullptr);
  for (int sig : kEndingSignals) Handle(sig, OnEndSignal, 0);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Handle(sig, OnEndSignal, 0);
  for (int sig : kFaultSignals) Handle(sig, OnEndSignal, SA_RESETHAND);
  Handle(SIGCONT, OnContinue, SA_RESTART);
  Handle(SIGWINCH, OnResize, SA_RESTART);
  signal(SIGPIPE, SIG_IGN);  // a write to a reader that is gone fails instead
  HoldStops();
}

void StopIfStillAsked() {
  if (Notes.stop < 0) return;
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  // Delivered here, if still pending: the program stops inside this call and returns from it
  // once continued. A stop that comes between the two calls stops the program just the same.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void BlockAllSignals() {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, nullptr);
}

void EndAsHangUp() {
  BlockAllSignals();
  if (Notes.restore != nullptr) Notes.restore(Notes.restore_user);
  CallCleanup();
  DieOfSignal(SIGHUP);
}

void ReadSystemClock(ClockDate* date, ClockTime* time) {
  time_t now = ::time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  *date = ClockDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  *time = ClockTime{local.tm_hour, local.tm_min};
}
