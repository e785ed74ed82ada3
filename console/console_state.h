// The console's one table of state, and the procedures through which the places it runs (the
// terminal, a caller's connection, the web page, the scripted console of the tests) hand it keys
// and replies and take what they show. A realisation reads the table; it changes it only through
// the procedures here.
#pragma once

#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "console/dos.h"
#include "console/keys.h"
#include "console/screen_changes.h"
#include "console/session_limits.h"

// What differs between the places the console runs: where key bytes come from, what showing the
// screen means, and the clock that pauses run on. Every procedure is given `user`, the context of
// the realisation that set them, so that one realisation's procedures can serve any number of
// owners and wrap another's.
struct ConsoleEdges {
  // Waits up to timeout_ms (-1: for ever, 0: not at all) for input; returns the bytes read into
  // buffer, 0 when none came in time. A capacity of 0 means the key queue is full: the input is
  // not read (nor looked at) until the deadline, while signals are still acted on.
  int (*read_input)(unsigned char* buffer, int capacity, int timeout_ms, void* user);
  // Brings the display up to date with the cells, the cursor and the bells.
  void (*present)(void* user);
  // Waits ms milliseconds; the input that comes meanwhile may be read (PauseTakingKeys).
  void (*pause)(int ms, void* user);
  // Milliseconds on a clock that only goes forward.
  long long (*now_ms)(void* user);
  // Hands the display back at the end of the program.
  void (*stop)(void* user);
  // Ends the program for a Ctrl-Break while the break check is on.
  void (*break_exit)(void* user);
  // Reads the wall clock, for CurrentTime and CurrentDate.
  void (*read_clock)(ClockDate* date, ClockTime* time, void* user);
  // Writes the report of the program's end (WriteEndReport) where it belongs; nullptr: to
  // standard output or error as it is.
  void (*report)(const std::string& line, bool to_error, void* user);
  void* user;
};

struct ConsoleState {
  unsigned char cells[kScreenBytes];  // the screen buffer, PC text layout
  ScreenChanges changes;              // the cells written since the display last took them
  int column;                         // the cursor, from 1
  int row;
  unsigned char attr;  // the current colours
  int cursor_start;    // the cursor's shape: start and end scan line
  int cursor_end;
  bool break_check;
  int bells;  // beeps so far

  std::string keys;  // DOS key bytes ready to be read, from keys_read on
  size_t keys_read;
  bool keys_held;       // keys are kept back (the display is too small)
  long long keys_made;  // key bytes the parser has given so far, for the idle limit
  KeyParser parser;
  // The last wait took the input up to its end (PauseTakingKeys): the next KeyWaiting need not
  // look again.
  bool input_taken;
  long long pause_end;  // when the last pause ended, on now_ms's clock; -1 after a key read

  // ReadLineInput's buffer, which still holds the previous line.
  unsigned char line[kLineCapacity];
  int line_length;

  ConsoleEdges edges;
  void (*cleanup)();  // SetEmergencyCleanup
};

extern ConsoleState Console;

// The colours DOS starts with: light grey on black.
constexpr unsigned char kStartAttr = kLightGrey;
// The most key bytes that wait in the queue. Once it holds them the input is not read until
// there is room again: what comes meanwhile waits in the system and the sender's own flow
// control, so no amount of input grows the program. The longest field is 126 characters. While
// keys are held (a display too small) a line that must still be read for its window reports
// goes on being read, and what is typed past the limit then is lost.
constexpr size_t kKeyQueueLimit = 4096;
// The most key bytes the parser makes of one byte read (an Esc cut off before an Alt key).
constexpr int kMostKeysPerByte = 4;

// Puts the console in its starting state (cells blank in the start colours, cursor at the top
// left, DOS cursor shape, break check on, no keys) with the given edges; typed bytes above 127
// are read in the `typed` encoding.
void ResetConsole(const ConsoleEdges& edges, int esc_delay_ms, GlyphEncoding typed);

// Reads what input is there within timeout_ms into the key queue; true if any bytes came.
bool FillKeys(int timeout_ms);
// A pause of ms milliseconds that reads the input coming meanwhile into the key queue, in one
// wait where none comes: a realisation's pause where waiting for input costs no more than
// waiting alone.
void PauseTakingKeys(int ms);

// Holds the keys back (a display too small for the screen) or lets them through again.
void HoldKeys(bool held);
// Adds DOS key bytes to the key queue as they are, past the key parser (the page's keys).
void QueueKeys(const std::string& keys);
// How many more key bytes the queue takes before it is full.
size_t KeyQueueRoom();
// The last cursor position report among the bytes read (row and column from 1, 0 before any);
// returns how many have come so far, which tells a new one from the last.
int ReadCursorReport(int* row, int* column);
// The report before the last one (0 before two have come): of two answers that came at once.
void ReadPreviousCursorReport(int* row, int* column);
// Puts bytes read after the program's end through the key parser, for a report among them; the
// keys they make are dropped.
void FeedRepliesOnly(const unsigned char* bytes, int count, long long now_ms);
// Fills row `row` with `text` in `attr`, straight into the cells (console output would read keys
// for the break check), and puts the cursor at the row's start.
void PutRow(int row, const std::string& text, unsigned char attr);
// Calls the program's emergency cleanup, if it set one; as safe in a signal handler as it is.
void CallCleanup();
// The edges the console runs on now, and new ones in their place.
const ConsoleEdges& CurrentEdges();
void ReplaceEdges(const ConsoleEdges& edges);

// The edges with the session's limits around them, counting from now (session_limits.cpp): every
// wait for a key is cut at the nearer limit, and a limit passed ends the program there and then.
// With both limits 0, the edges as they are. For one console at a time: a realisation's start
// hands what it returns to ResetConsole.
ConsoleEdges LimitedEdges(const ConsoleEdges& edges, const SessionLimits& limits);
// Hands the cells written since the last call (ResetConsole: all of them) to the one display
// that draws the console, and starts the record again.
void TakeScreenChanges(ScreenChanges* into);

// True when the cursor's shape makes it visible.
bool CursorVisible();
