// The end-to-end harness: runs the real orvapp on a pseudo-terminal, feeds what it writes to a
// libvterm terminal of the same size, and lets a test type keys and read the screen back as a
// person at that terminal would see it. Every wait has a deadline and pumps the program's output.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// How long a wait lasts before the test gives up on it.
constexpr int kDeadlineMs = 10000;

// What the program is started with.
struct RunOptions {
  std::string program = ORVAPP_BINARY;
  std::vector<std::string> arguments;  // after the program's name
  std::string directory;               // the working directory; empty: the test's own
  std::map<std::string, std::string> environment = DefaultEnvironment();
  int columns = 80;  // the terminal's size, set before the program starts
  int rows = 25;
  // The terminal answers the program's queries (a cursor position request) as libvterm does;
  // false: it never does, and a test may answer with SendKeys.
  bool answer_queries = true;
  // On a line (StartOnLine): standard error is the line too, as inetd gives it; otherwise it
  // is captured.
  bool error_on_line = false;

  // TERM=xterm-256color and a UTF-8 locale; the sanitizers' option variables of the test's own
  // environment are passed on. Nothing else: no NO_COLOR, no COLORTERM.
  static std::map<std::string, std::string> DefaultEnvironment();
};

// One cell as the terminal shows it. Colours are DOS colour numbers 0-15; the terminal's default
// foreground reads as 7 and its default background as 0; a colour with no DOS number is -1.
struct ShownCell {
  std::string text;  // the cell's character in UTF-8; an empty cell reads as a blank
  int fg = 7;
  int bg = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

struct ShownCursor {
  int column;  // from 1
  int row;     // from 1
  bool visible;
};

// A program running on a pseudo-terminal and the terminal that shows its output. Not copyable:
// libvterm's callbacks hold its address.
struct TerminalRun {
  TerminalRun() = default;
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;
  ~TerminalRun();  // kills the program if it still runs

  pid_t pid = -1;
  int master = -1;                  // the harness's side of the pseudo-terminal
  int slave = -1;                   // kept open, so the terminal's modes can be read after the end
  termios modes_before{};           // the terminal's modes just before the program started
  FILE* standard_output = nullptr;  // the program's stdout and stderr, kept apart from the tty
  FILE* standard_error = nullptr;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  std::string output;  // every byte the program has written to the terminal
  size_t fed = 0;      // how much of it libvterm has been given
  bool answer_queries = true;
  bool cursor_visible = true;
  bool exited = false;
  int wait_status = 0;  // as waitpid gives it, once exited
  // Where the program's bytes are not a terminal's (a caller's line): turns them into what the
  // terminal is fed. `output` keeps the bytes as they came.
  std::function<std::string(std::string_view)> translate;
  std::string translated;     // what translate gave, for the terminal
  size_t translated_fed = 0;  // how much of it libvterm has been given
  // Called at every pump, before the read: the caller's side sends what it has held back.
  std::function<void()> on_pump;
};

// Starts the program on a new pseudo-terminal of the options' size. False (with the reason
// reported as a test failure) if it could not be started.
bool StartProgram(TerminalRun* run, const RunOptions& options = RunOptions{});

// Starts the program with one end of a socket pair as its line instead of a terminal, in a new
// session with no controlling terminal: on its standard input and output, or (line_fd >= 0) at
// that descriptor, with standard input from /dev/null and standard output captured. The
// harness's end is `master`; its bytes reach the screen through `translate`, if set.
bool StartOnSocket(TerminalRun* run, const RunOptions& options, int line_fd = -1);
// The same on a line the test has made: ends[0] the harness's, ends[1] the program's (closed
// here once the program has it).
bool StartOnLine(TerminalRun* run, const RunOptions& options, const int ends[2], int line_fd = -1);

// Reads whatever the program has written so far into the terminal, without waiting.
void PumpOutput(TerminalRun* run);
// Writes bytes to the program as the terminal's keyboard would. Send them once the program
// shows its screen: until it has the terminal in raw mode the line discipline echoes and
// translates them.
void SendKeys(TerminalRun* run, std::string_view bytes);
// Pumps output until condition() holds or the deadline passes; returns whether it holds. Gives
// up early once the program has ended and all its output has been read.
bool WaitFor(TerminalRun* run, const std::function<bool()>& condition,
             int deadline_ms = kDeadlineMs);
// Waits until the text stands at (column, row).
bool WaitForText(TerminalRun* run, int column, int row, std::string_view text,
                 int deadline_ms = kDeadlineMs);
// Waits for the program to end, reading all that it wrote; false if it still runs.
bool WaitForExit(TerminalRun* run, int deadline_ms = kDeadlineMs);
// Waits for the program to end without reading what it writes, as a caller that has stopped
// reading; false if it still runs at the deadline.
bool WaitForExitUnread(TerminalRun* run, int deadline_ms = kDeadlineMs);
// The exit status after a normal end, or -1 after a death by signal (or while it runs).
int ExitStatus(const TerminalRun& run);
// The signal that ended the program, or 0.
int ExitSignal(const TerminalRun& run);

// The screen: columns and rows from 1.
ShownCell CellAt(const TerminalRun& run, int column, int row);
// The text of `length` cells from (column, row), in UTF-8.
std::string TextAt(const TerminalRun& run, int column, int row, int length);
// A whole row's text, every column, trailing blanks included.
std::string RowText(const TerminalRun& run, int row);
ShownCursor CursorOf(const TerminalRun& run);
// Whether the terminal wraps at the right margin, as the program last set it (on if never set).
bool AutowrapOn(const TerminalRun& run);
// The pseudo-terminal's modes now (after the end too).
termios TerminalModes(const TerminalRun& run);
// Key bytes typed but not read by anyone, which a shell would get next.
int UnreadKeyBytes(const TerminalRun& run);

// Shows bytes on the terminal as if another program (the shell after this one) had written
// them, straight to libvterm: to see what state the program left the terminal in.
void ShowAsOtherOutput(TerminalRun* run, std::string_view bytes);

// Gives the terminal a new size: libvterm's screen, and the pseudo-terminal's, which sends the
// program SIGWINCH.
void ResizeTerminal(TerminalRun* run, int columns, int rows);
void SendSignal(TerminalRun* run, int signal_number);
// Closes the harness's side of the terminal, as when a terminal window is closed: the program
// gets a hang-up. What it writes after that is lost.
void HangUpTerminal(TerminalRun* run);
// The state letter of a process in /proc ('S' while it sleeps in a wait, 'T' while stopped),
// or '?' once it is gone.
char ProcessState(pid_t pid);

// A named pipe at `path` that takes nothing more: filled to the brim, with a reader that never
// reads, as a logger or a pager that has stopped. Removed with its descriptors at the end.
struct FullPipe {
  explicit FullPipe(std::string path);
  ~FullPipe();
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;
  bool made() const { return reader >= 0 && filler >= 0; }

  std::string path;
  int reader = -1;
  int filler = -1;
};

// What the program wrote to its standard output and standard error so far.
std::string StandardOutput(const TerminalRun& run);
std::string StandardError(const TerminalRun& run);

// A run with no terminal at all: a new session with no controlling terminal, stdin from
// /dev/null, stdout and stderr captured.
struct DetachedResult {
  bool exited = false;  // false: still running at the deadline (then killed)
  int wait_status = 0;
  std::string standard_output;
  std::string standard_error;
};
DetachedResult RunWithoutTerminal(const RunOptions& options = RunOptions{},
                                  int deadline_ms = kDeadlineMs);
int ExitStatus(const DetachedResult& result);
int ExitSignal(const DetachedResult& result);

// DOS colour of an ANSI colour index 0-15 (the two orders differ: DOS 1 is blue, ANSI 1 red).
int DosColorOfAnsi(int ansi);

}  // namespace e2e
