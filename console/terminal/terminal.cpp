// The terminal realisation of the console's edges, started here: /dev/tty opened and its modes
// saved, the descriptor console started on it with the terminal's sides, raw mode made. The rest
// lives beside it by concern: terminal_modes.cpp (raw mode's pairs, the restore, a stop),
// terminal_size.cpp, terminal_options.cpp; the read loop, the frames and the ends are the
// descriptor console's, in console/posix/.
#include "console/terminal/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "console/console_state.h"
#include "console/cp437.h"
#include "console/posix/descriptor_console.h"
#include "console/terminal/terminal_state.h"
#include "console/terminal/terminfo.h"

TerminalState Terminal;

namespace {

// Acts on what the signal handlers noted besides a stop: a continue after an uncatchable stop, a
// change of size; each draws the whole screen again.
void ActOnSignals(void*) {
  if (Notes.continued) {
    Notes.continued = 0;
    if (Terminal.console.active) TakeTerminalAgain();
  }
  if (Notes.resized) {
    Notes.resized = 0;
    ReadTerminalSize();
    PresentDescriptor(&Terminal.console);
  }
}

// The report of the program's end, on standard output or error as they are, within a short
// limit: a pipe that takes nothing does not keep the program from ending with its status.
void ReportTerminal(const std::string& line, bool to_error, void*) {
  WriteWithin(to_error ? STDERR_FILENO : STDOUT_FILENO, line, kReportWithinMs);
}

// What the terminal hands the descriptor console: bytes in and out as they are; a stop from
// outside (Ctrl-Z is a plain byte in raw mode, so one comes only from outside) hands the
// terminal back, cutting into a write, and takes it again; a terminal gone ends the program as
// a hang-up; the restores put the saved modes back.
DescriptorSides TerminalSides(bool callers) {
  DescriptorSides sides;
  sides.act_on_signals = ActOnSignals;
  sides.stop_for_outside = [](void*) { StopForOutside(); };
  // A person's own terminal is waited for as long as it takes; a caller's that takes nothing is
  // gone after the stalled caller's limit, and at the end given up quietly after a moment.
  sides.write_within_ms =
      callers ? StalledCallerLimitMs(std::getenv(kStalledCallerVariable)) : kNoTimeLimit;
  sides.end_within_ms = callers ? kHandBackMs : kNoTimeLimit;
  sides.end_gives_up_quietly = callers;
  sides.stops_cut_in = true;
  sides.report = ReportTerminal;
  sides.restore_in_haste = [](void*) { HandBackInHaste(); };
  sides.restore = [](void*) { LeaveRawMode(); };
  return sides;
}

}  // namespace

bool StartTerminalConsole(const SessionLimits& limits, bool callers, std::string* error) {
  // A terminal that cannot move its cursor would show the screen's sequences as they are: it is
  // left untouched.
  const char* term = std::getenv("TERM");
  if (TerminfoLacksCursorAddressing(term)) {
    *error =
        std::string("TERM=") + term + " has no cursor addressing; a terminal with it is needed";
    return false;
  }
  // Non-blocking: a write that cannot go on waits in poll, where a stop can still be seen. The
  // flag belongs to this open of the terminal alone, not to the shell's.
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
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
  GlyphEncoding glyphs = ChooseLocale() ? GlyphEncoding::kUtf8 : GlyphEncoding::kAscii;
  RenderOptions options{glyphs, ChooseColors(), 0};
  // The first frame takes ambiguous glyphs as wide as the locale says; the probe sent with it
  // tells how the terminal draws them.
  options.ambiguous_wide = glyphs == GlyphEncoding::kUtf8 &&
                           wcwidth(static_cast<wchar_t>(Cp437Glyphs[kProbeGlyph].unicode)) == 2;
  // The display's bytes take the terminal over with autowrap off and hand it back with it on.
  DescriptorSetup setup{fd, fd, options, TakeOver::kWithAutowrap, EscDelay(), glyphs, limits};
  MakeModes(saved);
  if (!StartDescriptorConsole(&Terminal.console, TerminalSides(callers), setup, error)) {
    close(fd);
    return false;
  }
  AddTerminalModes();
  PrepareTakeOver();
  EnterRawMode();
  ReadTerminalSize();
  return true;
}
