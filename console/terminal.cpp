// The terminal realisation of the console's edges: /dev/tty in raw mode, waits with poll on the
// terminal and a self-pipe that the signal handlers write to, the renderer's frames in one write
// each, and one restore that serves every way out, signal handlers included.
#include "console/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "console/console_state.h"
#include "console/terminfo.h"

namespace {

// What the program sends when it takes the terminal: colours reset before the erase, autowrap
// off so that the bottom-right cell never scrolls, then the whole terminal cleared.
constexpr char kTakeOver[] =
    "\x1b[0m"   // SGR 0: default colours
    "\x1b[?7l"  // DECAWM off: no autowrap
    "\x1b[H"    // cursor home
    "\x1b[2J";  // erase the whole display

// What brings a terminal back to its defaults, whatever the program left it in.
constexpr char kHandBack[] =
    "\x1b[0m"     // SGR 0: default colours
    "\x1b[?7h"    // DECAWM on: autowrap as before
    "\x1b[?25h";  // DECTCEM: cursor visible

// On a signal the program's cursor is not known to be anywhere useful: below the picture.
constexpr char kBelowScreen[] = "\x1b[25H";  // cursor to column 1 of row 25

struct Terminal {
  int fd = -1;
  termios saved{};
  termios raw{};
  volatile sig_atomic_t active = 0;  // raw mode in force, the terminal ours
  int wake[2] = {-1, -1};            // the self-pipe
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  int rows = 0;
  int columns = 0;
  bool too_small = false;
  RenderOptions options{};
  RenderState render{};
  int bells_sent = 0;
  std::string frame;
  std::string prelude;  // bytes that go out at the start of the next frame, in the same write
} Tty;

char AltStack[64 * 1024];

// Writes all of the bytes, from a signal handler too; false once the terminal is gone.
bool WriteAll(const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(Tty.fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{Tty.fd, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// Writes the bytes from a signal handler, giving up after `ms` milliseconds: a terminal that
// has stopped reading (frozen, or held by flow control) must not keep the program from ending.
void WriteWithin(const char* bytes, size_t count, int ms) {
  int flags = fcntl(Tty.fd, F_GETFL);
  fcntl(Tty.fd, F_SETFL, flags | O_NONBLOCK);
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (count > 0) {
    ssize_t n = write(Tty.fd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) break;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long spent =
        (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= ms) break;
    pollfd p{Tty.fd, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(ms - spent));
  }
  fcntl(Tty.fd, F_SETFL, flags);
}

// The restore for the abnormal ways out; async-signal-safe. TCSANOW, since waiting for output
// to drain can hang on a terminal that is gone.
void EmergencyRestore() {
  if (!Tty.active) return;
  Tty.active = 0;
  int saved_errno = errno;
  WriteWithin(kHandBack, sizeof kHandBack - 1, 200);
  WriteWithin(kBelowScreen, sizeof kBelowScreen - 1, 100);
  tcsetattr(Tty.fd, TCSANOW, &Tty.saved);
  errno = saved_errno;
}

void Wake() {
  int saved_errno = errno;
  char b = 1;
  if (write(Tty.wake[1], &b, 1) < 0) {
    // The pipe is full: a wake-up is pending anyway.
  }
  errno = saved_errno;
}

// Restores the terminal, lets the program's own cleanup run, and dies of the same signal, so
// that the exit status tells it.
void OnEndSignal(int sig) {
  EmergencyRestore();
  if (Console.cleanup != nullptr) Console.cleanup();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

// Ctrl-Z comes as a byte in raw mode, so this is a SIGTSTP sent from outside: hand the terminal
// back, stop, and take it again (in the main loop) once continued.
void OnStop(int) {
  int saved_errno = errno;
  bool was_active = Tty.active;
  EmergencyRestore();
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued.
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
  if (was_active) Tty.continued = 1;
  Wake();
  errno = saved_errno;
}

void OnContinue(int) {
  Tty.continued = 1;
  Wake();
}

void OnResize(int) {
  Tty.resized = 1;
  Wake();
}

void Handle(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

void InstallSignals() {
  stack_t stack{};
  stack.ss_sp = AltStack;
  stack.ss_size = sizeof AltStack;
  sigaltstack(&stack, nullptr);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) Handle(sig, OnEndSignal, SA_ONSTACK);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) {
    Handle(sig, OnEndSignal, SA_ONSTACK | SA_RESETHAND);
  }
  Handle(SIGTSTP, OnStop, SA_ONSTACK);
  Handle(SIGCONT, OnContinue, SA_ONSTACK | SA_RESTART);
  Handle(SIGWINCH, OnResize, SA_ONSTACK | SA_RESTART);
  signal(SIGPIPE, SIG_IGN);  // a write to a terminal that is gone fails instead
}

// The terminal is gone (a hang-up, the end of input, an I/O error): end at once, as a hang-up.
[[noreturn]] void HangUp() {
  EmergencyRestore();
  if (Console.cleanup != nullptr) Console.cleanup();
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
  _exit(129);  // SIGHUP was blocked or ignored by whoever started the program
}

void Send(const std::string& bytes) {
  if (!WriteAll(bytes.data(), bytes.size())) HangUp();
}

long long NowTerminal() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void PresentTerminal() {
  if (Tty.too_small || !Tty.active) return;
  Tty.frame.swap(Tty.prelude);
  Tty.prelude.clear();
  RenderFrame(Console.cells, Console.column, Console.row, CursorVisible(),
              Console.bells - Tty.bells_sent, Tty.options, &Tty.render, &Tty.frame);
  Tty.bells_sent = Console.bells;
  if (!Tty.frame.empty()) Send(Tty.frame);
}

// The line shown on a terminal too small for the screen: the longest wording that fits its
// width, since with autowrap off the end of a longer one, the size it has, would be lost.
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
    Send(Tty.prelude + TooSmallLine(Tty.columns, Tty.rows));
    Tty.prelude.clear();
  }
}

// Acts on what the signal handlers noted: a continue after a stop, a change of size.
void TakeWakeups() {
  char drain[64];
  while (read(Tty.wake[0], drain, sizeof drain) > 0) {
  }
  if (Tty.continued) {
    Tty.continued = 0;
    tcsetattr(Tty.fd, TCSANOW, &Tty.raw);
    Tty.active = 1;
    Tty.resized = 1;
  }
  if (Tty.resized) {
    Tty.resized = 0;
    TakeSize();
    PresentTerminal();
  }
}

int ReadTerminal(unsigned char* buffer, int capacity, int timeout_ms) {
  long long deadline = timeout_ms < 0 ? -1 : NowTerminal() + timeout_ms;
  for (;;) {
    // While keys are held the terminal is not read (the keys wait in the system), but a
    // hang-up is still seen.
    pollfd fds[2] = {{Tty.fd, static_cast<short>(Tty.too_small ? 0 : POLLIN), 0},
                     {Tty.wake[0], POLLIN, 0}};
    int wait = deadline < 0 ? -1 : static_cast<int>(std::max(0LL, deadline - NowTerminal()));
    int r = poll(fds, 2, wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      HangUp();
    }
    if (fds[1].revents & POLLIN) {
      bool was_small = Tty.too_small;
      TakeWakeups();
      if (was_small != Tty.too_small) return 0;  // the caller looks at keys_held again
      continue;
    }
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(Tty.fd, buffer, static_cast<size_t>(capacity));
      if (n > 0) return static_cast<int>(n);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      HangUp();  // end of input or an I/O error: the terminal is gone
    }
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) HangUp();
    if (r == 0) return 0;
  }
}

void PauseTerminal(int ms) {
  long long deadline = NowTerminal() + ms;
  for (;;) {
    long long left = deadline - NowTerminal();
    if (left <= 0) return;
    pollfd fds[2] = {{Tty.fd, 0, 0}, {Tty.wake[0], POLLIN, 0}};
    int r = poll(fds, 2, static_cast<int>(left));
    if (r < 0 && errno != EINTR) HangUp();
    if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) HangUp();
    if (r > 0 && (fds[1].revents & POLLIN)) TakeWakeups();
  }
}

// The normal end: the last frame, the terminal's modes back, and keys typed but not read
// discarded so that they do not reach the shell.
void StopTerminal() {
  if (!Tty.active) return;
  PresentTerminal();
  WriteAll(kHandBack, sizeof kHandBack - 1);
  tcflush(Tty.fd, TCIFLUSH);
  tcsetattr(Tty.fd, TCSADRAIN, &Tty.saved);
  // Only now no longer ours: a signal before this point restores the terminal itself (twice
  // does no harm) instead of leaving it half handed back.
  Tty.active = 0;
}

void BreakTerminal() {
  StopTerminal();
  signal(SIGINT, SIG_DFL);
  raise(SIGINT);
  _exit(130);
}

void ReadSystemClock(ClockDate* date, ClockTime* time) {
  time_t now = ::time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  *date = ClockDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  *time = ClockTime{local.tm_hour, local.tm_min};
}

// The wait for the rest of an escape sequence after an Esc: longer over a network link.
int EscDelay() {
  if (const char* e = std::getenv("ESCDELAY")) {
    char* end = nullptr;
    long v = std::strtol(e, &end, 10);
    if (end != e && *end == '\0' && v >= 0 && v <= 10000) return static_cast<int>(v);
  }
  if (std::getenv("SSH_CONNECTION") != nullptr || std::getenv("SSH_TTY") != nullptr) return 100;
  return 25;
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] != '\0';
}

ColorMode ChooseColors() {
  if (EnvSet("NO_COLOR")) return ColorMode::kNone;
  const char* term = std::getenv("TERM");
  std::string t = term != nullptr ? term : "";
  // GNU screen passes 24-bit colours on badly; tmux also calls itself "screen" but sets TMUX.
  bool gnu_screen = EnvSet("STY") || (t.rfind("screen", 0) == 0 && !EnvSet("TMUX"));
  const char* colorterm = std::getenv("COLORTERM");
  std::string ct = colorterm != nullptr ? colorterm : "";
  if ((ct == "truecolor" || ct == "24bit") && !gnu_screen) return ColorMode::kTrueColor;
  int colors = TerminfoColors(term);
  if (colors >= 0 && colors < 16) return ColorMode::kIndexed8Bold;
  return ColorMode::kIndexed16;
}

}  // namespace

bool StartTerminalConsole(std::string* error) {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::string("no terminal to run on (/dev/tty: ") + std::strerror(errno) + ")";
    return false;
  }
  termios saved;
  if (tcgetattr(fd, &saved) < 0) {
    *error = std::string("no terminal to run on (/dev/tty: ") + std::strerror(errno) + ")";
    close(fd);
    return false;
  }
  if (pipe2(Tty.wake, O_CLOEXEC | O_NONBLOCK) < 0) {
    *error = std::string("cannot start: ") + std::strerror(errno);
    close(fd);
    return false;
  }
  std::setlocale(LC_ALL, "");
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  Tty.fd = fd;
  Tty.saved = saved;
  Tty.raw = saved;
  // Raw mode: no echo, no line editing, no signals from keys, no flow control, no CR/LF
  // translation either way, eight-bit bytes, one byte is enough for a read.
  Tty.raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  Tty.raw.c_oflag &= ~OPOST;
  Tty.raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  Tty.raw.c_cflag &= ~(CSIZE | PARENB);
  Tty.raw.c_cflag |= CS8;
  Tty.raw.c_cc[VMIN] = 1;
  Tty.raw.c_cc[VTIME] = 0;
  Tty.options = RenderOptions{utf8, ChooseColors(), 0};

  ConsoleEdges edges{};
  edges.read_input = ReadTerminal;
  edges.present = PresentTerminal;
  edges.pause = PauseTerminal;
  edges.now_ms = NowTerminal;
  edges.stop = StopTerminal;
  edges.break_exit = BreakTerminal;
  edges.read_clock = ReadSystemClock;
  ResetConsole(edges, 0x07, EscDelay(), utf8);  // light grey on black, as DOS starts

  InstallSignals();
  // Marked as ours before raw mode goes on, so that a signal in between still restores.
  Tty.active = 1;
  tcsetattr(fd, TCSADRAIN, &Tty.raw);
  TakeSize();
  return true;
}
