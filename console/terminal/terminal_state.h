// The terminal realisation's one table of state and the procedures its files share; private to
// the terminal's own files in console/.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <string>

#include "console/console.h"
#include "console/render.h"
#include "console/terminal/width_probe.h"

struct Terminal {
  int fd = -1;  // our own open of /dev/tty, non-blocking
  termios saved{};
  termios raw{};
  volatile sig_atomic_t active = 0;  // raw mode in force, the terminal ours
  int rows = 0;
  int columns = 0;
  bool too_small = false;
  RenderOptions options{};
  RenderState render{};
  WidthProbe probe;
  std::array<unsigned char, 256> font_glyphs{};  // what options.glyph_map points to, when set
  int bells_sent = 0;
  std::string frame;
  std::string prelude;  // bytes that go out at the start of the next frame, in the same write
};

extern Terminal Tty;

// terminal_modes.cpp: raw mode entered and left, and the restore for the abnormal ways out.
void EnterRawMode();
void LeaveRawMode();
void EmergencyRestore();
void TakeStop();

// terminal_io.cpp: the bytes out, the keys in, the waits.
void Send(const std::string& bytes);
void PresentTerminal();
int ReadTerminal(unsigned char* buffer, int capacity, int timeout_ms);
void PauseTerminal(int ms);
void StopTerminal();
void BreakTerminal();
long long NowTerminal();

// terminal_size.cpp: the terminal's size.
void TakeSize();

// terminal_options.cpp: what the environment chooses; what the terminal is asked and told at a
// take-over (the width probe, the Linux console's font).
int EscDelay();
ColorMode ChooseColors();
bool ChooseLocale();
void PrepareTakeOver();
