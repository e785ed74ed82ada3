// The terminal realisation of the console's edges, started here: /dev/tty opened and its modes
// saved, raw mode made, the handlers installed and the edges handed to the console. The rest
// lives beside it by concern: terminal_modes.cpp (raw mode on and off, the restore),
// terminal_io.cpp (bytes out, keys in, waits), terminal_size.cpp, terminal_options.cpp, and the
// pieces on plain file descriptors in fd_edges.cpp.
#include "console/terminal/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "console/console_state.h"
#include "console/cp437.h"
#include "console/posix/fd_edges.h"
#include "console/terminal/terminal_state.h"

Terminal Tty;

namespace {

// DOS starts with light grey on black.
constexpr unsigned char kStartAttr = 0x07;

// Raw mode: no echo, no line editing, no signals from keys, no flow control, no CR/LF
// translation either way, eight-bit bytes, one byte is enough for a read.
termios MakeRaw(termios t) {
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

bool StartTerminalConsole(std::string* error) {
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
  bool utf8 = ChooseLocale();

  Tty.fd = fd;
  Tty.saved = saved;
  Tty.raw = MakeRaw(saved);
  Tty.options =
      RenderOptions{utf8 ? GlyphEncoding::kUtf8 : GlyphEncoding::kAscii, ChooseColors(), 0};
  // The first frame takes ambiguous glyphs as wide as the locale says; the probe sent with it
  // tells how the terminal draws them.
  Tty.options.ambiguous_wide =
      utf8 && wcwidth(static_cast<wchar_t>(Cp437Glyphs[kProbeGlyph].unicode)) == 2;
  PrepareTakeOver();

  ConsoleEdges edges{};
  edges.read_input = ReadTerminal;
  edges.present = PresentTerminal;
  edges.pause = PauseTerminal;
  edges.now_ms = NowTerminal;
  edges.stop = StopTerminal;
  edges.break_exit = BreakTerminal;
  edges.read_clock = ReadSystemClock;
  ResetConsole(edges, kStartAttr, EscDelay(), utf8);

  InstallSignalHandlers(EmergencyRestore);
  EnterRawMode();
  TakeSize();
  return true;
}
