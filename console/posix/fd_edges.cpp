// Bounded writes, the self-pipe, the signal handlers and the stop, on plain file descriptors.
// Nothing here knows what the descriptor is: the realisation hands in its restore.
#include "console/posix/fd_edges.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "console/console_state.h"

SignalNotes Notes;

namespace {

// The stack the handlers run on, so that a fault from a stack overflow still restores.
constexpr size_t kAltStackBytes = 64 * 1024;
char AltStack[kAltStackBytes];

// The exit status of a program that ends as by a signal, where the signal cannot be raised.
constexpr int kSignalExitBase = 128;

// The signals that end the program, and the faults, which end it once only.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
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
  if (Notes.restore != nullptr) Notes.restore();
  if (Console.cleanup != nullptr) Console.cleanup();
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

}  // namespace

long long MonotonicMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

WriteResult WriteAllUnlessStopped(int fd, const char* bytes, size_t count, size_t* written) {
  *written = 0;
  while (*written < count) {
    ssize_t n = write(fd, bytes + *written, count - *written);
    if (n > 0) {
      *written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) return WriteResult::kGone;
    pollfd fds[2] = {{fd, POLLOUT, 0}, {Notes.stop, POLLIN, 0}};
    if (poll(fds, Notes.stop >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return WriteResult::kGone;
    if (fds[1].revents & POLLIN) return WriteResult::kInterrupted;
    if (fds[0].revents & (POLLERR | POLLNVAL)) return WriteResult::kGone;
  }
  return WriteResult::kWritten;
}

WriteResult SendFrame(int fd, const RenderOptions& options, RenderState* render, int* bells_sent,
                      std::string* frame) {
  RenderFrame(Console.cells, Console.column, Console.row, CursorVisible(),
              Console.bells - *bells_sent, Console.attr, options, render, frame);
  *bells_sent = Console.bells;
  size_t written = 0;
  WriteResult result = WriteAllUnlessStopped(fd, frame->data(), frame->size(), &written);
  frame->clear();
  return result;
}

bool WriteWithin(int fd, const char* bytes, size_t count, int ms) {
  long long deadline = MonotonicMs() + ms;
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) return false;
    long long left = deadline - MonotonicMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(left));
  }
  return true;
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

void InstallSignalHandlers(void (*restore)()) {
  Notes.restore = restore;
  stack_t stack{};
  stack.ss_sp = AltStack;
  stack.ss_size = sizeof AltStack;
  sigaltstack(&stack, nullptr);
  for (int sig : kEndingSignals) Handle(sig, OnEndSignal, 0);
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
  if (Notes.restore != nullptr) Notes.restore();
  if (Console.cleanup != nullptr) Console.cleanup();
  DieOfSignal(SIGHUP);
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

void ReadSystemClock(ClockDate* date, ClockTime* time) {
  time_t now = ::time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  *date = ClockDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  *time = ClockTime{local.tm_hour, local.tm_min};
}
