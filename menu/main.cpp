// The program's entry: the command line and the drop file, the console's edges chosen once (the
// terminal, or a caller's connection), and the program itself.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "application/application.h"
#include "console/console.h"
#include "console/door/connection.h"
#include "console/door/drop_files.h"
#include "console/session_limits.h"
#include "console/terminal/terminal.h"
#include "menu/command_line.h"
#include "menu/menu.h"

namespace {

// Ends an informational option: its text must have reached standard output, or the status
// says it did not (as when output goes to a full disk or a closed descriptor).
int FinishOutput() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  int error = errno;
  std::fprintf(stderr, "orvapp: cannot write to standard output: %s\n", std::strerror(error));
  return 1;
}

constexpr char kUsage[] =
    "Usage: orvapp\n"
    "       orvapp --help | --version\n"
    "       orvapp --door FILE | --socket FD | --stdio | --telnet [--telnet | --no-telnet]\n"
    "              [--utf8] [--node N] [--idle-minutes N | --idle-seconds N]\n"
    "              [--max-applications N]\n"
    "Fill in an application to the ORVANTE group, as a PPE coder or for a board,\n"
    "and save it as ORV-PPE.APP or ORV-BRD.APP in the current directory.\n"
    "As a door: --door reads a DOOR32.SYS, DOOR.SYS or DORINFO1.DEF drop file,\n"
    "--socket speaks on the board's socket FD, --stdio on standard input and output,\n"
    "--telnet alone on a raw telnet connection there. A socket carries telnet as the\n"
    "board left it; --telnet says a pipe does too, --no-telnet that the line is raw.\n"
    "--utf8 sends UTF-8, --node N names the node, no key for --idle-minutes N (5;\n"
    "0: no limit) or --idle-seconds N ends the session, which saves at most\n"
    "--max-applications N (10; 0: no limit).\n"
    "Environment: TERM, TERMINFO, TERMINFO_DIRS, HOME, COLORTERM, NO_COLOR, MLTERM,\n"
    "XTERM_VERSION, STY, TMUX, ESCDELAY, SSH_CONNECTION, SSH_TTY, LANG, LC_ALL,\n"
    "LC_CTYPE.\n"
    "Keys: Up and Down move the menu's highlight, Enter chooses; see orvapp(1).\n";

// The node that names a caller's files and the system log's lines: the drop file's, else the
// process id.
unsigned long CallersNode(const DoorSettings& door) {
  return door.node >= 0 ? static_cast<unsigned long>(door.node)
                        : static_cast<unsigned long>(getpid());
}

// Chooses the console's edges once: the terminal, locally and wherever the line is a terminal
// (a local drop file, --stdio on a tty), else the caller's connection; a door's session with its
// limits on either.
bool StartConsole(const DoorSettings& door, std::string* error) {
  SessionLimits limits{0, 0};
  if (door.door) limits = SessionLimits{door.idle_seconds, door.time_left_s};
  bool on_terminal = door.connection == Connection::kTerminal ||
                     (door.connection == Connection::kStandardIo && isatty(STDIN_FILENO));
  if (on_terminal) return StartTerminalConsole(limits, door.door, error);
  ConnectionSetup setup{};
  setup.input = door.connection == Connection::kSocket ? door.socket : STDIN_FILENO;
  setup.output = door.connection == Connection::kSocket ? door.socket : STDOUT_FILENO;
  setup.telnet = door.no_telnet ? LineTelnet::kNo
                 : door.telnet  ? LineTelnet::kYes
                                : LineTelnet::kWhereSocket;
  setup.negotiate = door.negotiate;
  setup.glyphs = door.glyphs;
  setup.node = CallersNode(door);
  setup.limits = limits;
  return StartConnectionConsole(setup, error);
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line = ReadCommandLine(argc, argv);
  switch (line.action) {
    case CommandAction::kHelp:
      std::fputs(kUsage, stdout);
      return FinishOutput();
    case CommandAction::kVersion:
      std::printf("orvapp %s\n", ORVAPP_VERSION);
      return FinishOutput();
    case CommandAction::kRefuse:
      std::fprintf(stderr, "orvapp: %s\n", line.refusal.c_str());
      return 1;
    case CommandAction::kRun:
      break;
  }
  DoorSettings& door = line.settings;
  if (door.door) signal(SIGPIPE, SIG_IGN);  // standard error may be the caller's line too
  std::string error;
  if (line.door_file && !ReadDropFile(line.drop_file, &door, &error)) {
    std::fprintf(stderr, "orvapp: %s\n", error.c_str());
    return 1;
  }
  if (!StartConsole(door, &error)) {
    std::fprintf(stderr, "orvapp: %s\n", error.c_str());
    return 1;
  }
  if (door.door) {
    // Callers may save at the same moment in one directory: each application gets a name of
    // its own, and the report of a failed save keeps off the caller's line (standard error, or
    // the system log where standard error is the line too).
    SaveSettings = SaveSetting{FileNaming::kPerCaller, CallersNode(door),
                               ReportStream::kStandardError, line.max_applications};
  }
  RunProgram();
  StopConsole();
  return 0;
}
