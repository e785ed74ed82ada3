// The connection realisation of the console's edges: reads and waits with poll on the line, the
// self-pipe and the held stop; every frame in one bounded write, escaped for telnet; the caller's
// window size from NAWS taken as a terminal's size is; and a lost line ending the program at once.
#include "console/door/connection.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/console_state.h"
#include "console/display.h"
#include "console/door/system_log.h"
#include "console/door/telnet.h"
#include "console/posix/fd_edges.h"
#include "console/width_probe.h"

namespace {

// A network splits escape sequences as SSH does: a lone Esc waits as long as over SSH.
constexpr int kEscDelayMs = 100;
// How long a restore in haste tries a line that does not take its bytes.
constexpr int kHandBackMs = 200;
// Bytes read from the line at a time.
constexpr int kReadChunk = 1024;
// The exit status after a Ctrl-Break with the break check on, as its signal would give.
constexpr int kBreakExit = 128 + SIGINT;

struct DoorState {
  int in = -1;
  int out = -1;
  int in_flags = 0;  // the descriptors' file status flags as found, put back at the end
  int out_flags = 0;
  int no_delay = -1;  // the socket's TCP_NODELAY as found, put back at the end; -1: not TCP
  volatile sig_atomic_t ours = 0;  // the line is the console's: flags changed, screen taken
  TelnetFilter filter{};
  int reports_seen = 0;  // NAWS reports acted on
  int frame_within_ms = kStalledCallerMs;
  bool stopping = false;  // the end: a line that is gone no longer ends the program itself
  unsigned long node = 0;
  Display display;
  WidthProbe probe;  // where glyphs go as UTF-8, the caller's terminal is asked how wide they are
  std::string data;
  std::string replies;
} Door;

// Puts the descriptors' flags back as they were found, and TCP's delay of small writes;
// async-signal-safe. The descriptors may be shared with the board, which goes on using them after
// the program.
void PutFlagsBack() {
  fcntl(Door.in, F_SETFL, Door.in_flags);
  if (Door.out != Door.in) fcntl(Door.out, F_SETFL, Door.out_flags);
  if (Door.no_delay >= 0) {
    setsockopt(Door.out, IPPROTO_TCP, TCP_NODELAY, &Door.no_delay, sizeof Door.no_delay);
  }
}

// Every frame goes in one write, so on TCP nothing is gained by holding a small one back until
// the caller acknowledges the last (Nagle): each is sent at once. Notes the setting as found.
void SendWithoutDelay() {
  int found = 0;
  socklen_t size = sizeof found;
  if (getsockopt(Door.out, IPPROTO_TCP, TCP_NODELAY, &found, &size) != 0) return;  // not TCP
  int on = 1;
  if (setsockopt(Door.out, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0) Door.no_delay = found;
}

// The caller is gone: the program ends at once and quietly. An application being filled in is
// not saved; the cleanup removes a save's temporary file, should there be one.
[[noreturn]] void LoseConnection() {
  BlockAllSignals();
  Door.ours = 0;
  PutFlagsBack();
  CallCleanup();
  _exit(kExitConnectionLost);
}

// The restore for the abnormal ways out (a signal); async-signal-safe.
void RestoreInHaste() {
  if (!Door.ours) return;
  Door.ours = 0;
  int saved_errno = errno;
  const std::string& hand_back = Door.display.hand_back;
  WriteAll(Door.out, hand_back.data(), hand_back.size(), kHandBackMs, false);
  PutFlagsBack();
  errno = saved_errno;
}

// How long a write to the line may take: at the end a line that is gone, or does not take the
// bytes soon, is given up quietly, so that the program's own end (its status, a failed save's
// report) still comes.
int WriteWithinMs() { return Door.stopping ? kHandBackMs : Door.frame_within_ms; }

// Acts on how a write to the line went: one that failed, or took too long, loses the caller.
void ActOnWrite(WriteResult result) {
  if (result != WriteResult::kWritten && !Door.stopping) LoseConnection();
}

// Sends bytes that are ready for the line as they are.
void SendToLine(const std::string& bytes) {
  ActOnWrite(WriteAll(Door.out, bytes.data(), bytes.size(), WriteWithinMs(), false));
}

// Sends the display's frame, escaped for telnet where the line speaks it.
void SendDisplayFrame() {
  if (Door.display.frame.empty()) return;
  FrameFilter filter = Door.filter.commands ? AppendTelnetOutput : nullptr;
  ActOnWrite(SendFrame(Door.out, &Door.display, filter, WriteWithinMs(), false));
}

long long NowConnection() { return MonotonicMs(); }

void PresentConnection() {
  if (Door.display.too_small || !Door.ours) return;
  RenderProbedFrame(&Door.display, &Door.probe);
  SendDisplayFrame();
}

// A window dimension as the line takes it: one that NAWS has not given (0) is the screen's.
int KnownOr(int size, int screen_size) { return size != 0 ? size : screen_size; }

// Acts on a new window size from NAWS as a terminal's size is acted on (ResizeDisplay), when it
// is another size than the one acted on last. The line starts at 80x25, so that a first report of
// that size draws nothing; a window that NAWS stops giving is taken as 80x25 again.
void ActOnWindowReport() {
  if (Door.filter.window_reports == Door.reports_seen) return;
  Door.reports_seen = Door.filter.window_reports;
  int columns = Door.filter.window_columns;
  int rows = Door.filter.window_rows;
  if (KnownOr(columns, kScreenColumns) == KnownOr(Door.display.columns, kScreenColumns) &&
      KnownOr(rows, kScreenRows) == KnownOr(Door.display.rows, kScreenRows)) {
    Door.display.columns = columns;
    Door.display.rows = rows;
    Door.display.options.terminal_rows = rows;  // the rows known to be there, for the motions
    return;
  }
  ResizeDisplay(&Door.display, columns, rows);
  SendDisplayFrame();  // the line of a window too small
  PresentConnection();
}

// Reads what the line has into buffer, the telnet commands taken out and answered; returns the
// caller's bytes, 0 when there were none. The end of input or an error is a lost connection.
int ReadCallerBytes(unsigned char* buffer, int capacity) {
  unsigned char raw[kReadChunk];
  ssize_t n = read(Door.in, raw, static_cast<size_t>(std::min(capacity, kReadChunk)));
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  if (n <= 0) LoseConnection();
  Door.data.clear();
  Door.replies.clear();
  FeedTelnetBytes(&Door.filter, raw, static_cast<int>(n), MonotonicMs(), &Door.data, &Door.replies);
  if (!Door.replies.empty()) SendToLine(Door.replies);
  // The filter never gives more bytes than it was fed, so they fit.
  std::memcpy(buffer, Door.data.data(), Door.data.size());
  return static_cast<int>(Door.data.size());
}

// Acts on what woke a wait besides the line: a stop from outside simply stops (there is nothing
// to hand back on a line), a continue needs nothing.
void ActOnWakeups() {
  DrainWakePipe();
  if (StopWaiting()) StopIfStillAsked();
  Notes.continued = 0;
}

int ReadConnection(unsigned char* buffer, int capacity, int timeout_ms) {
  long long deadline = DeadlineAfter(timeout_ms);
  for (;;) {
    // The line is read while keys are held too: the window's next size comes over it. With the
    // key queue full it is not looked at until there is room: the caller's bytes wait in the
    // system, and a hang-up behind them is seen once they are read.
    pollfd fds[kWaitFds];
    int r = PollUntil(fds, capacity == 0 ? -1 : Door.in, POLLIN, deadline);
    if (r < 0) {
      if (errno == EINTR) continue;
      LoseConnection();
    }
    if (r == 0) return 0;
    if (WokenForSignals(fds)) ActOnWakeups();
    if (fds[0].revents & POLLNVAL) LoseConnection();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      bool was_small = Door.display.too_small;
      int n = ReadCallerBytes(buffer, capacity);
      ActOnWindowReport();
      if (n > 0) return n;
      if (was_small != Door.display.too_small) return 0;  // the caller looks at keys_held again
    }
  }
}

// The caller's bytes are read in the same wait, which sees a line lost and the signals too.
void PauseConnection(int ms) { PauseTakingKeys(ms); }

// Waits a little for an answer to the width probe still on its way, so that it does not reach
// the board as typing after the program; what else comes meanwhile is dropped.
void AwaitProbeAnswer() {
  long long deadline = MonotonicMs() + kProbeAnswerGraceMs;
  int row;
  int column;
  while (Door.probe.waiting && ReadCursorReport(&row, &column) == Door.probe.reports_before) {
    long long left = deadline - MonotonicMs();
    pollfd fd{Door.in, POLLIN, 0};
    if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) break;
    unsigned char raw[kReadChunk];
    ssize_t n = read(Door.in, raw, sizeof raw);
    if (n <= 0) break;
    Door.data.clear();
    Door.replies.clear();
    FeedTelnetBytes(&Door.filter, raw, static_cast<int>(n), MonotonicMs(), &Door.data,
                    &Door.replies);
    FeedRepliesOnly(reinterpret_cast<const unsigned char*>(Door.data.data()),
                    static_cast<int>(Door.data.size()), MonotonicMs());
  }
}

// The normal end: the last frame and the colours and cursor handed back; the line stays open
// for whoever comes after the program.
void StopConnection() {
  if (!Door.ours) return;
  Door.stopping = true;
  if (Door.display.too_small) {
    RenderEndWhileTooSmall(&Door.display);  // a limit's notice, where the screen does not fit
    SendDisplayFrame();
  }
  PresentConnection();
  SendToLine(Door.display.hand_back);
  AwaitProbeAnswer();
  Door.ours = 0;
  PutFlagsBack();
}

void BreakConnection() {
  StopConnection();
  signal(SIGINT, SIG_DFL);
  raise(SIGINT);
  _exit(kBreakExit);
}

// The report of the program's end. Where its descriptor is the caller's line (inetd gives the
// connection as standard error too), it goes to the system log with the node, never to the
// caller; anywhere else it is written as it is, within a short limit.
void ReportConnection(const std::string& line, bool to_error) {
  int fd = to_error ? STDERR_FILENO : STDOUT_FILENO;
  if (IsTheLine(fd, Door.in) || IsTheLine(fd, Door.out)) {
    std::string message = line.substr(0, line.find_last_not_of("\r\n") + 1);
    SendToSystemLog(std::getenv(kSystemLogVariable),
                    "node " + std::to_string(Door.node) + ": " + message);
    return;
  }
  WriteWithin(fd, line, std::min(Door.frame_within_ms, kReportWithinMs));
}

// What an ANSI-BBS terminal takes: its colours and motions only, and no trust in its autowrap.
RenderOptions LineRenderOptions(GlyphEncoding glyphs) {
  RenderOptions options{};
  options.glyphs = glyphs;
  options.colors = ColorMode::kAnsiBbs;
  options.terminal_rows = 0;  // not known until NAWS says
  options.ansi_bbs_motions = true;
  options.may_wrap = true;
  options.clear_new_screens = true;  // clients draw some glyphs their own way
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
  if (IsListeningSocket(setup.input)) {
    *error =
        "the connection is a listening socket, not a caller's: start orvapp once per connection";
    return false;
  }
  if (!OpenWakePipe()) {
    *error = std::string("cannot start: ") + std::strerror(errno);
    return false;
  }
  Door.in = setup.input;
  Door.out = setup.output;
  Door.in_flags = in_flags;
  Door.out_flags = out_flags;
  Door.frame_within_ms = StalledCallerLimitMs(std::getenv(kStalledCallerVariable));
  Door.node = setup.node;
  ResetTelnetFilter(&Door.filter, setup.telnet);
  StartDisplay(&Door.display, LineRenderOptions(setup.glyphs), TakeOver::kEraseOnly);
  Door.probe.due = true;  // with the first frame, where the glyphs go as UTF-8

  ConsoleEdges edges{};
  edges.read_input = ReadConnection;
  edges.present = PresentConnection;
  edges.pause = PauseConnection;
  edges.now_ms = NowConnection;
  edges.stop = StopConnection;
  edges.break_exit = BreakConnection;
  edges.read_clock = ReadSystemClock;
  edges.report = ReportConnection;
  // The caller's bytes are code page 437 as they come, the ASCII stand-ins' too; or UTF-8.
  bool utf8 = setup.glyphs == GlyphEncoding::kUtf8;
  ResetConsole(edges, kEscDelayMs, utf8 ? GlyphEncoding::kUtf8 : GlyphEncoding::kCp437);

  InstallSignalHandlers(RestoreInHaste);
  // Non-blocking, so that every write is bounded in time; the flags go back at every end.
  Door.ours = 1;
  fcntl(Door.in, F_SETFL, in_flags | O_NONBLOCK);
  if (Door.out != Door.in) fcntl(Door.out, F_SETFL, out_flags | O_NONBLOCK);
  SendWithoutDelay();
  if (setup.negotiate) SendToLine(OpenTelnetNegotiation(&Door.filter));
  return true;
}
