// The connection realisation of the console's edges: reads and waits with poll on the line, the
// self-pipe and the held stop; every frame in one bounded write, escaped for telnet; the caller's
// window size from NAWS taken as a terminal's size is; and a lost line ending the program at once.
#include "console/door/connection.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/console_state.h"
#include "console/door/telnet.h"
#include "console/posix/fd_edges.h"

namespace {

// DOS starts with light grey on black.
constexpr unsigned char kStartAttr = 0x07;
// A network splits escape sequences as SSH does: a lone Esc waits as long as over SSH.
constexpr int kEscDelayMs = 100;
// A frame that the caller's side has not taken in this long means the caller is gone.
constexpr int kFrameWithinMs = 120000;
// How long a restore in haste tries a line that does not take its bytes.
constexpr int kHandBackMs = 200;
// Bytes read from the line at a time.
constexpr int kReadChunk = 1024;
// While keys are held (a window too small), no more than this many wait; a flood beyond is lost.
constexpr size_t kHeldKeysLimit = 4096;
// The exit status after a Ctrl-Break with the break check on, as its signal would give.
constexpr int kBreakExit = 128 + SIGINT;

// What the program sends when it takes the caller's screen: colours reset before the erase.
// Nothing else: an ANSI-BBS terminal knows no autowrap or screen modes.
constexpr char kTakeOver[] =
    "\x1b[0m"   // SGR 0: default colours
    "\x1b[H"    // cursor home
    "\x1b[2J";  // erase the whole display

// What the caller's terminal is left with for whatever comes after the program.
constexpr char kHandBack[] =
    "\x1b[0m"     // SGR 0: default colours
    "\x1b[?25h";  // DECTCEM: cursor visible

struct Line {
  int in = -1;
  int out = -1;
  int in_flags = 0;  // the descriptors' file status flags as found, put back at the end
  int out_flags = 0;
  volatile sig_atomic_t ours = 0;  // the line is the console's: flags changed, screen taken
  TelnetFilter filter{};
  int reports_seen = 0;    // NAWS reports acted on
  int window_columns = 0;  // the window size acted on last; 0 where it is not known
  int window_rows = 0;
  bool stopping = false;  // the end: a line that is gone no longer ends the program itself
  bool too_small = false;
  RenderOptions options{};
  RenderState render{};
  int bells_sent = 0;
  std::string prelude;  // bytes that go out at the start of the next frame, in the same write
  std::string frame;
  std::string rendered;
  std::string data;
  std::string replies;
} Link;

// Puts the descriptors' flags back as they were found; async-signal-safe. The descriptors may
// be shared with the board, which goes on using them after the program.
void PutFlagsBack() {
  fcntl(Link.in, F_SETFL, Link.in_flags);
  if (Link.out != Link.in) fcntl(Link.out, F_SETFL, Link.out_flags);
}

// The caller is gone: the program ends at once and quietly. An application being filled in is
// not saved; the cleanup removes a save's temporary file, should there be one.
[[noreturn]] void LoseConnection() {
  BlockAllSignals();
  Link.ours = 0;
  PutFlagsBack();
  if (Console.cleanup != nullptr) Console.cleanup();
  _exit(kExitConnectionLost);
}

// The restore for the abnormal ways out (a signal); async-signal-safe.
void RestoreInHaste() {
  if (!Link.ours) return;
  Link.ours = 0;
  int saved_errno = errno;
  WriteWithin(Link.out, kHandBack, sizeof kHandBack - 1, kHandBackMs);
  PutFlagsBack();
  errno = saved_errno;
}

// Sends bytes that are ready for the line as they are.
// At the end a line that is gone, or does not take the bytes soon, is given up quietly, so that
// the program's own end (its status, a failed save's report) still comes.
void SendToLine(const std::string& bytes) {
  int within = Link.stopping ? kHandBackMs : kFrameWithinMs;
  if (!WriteWithin(Link.out, bytes.data(), bytes.size(), within) && !Link.stopping) {
    LoseConnection();
  }
}

long long NowConnection() { return MonotonicMs(); }

void PresentConnection() {
  if (Link.too_small || !Link.ours) return;
  Link.frame.swap(Link.prelude);
  Link.prelude.clear();
  Link.rendered.clear();
  RenderFrame(Console.cells, Console.column, Console.row, CursorVisible(),
              Console.bells - Link.bells_sent, Console.attr, Link.options, &Link.render,
              &Link.rendered);
  Link.bells_sent = Console.bells;
  if (Link.filter.commands) {
    AppendTelnetOutput(Link.rendered.data(), Link.rendered.size(), &Link.frame);
  } else {
    Link.frame += Link.rendered;
  }
  if (!Link.frame.empty()) SendToLine(Link.frame);
}

// Acts on a new window size from NAWS as a terminal's size is acted on: a window smaller than
// the screen gets one line saying so and keys are held; every change draws the whole screen
// again. A dimension of 0 is not known, and taken as large enough. True if the size changed.
bool TakeWindowSize() {
  if (Link.filter.window_reports == Link.reports_seen) return false;
  Link.reports_seen = Link.filter.window_reports;
  int columns = Link.filter.window_columns;
  int rows = Link.filter.window_rows;
  if (columns == Link.window_columns && rows == Link.window_rows) return false;  // the same size
  Link.window_columns = columns;
  Link.window_rows = rows;
  Link.too_small = (columns != 0 && columns < kScreenColumns) || (rows != 0 && rows < kScreenRows);
  Link.options.terminal_rows = rows;
  Console.keys_held = Link.too_small;
  InvalidateRender(&Link.render);
  Link.prelude = kTakeOver;
  if (Link.too_small) {
    std::string line = Link.prelude + TooSmallLine(columns != 0 ? columns : kScreenColumns,
                                                   rows != 0 ? rows : kScreenRows);
    Link.prelude.clear();
    SendToLine(line);
  }
  PresentConnection();
  return true;
}

// Reads what the line has into buffer, the telnet commands taken out and answered; returns the
// caller's bytes, 0 when there were none. The end of input or an error is a lost connection.
int ReadLine(unsigned char* buffer, int capacity) {
  unsigned char raw[kReadChunk];
  ssize_t n = read(Link.in, raw, static_cast<size_t>(std::min(capacity, kReadChunk)));
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  if (n <= 0) LoseConnection();
  Link.data.clear();
  Link.replies.clear();
  FeedTelnetBytes(&Link.filter, raw, static_cast<int>(n), MonotonicMs(), &Link.data, &Link.replies);
  if (!Link.replies.empty()) SendToLine(Link.replies);
  if (Console.keys_held && Console.keys.size() - Console.keys_read > kHeldKeysLimit) {
    Link.data.clear();
  }
  // The filter never gives more bytes than it was fed, so they fit.
  std::memcpy(buffer, Link.data.data(), Link.data.size());
  return static_cast<int>(Link.data.size());
}

// Acts on what woke a wait besides the line: a stop from outside simply stops (there is nothing
// to hand back on a line), a continue needs nothing.
void TakeWakeups(const pollfd* fds) {
  if (fds[1].revents & POLLIN) DrainWakePipe();
  if (fds[2].revents & POLLIN) StopIfStillAsked();
  Notes.continued = 0;
}

// The waits' poll set: the line (for `events`), the self-pipe, and the held stop.
constexpr int kWaitFds = 3;

void FillWaitFds(pollfd* fds, short events) {
  fds[0] = pollfd{Link.in, events, 0};
  fds[1] = pollfd{Notes.wake[0], POLLIN, 0};
  fds[2] = pollfd{Notes.stop, POLLIN, 0};  // a negative fd is left out by poll
}

int ReadConnection(unsigned char* buffer, int capacity, int timeout_ms) {
  long long deadline = timeout_ms < 0 ? -1 : MonotonicMs() + timeout_ms;
  for (;;) {
    // The line is read while keys are held too: the window's next size comes over it.
    pollfd fds[kWaitFds];
    FillWaitFds(fds, POLLIN);
    int wait = deadline < 0 ? -1 : static_cast<int>(std::max(0LL, deadline - MonotonicMs()));
    int r = poll(fds, kWaitFds, wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      LoseConnection();
    }
    if (r == 0) return 0;
    TakeWakeups(fds);
    if (fds[0].revents & POLLNVAL) LoseConnection();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      bool was_small = Link.too_small;
      int n = ReadLine(buffer, capacity);
      TakeWindowSize();
      if (n > 0) return n;
      if (was_small != Link.too_small) return 0;  // the caller looks at keys_held again
    }
  }
}

// Waits without reading the line: a line lost meanwhile is found by the next read, which the
// continue prompt makes every frame.
void PauseConnection(int ms) {
  long long deadline = MonotonicMs() + ms;
  for (;;) {
    long long left = deadline - MonotonicMs();
    if (left <= 0) return;
    pollfd fds[kWaitFds];
    FillWaitFds(fds, 0);
    fds[0].fd = -1;
    if (poll(fds, kWaitFds, static_cast<int>(left)) > 0) TakeWakeups(fds);
  }
}

// The normal end: the last frame and the colours and cursor handed back; the line stays open
// for whoever comes after the program.
void StopConnection() {
  if (!Link.ours) return;
  Link.stopping = true;
  PresentConnection();
  SendToLine(kHandBack);
  Link.ours = 0;
  PutFlagsBack();
}

void BreakConnection() {
  StopConnection();
  signal(SIGINT, SIG_DFL);
  raise(SIGINT);
  _exit(kBreakExit);
}

// What an ANSI-BBS terminal takes: its colours and motions only, and no trust in its autowrap.
RenderOptions LineRenderOptions(LineGlyphs glyphs) {
  RenderOptions options{};
  options.glyphs = glyphs == LineGlyphs::kUtf8    ? GlyphEncoding::kUtf8
                   : glyphs == LineGlyphs::kAscii ? GlyphEncoding::kAscii
                                                  : GlyphEncoding::kCp437;
  options.colors = ColorMode::kAnsiBbs;
  options.terminal_rows = 0;  // not known until NAWS says
  options.ansi_bbs_motions = true;
  options.may_wrap = true;
  return options;
}

}  // namespace

bool StartConnectionConsole(const ConnectionSetup& setup, std::string* error) {
  int in_flags = fcntl(setup.input, F_GETFL);
  int out_flags = fcntl(setup.output, F_GETFL);
  if (in_flags < 0 || out_flags < 0) {
    *error = std::string("no connection to run on: ") + std::strerror(errno);
    return false;
  }
  // A listening socket where a caller's connection belongs (inetd's "wait", a socket unit
  // without Accept=yes): there is no caller to speak to.
  int listening = 0;
  socklen_t size = sizeof listening;
  if (getsockopt(setup.input, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening) {
    *error =
        "the connection is a listening socket, not a caller's: start orvapp once per connection";
    return false;
  }
  if (!OpenWakePipe()) {
    *error = std::string("cannot start: ") + std::strerror(errno);
    return false;
  }
  Link.in = setup.input;
  Link.out = setup.output;
  Link.in_flags = in_flags;
  Link.out_flags = out_flags;
  ResetTelnetFilter(&Link.filter, setup.telnet);
  Link.options = LineRenderOptions(setup.glyphs);
  InvalidateRender(&Link.render);

  ConsoleEdges edges{};
  edges.read_input = ReadConnection;
  edges.present = PresentConnection;
  edges.pause = PauseConnection;
  edges.now_ms = NowConnection;
  edges.stop = StopConnection;
  edges.break_exit = BreakConnection;
  edges.read_clock = ReadSystemClock;
  bool utf8 = setup.glyphs == LineGlyphs::kUtf8;
  ResetConsole(edges, kStartAttr, kEscDelayMs, utf8);
  Console.parser.cp437 = !utf8;  // the caller's bytes are code page 437 as they come

  InstallSignalHandlers(RestoreInHaste);
  // Non-blocking, so that every write is bounded in time; the flags go back at every end.
  Link.ours = 1;
  fcntl(Link.in, F_SETFL, in_flags | O_NONBLOCK);
  if (Link.out != Link.in) fcntl(Link.out, F_SETFL, out_flags | O_NONBLOCK);
  Link.prelude = kTakeOver;
  if (setup.negotiate) SendToLine(OpenTelnetNegotiation(&Link.filter));
  return true;
}
