// The console's one table of state, shared by the console procedures and the two realisations
// of its edges: the terminal and the scripted console of the tests.
#pragma once

#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "console/render.h"

// What differs between the terminal and the scripted console: where key bytes come from, what
// showing the screen means, and the clock that pauses run on.
struct ConsoleEdges {
  // Waits up to timeout_ms (-1: for ever, 0: not at all) for input; returns the bytes read into
  // buffer, 0 when none came in time.
  int (*read_input)(unsigned char* buffer, int capacity, int timeout_ms);
  // Brings the display up to date with the cells, the cursor and the bells.
  void (*present)();
  // Waits ms milliseconds.
  void (*pause)(int ms);
  // Milliseconds on a clock that only goes forward.
  long long (*now_ms)();
  // Hands the display back at the end of the program.
  void (*stop)();
  // Ends the program for a Ctrl-Break while the break check is on.
  void (*break_exit)();
  // Reads the wall clock, for CurrentTime and CurrentDate.
  void (*read_clock)(ClockDate* date, ClockTime* time);
};

struct ConsoleState {
  unsigned char cells[kScreenBytes];  // the screen buffer, PC text layout
  int column;                         // the cursor, from 1
  int row;
  unsigned char attr;  // the current colours
  int cursor_start;    // the cursor's shape: start and end scan line
  int cursor_end;
  bool break_check;
  int bells;  // beeps so far

  std::string keys;  // DOS key bytes ready to be read, from keys_read on
  size_t keys_read;
  bool keys_held;  // keys are kept back (the terminal is too small)
  KeyParser parser;

  // ReadLineInput's buffer, which still holds the previous line.
  unsigned char line[kLineCapacity];
  int line_length;

  ConsoleEdges edges;
  void (*cleanup)();  // SetEmergencyCleanup
};

extern ConsoleState Console;

// Puts the console in its starting state (cells blank in `attr`, cursor at the top left, DOS
// cursor shape, break check on, no keys) with the given edges.
void ResetConsole(const ConsoleEdges& edges, unsigned char attr, int esc_delay_ms, bool utf8_keys);

// Reads what input is there within timeout_ms into the key queue; true if any bytes came.
bool FillKeys(int timeout_ms);

// True when the cursor's shape makes it visible.
bool CursorVisible();
