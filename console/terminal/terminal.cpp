// The terminal realisation of the console's edges, started here: /dev/tty opened and its modes
// saved, raw mode made, the handlers installed and the edges handed to the console. The rest
// lives beside it by concern: terminal_modes.cpp (raw mode's pairs, the restore, a stop),
// terminal_io.cpp (frames out, keys in, waits), terminal_size.cpp, terminal_options.cpp, and the
// pieces on plain file descriptors in console/posix/.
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
#include "console/posix/fd_edges.h"
#include "console/terminal/terminal_state.h"

TerminalState Terminal;

bool StartTerminalConsole(bool callers, std::string* error) {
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
  if (!OpenWakePipe()) {
    *error = std::string("cannot start: ") + std::strerror(errno);
    close(fd);
    return false;
  }
  GlyphEncoding glyphs = ChooseLocale() ? GlyphEncoding::kUtf8 : GlyphEncoding::kAscii;
  RenderOptions options{glyphs, ChooseColors(), 0};
  // The first frame takes ambiguous glyphs as wide as the locale says; the probe sent with it
  // tells how the terminal draws them.
  options.ambiguous_wide = glyphs == GlyphEncoding::kUtf8 &&
                           wcwidth(static_cast<wchar_t>(Cp437Glyphs[kProbeGlyph].unicode)) == 2;
  MakeModes(fd, saved, options);
  Terminal.write_within_ms =
      callers ? StalledCallerLimitMs(std::getenv(kStalledCallerVariable)) : kNoTimeLimit;
  Terminal.stopping = false;
  PrepareTakeOver();

  ConsoleEdges edges{};
  edges.read_input = ReadTerminal;
  edges.present = PresentTerminal;
  edges.pause = PauseTerminal;
  edges.now_ms = NowTerminal;
  edges.stop = StopTerminal;
  edges.break_exit = BreakTerminal;
  edges.read_clock = ReadSystemClock;
  edges.report = ReportTerminal;
  ResetConsole(edges, EscDelay(), glyphs);

  InstallSignalHandlers(EmergencyRestore);
  EnterRawMode();
  ReadTerminalSize();
  return true;
}
