// The terminal realisation's one table of state and the procedures its files share; private to
// the terminal's own files in console/terminal/.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <string>

#include "console/display.h"
#include "console/posix/fd_edges.h"
#include "console/width_probe.h"

struct TerminalState {
  int fd = -1;  // our own open of /dev/tty, non-blocking
  termios saved{};
  termios raw{};
  volatile sig_atomic_t active = 0;  // raw mode in force, the terminal ours
  // How long a write may wait for a terminal that takes nothing: for ever on a person's own
  // terminal, the stalled caller's limit on a caller's (a door over SSH).
  int write_within_ms = kNoTimeLimit;
  bool stopping = false;  // the end: a caller's terminal that takes nothing is given up quietly
  Display display;
  WidthProbe probe;
  std::array<unsigned char, 256> font_glyphs{};  // what options.glyph_map points to, when set
};

extern TerminalState Terminal;

// terminal_modes.cpp: raw mode's pairs side by side (made raw and put back, the take-over and
// hand-back bytes, entered and left), the restore for the abnormal ways out, a stop from outside,
// and the one way bytes go out to the terminal.
void MakeModes(int fd, const termios& saved, const RenderOptions& options);
void EnterRawMode();
void LeaveRawMode();
void EmergencyRestore();
void StopForOutside();
void TakeTerminalAgain();
void SendToTerminal(const std::string& bytes);
void ActOnWrite(WriteResult result);
int WriteWithinMs();

// terminal_io.cpp: the frames out, the keys in, the waits.
void PresentTerminal();
int ReadTerminal(unsigned char* buffer, int capacity, int timeout_ms);
void PauseTerminal(int ms);
void StopTerminal();
void BreakTerminal();
void ReportTerminal(const std::string& line, bool to_error);
long long NowTerminal();

// terminal_size.cpp: the terminal's size.
void ReadTerminalSize();

// terminal_options.cpp: what the environment chooses; what the terminal is asked and told at a
// take-over (the width probe, the Linux console's font).
int EscDelay();
ColorMode ChooseColors();
bool ChooseLocale();
void PrepareTakeOver();
