// The connection realisation of the console's edges: the descriptor console on the caller's
// line, with what a line needs beside it: the descriptors' flags and TCP's delay put back at every
// end, the telnet layer over the bytes both ways, the caller's window size from NAWS taken as a
// terminal's size is, a lost line ending the program at once, and the end's report kept off it.
#include "console/door/connection.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/console_state.h"
#include "console/display.h"
#include "console/door/system_log.h"
#include "console/door/telnet.h"
#include "console/posix/descriptor_console.h"
#include "console/width_probe.h"

namespace {

// A network splits escape sequences as SSH does: a lone Esc waits as long as over SSH.
constexpr int kEscDelayMs = 100;

// How long the first frame waits for the client's answer to DO NAWS (its WILL and the window's
// size, or its WONT). On the loopback inetutils-telnet answers within a millisecond and netkit's
// telnet 25 ms after the request; over a network the answer comes one round trip later, so this
// covers links of up to about 350 ms. A client that says nothing in this time gets 80x25.
constexpr int kWindowAnswerMs = 400;
// How long it then waits for the caller's terminal to say where the cursor went, the window's
// size where no report gave it; no answer in this time leaves 80x25.
constexpr int kSizeAnswerMs = 400;
// The question of a line that has no window report: the cursor as far down and right as the
// window lets it go, and where it stands. Terminals stop the cursor at their edges, so the answer
// is the window's rows and columns; the first frame clears the screen after it.
constexpr char kSizeQuestion[] =
    "\x1b[255B"  // CUD: the cursor down 255 rows, to the bottom row
    "\x1b[255C"  // CUF: the cursor right 255 columns, to the last column
    "\x1b[6n";   // DSR: report the cursor's position
// Before it where glyphs go as UTF-8, the width probe (width_probe.h) at the start of the bottom
// row, so that both answers come in one round trip: the first says one cell or two, the second
// the size.
constexpr char kToBottomRowStart[] =
    "\x1b[255B"                          // CUD: the cursor down to the bottom row
    "\x1b[255D";                         // CUB: and left to its first column
constexpr char kWhereNow[] = "\x1b[6n";  // DSR: report the cursor's position

struct DoorState {
  int in_flags = 0;  // the descriptors' file status flags as found, put back at the end
  int out_flags = 0;
  int no_delay = -1;  // the socket's TCP_NODELAY as found, put back at the end; -1: not TCP
  TelnetFilter filter{};
  int reports_seen = 0;      // NAWS reports acted on
  bool sizing = false;       // the window's size is awaited before the first frame
  int cursor_reports = 0;    // the key parser's count of cursor reports before the size question
  bool width_asked = false;  // the width probe went with the size question
  int frame_within_ms = kStalledCallerMs;
  unsigned long node = 0;
  // The console on the line, its display and width probe (where glyphs go as UTF-8, the caller's
  // terminal is asked how wide they are); `active` while the line is the console's: flags
  // changed, screen taken.
  DescriptorConsole console;
  std::string data;
  std::string replies;
} Door;

// Puts the descriptors' flags back as they were found, and TCP's delay of small writes;
// async-signal-safe. The descriptors may be shared with the board, which goes on using them after
// the program.
void PutFlagsBack() {
  int in = Door.console.in;
  int out = Door.console.out;
  fcntl(in, F_SETFL, Door.in_flags);
  if (out != in) fcntl(out, F_SETFL, Door.out_flags);
  if (Door.no_delay >= 0) {
    setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &Door.no_delay, sizeof Door.no_delay);
  }
}

// Every frame goes in one write, so on TCP nothing is gained by holding a small one back until
// the caller acknowledges the last (Nagle): each is sent at once. Notes the setting as found.
void SendWithoutDelay() {
  int out = Door.console.out;
  int found = 0;
  socklen_t size = sizeof found;
  if (getsockopt(out, IPPROTO_TCP, TCP_NODELAY, &found, &size) != 0) return;  // not TCP
  int on = 1;
  if (setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0) Door.no_delay = found;
}

// The caller is gone: the program ends at once and quietly. An application being filled in is
// not saved; the cleanup removes a save's temporary file, should there be one.
[[noreturn]] void LoseConnection(void*) {
  BlockAllSignals();
  Door.console.active = 0;
  PutFlagsBack();
  CallCleanup();
  _exit(kExitConnectionLost);
}

// The restore for the abnormal ways out (a signal); async-signal-safe.
void RestoreInHaste(void*) {
  SendHandBackInHaste(&Door.console);
  PutFlagsBack();
}

// The normal end's restore, once the last bytes are out. The line is no longer the console's
// before the flags go back: a restore in haste after them would write to a descriptor that
// blocks again.
void GiveLineBack(void*) {
  Door.console.active = 0;
  PutFlagsBack();
}

// Takes the telnet commands out of the bytes read, in place, and answers them; returns the
// caller's bytes. At the end nothing is answered any more.
int FilterCallerBytes(unsigned char* bytes, int count, void*) {
  Door.data.clear();
  Door.replies.clear();
  FeedTelnetBytes(&Door.filter, bytes, count, MonotonicMs(), &Door.data, &Door.replies);
  if (!Door.replies.empty()) SendToDescriptor(&Door.console, Door.replies);
  // The filter never gives more bytes than it was fed, so they fit.
  std::memcpy(bytes, Door.data.data(), Door.data.size());
  return static_cast<int>(Door.data.size());
}

// A window dimension as the line takes it: one that NAWS has not given (0) is the screen's.
int KnownOr(int size, int screen_size) { return size != 0 ? size : screen_size; }

// Acts on a new window size from NAWS as a terminal's size is acted on (ResizeDisplay), when it
// is another size than the one acted on last. The line starts at 80x25, so that a first report of
// that size draws nothing; a window that NAWS stops giving is taken as 80x25 again. Before the
// first frame nothing is sent, and a report (or a refusal) ends the wait for it.
bool ActOnWindowReport(void*) {
  if (Door.filter.window_reports == Door.reports_seen) return false;
  Door.reports_seen = Door.filter.window_reports;
  Display& display = Door.console.display;
  int columns = Door.filter.window_columns;
  int rows = Door.filter.window_rows;
  if (KnownOr(columns, kScreenColumns) == KnownOr(display.columns, kScreenColumns) &&
      KnownOr(rows, kScreenRows) == KnownOr(display.rows, kScreenRows)) {
    display.columns = columns;
    display.rows = rows;
    display.options.terminal_rows = rows;  // the rows known to be there, for the motions
    return Door.sizing;
  }
  ResizeDisplay(&display, columns, rows);
  if (Door.sizing) return true;
  PresentDescriptor(&Door.console);  // the line of a window too small, or the whole screen
  return false;
}

// Reads the line into the key queue until done() or for ms at the most; the keys typed
// meanwhile wait there for the program, and the answers are taken out of them.
void ReadLineUntil(bool (*done)(), int ms) {
  long long deadline = MonotonicMs() + ms;
  for (long long now = MonotonicMs(); !done() && now < deadline; now = MonotonicMs()) {
    FillKeys(static_cast<int>(deadline - now));
  }
}

// The question of the window's size, the width probe's before it where `with_width`.
std::string WindowQuestion(bool with_width) {
  if (!with_width) return kSizeQuestion;
  char glyph[4];
  int length = EncodeUtf8(Cp437Glyphs[kProbeGlyph].unicode, glyph);
  return kToBottomRowStart + std::string(glyph, static_cast<size_t>(length)) + kWhereNow +
         kSizeQuestion;
}

// How many cursor reports have come since the window's question.
int ReportsSinceQuestion() {
  int row, column;
  return ReadCursorReport(&row, &column) - Door.cursor_reports;
}

// A NAWS report has given the window's size.
bool NawsGaveSize() { return Door.filter.window_columns != 0 && Door.filter.window_rows != 0; }

// Takes the answers to the window's question: the last report is the size (the cursor at the
// bottom right); with the width probe, the one before it (or the only one, where the size's has
// not come) says one cell or two, and an answer that says neither leaves the probe to the first
// frame. A size that NAWS has given meanwhile stands.
void TakeWindowAnswers(bool with_width) {
  int answers = ReportsSinceQuestion();
  int row, column;
  ReadCursorReport(&row, &column);
  int asked = with_width ? 2 : 1;
  if (with_width && (answers == 1 || answers == asked)) {
    int probe_row = row, probe_column = column;
    if (answers == asked) ReadPreviousCursorReport(&probe_row, &probe_column);
    ProbeAnswer width = ReadProbeReport(probe_row, probe_column, probe_row);
    if (width != ProbeAnswer::kNotTheProbe) {
      Door.console.display.options.ambiguous_wide = width == ProbeAnswer::kTwoCells;
      Door.console.probe.due = false;
      // The probe's answer alone: its row is the bottom one, the columns are not known.
      if (answers == 1) column = 0;
    }
  }
  if (answers > 0 && !NawsGaveSize()) ResizeDisplay(&Door.console.display, column, row);
}

// The window's size before the first frame, so that the caller gets one screen at the size of
// their own window: the client's answer to DO NAWS where this side asked for it, else (no
// telnet, a client that refuses NAWS, a board that kept the report) the caller's terminal asked
// where the cursor stops at the bottom right, as boards ask a terminal for ANSI, with the width
// probe where glyphs go as UTF-8. Without an answer in time the screen stays 80x25.
void AwaitWindowSize(bool naws_asked) {
  Door.sizing = true;
  if (naws_asked) {
    ReadLineUntil([] { return Door.filter.window_reports > 0; }, kWindowAnswerMs);
  }
  if (!NawsGaveSize()) {
    Door.width_asked = Door.console.probe.due && WantsWidthProbe(Door.console.display.options);
    int row, column;
    Door.cursor_reports = ReadCursorReport(&row, &column);
    SendToDescriptor(&Door.console, WindowQuestion(Door.width_asked));
    ReadLineUntil(
        [] { return NawsGaveSize() || ReportsSinceQuestion() >= (Door.width_asked ? 2 : 1); },
        kSizeAnswerMs);
    TakeWindowAnswers(Door.width_asked);
  }
  // A window too small gets its line with the first frame, which names what the screen then
  // shown needs.
  Door.sizing = false;
}

// What woke a wait besides the line and a stop (which simply stops: there is nothing to hand
// back on a line): a continue needs nothing.
void ActOnSignals(void*) { Notes.continued = 0; }

// The report of the program's end. Where its descriptor is the caller's line (inetd gives the
// connection as standard error too), it goes to the system log with the node, never to the
// caller; anywhere else it is written as it is, within a short limit.
void ReportConnection(const std::string& line, bool to_error, void*) {
  int fd = to_error ? STDERR_FILENO : STDOUT_FILENO;
  if (IsTheLine(fd, Door.console.in) || IsTheLine(fd, Door.console.out)) {
    std::string message = line.substr(0, line.find_last_not_of("\r\n") + 1);
    SendToSystemLog(std::getenv(kSystemLogVariable),
                    "node " + std::to_string(Door.node) + ": " + message);
    return;
  }
  WriteWithin(fd, line, std::min(Door.frame_within_ms, kReportWithinMs));
}

// What a line hands the descriptor console: the telnet layer both ways, where the line speaks it;
// the line read while keys are held, since the window's next size comes over it; every write
// bounded, a caller that takes nothing for the limit lost, and at the end one that does not take
// the bytes soon given up quietly, so that the program's own end (its status, a failed save's
// report) still comes; the flags put back at every end.
DescriptorSides LineSides(bool telnet) {
  DescriptorSides sides;
  sides.filter_input = FilterCallerBytes;
  sides.filter_output = telnet ? AppendTelnetOutput : nullptr;
  sides.read_while_held = true;
  sides.act_on_signals = ActOnSignals;
  sides.act_on_read = ActOnWindowReport;
  sides.write_within_ms = Door.frame_within_ms;
  sides.end_within_ms = kHandBackMs;
  sides.stops_cut_in = false;
  sides.end_gives_up_quietly = true;
  sides.lose_line = LoseConnection;
  sides.restore_in_haste = RestoreInHaste;
  sides.restore = GiveLineBack;
  sides.report = ReportConnection;
  return sides;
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

bool LineSpeaksTelnet(LineTelnet choice, int fd) {
  if (choice != LineTelnet::kWhereSocket) return choice == LineTelnet::kYes;
  struct stat line;
  return fstat(fd, &line) == 0 && S_ISSOCK(line.st_mode);
}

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
  Door.in_flags = in_flags;
  Door.out_flags = out_flags;
  Door.frame_within_ms = StalledCallerLimitMs(std::getenv(kStalledCallerVariable));
  Door.node = setup.node;
  bool telnet = LineSpeaksTelnet(setup.telnet, setup.input);
  ResetTelnetFilter(&Door.filter, telnet);
  // The caller's bytes are code page 437 as they come, the ASCII stand-ins' too; or UTF-8.
  bool utf8 = setup.glyphs == GlyphEncoding::kUtf8;
  DescriptorSetup line{
      setup.input,          setup.output, LineRenderOptions(setup.glyphs),
      TakeOver::kEraseOnly, kEscDelayMs,  utf8 ? GlyphEncoding::kUtf8 : GlyphEncoding::kCp437,
      setup.limits};
  if (!StartDescriptorConsole(&Door.console, LineSides(telnet), line, error)) return false;
  Door.console.probe.due = true;  // with the first frame, where the glyphs go as UTF-8

  // Non-blocking, so that every write is bounded in time; the flags go back at every end.
  Door.console.active = 1;
  fcntl(setup.input, F_SETFL, in_flags | O_NONBLOCK);
  if (setup.output != setup.input) fcntl(setup.output, F_SETFL, out_flags | O_NONBLOCK);
  SendWithoutDelay();
  if (setup.negotiate) SendToDescriptor(&Door.console, OpenTelnetNegotiation(&Door.filter));
  AwaitWindowSize(setup.negotiate);
  return true;
}
