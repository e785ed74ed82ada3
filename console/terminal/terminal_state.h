// The terminal realisation's one table of state and the procedures its files share; private to
// the terminal's own files in console/terminal/.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <string>

#include "console/posix/descriptor_console.h"

struct TerminalState {
  termios saved{};
  termios raw{};
  // The console on our own open of /dev/tty (non-blocking; `in` and `out` alike), its display
  // and width probe; `active` while raw mode is in force and the terminal ours.
  DescriptorConsole console;
  std::array<unsigned char, 256> font_glyphs{};  // what options.glyph_map points to, when set
  // The terminal's Meta setting is saved (PrepareTakeOver) and not yet put back by a hand-back.
  volatile sig_atomic_t meta_mode_saved = 0;
};

extern TerminalState Terminal;

// terminal_modes.cpp: raw mode's pairs side by side (made raw and put back, entered and left),
// the restore for the abnormal ways out, a stop from outside and the terminal taken again.
void MakeModes(const termios& saved);
void EnterRawMode();
void LeaveRawMode();
void HandBackInHaste();
void StopForOutside();
void TakeTerminalAgain();

// terminal_size.cpp: the terminal's size.
void ReadTerminalSize();

// terminal_options.cpp: what the environment chooses; what the terminal is asked and told at a
// take-over (the width probe, the Linux console's font).
int EscDelay();
ColorMode ChooseColors();
bool ChooseLocale();
void PrepareTakeOver();
// Adds to the display's hand-back what puts back the modes a take-over sets beyond the display's
// own (PrepareTakeOver).
void AddTerminalModes();
