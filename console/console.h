// The text console: an 80x25 screen of character and attribute bytes, one cursor, the current
// colours and the keyboard as a stream of DOS key bytes. Everything above this folder draws and
// reads through these procedures only; none of them fails.
#pragma once

#include <string>

// A Text: at most 255 single-byte characters in code page 437.
constexpr int kTextCapacity = 255;

// Cuts a string to the capacity of a Text.
std::string MakeText(const std::string& s);
// A text from outside (an argument, a file's name or line) as it may go into a one-line
// message: each control byte shown as '?', so that none acts on the terminal it is shown on.
std::string PrintableText(const std::string& s);

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenBytes = kScreenColumns * kScreenRows * 2;

// The longest line that ReadLineInput takes.
constexpr int kLineCapacity = 126;

// Every cell blank in the current colours; cursor to column 1, row 1.
void ClearScreen();
// Moves the cursor; a position off the screen is ignored.
void MoveCursor(int column, int row);
int CursorColumn();
int CursorRow();
// Foreground c, background kept, blinking off; above 15, foreground c mod 16 with blinking.
void SetTextColor(int c);
// Background c mod 8; foreground and blinking kept.
void SetBackColor(int c);
// The current colours as an attribute byte.
unsigned char TextAttr();

// Writes each byte at the cursor as the DOS teletype does: 7 beeps, 8 moves left unless in
// column 1, 13 returns to column 1, 10 goes down a row, every other byte prints its glyph.
void WriteText(const std::string& text);
// Bytes 13, 10.
void WriteLineEnd();

// Waits for a key and returns one DOS key byte, no echo; an extended key gives 0, then its scan
// code at the next call.
unsigned char ReadKeyByte();
// True while a key byte is ready; takes nothing.
bool KeyWaiting();
void DelayMs(int ms);
// While on, Ctrl-Break ends the program at the next key read or console output.
void SetBreakCheck(bool on);
bool BreakCheck();

// Reads a line with the console's line editing keys, echoing it at the cursor, and returns it
// without its line end.
std::string ReadLineInput();

// The screen buffer in the PC text layout: row by row, two bytes a cell (character, attribute).
// Whoever takes it may write any cell, so the next frame compares every one.
unsigned char* ScreenBuffer();
// The cursor's shape as start and end scan line; bit 5 of the start line hides it.
void GetCursorShape(int* start, int* end);
void SetCursorShape(int start, int end);

// The system clock. The fields that the program does not use are not given.
struct ClockTime {
  int hour;
  int minute;
};
struct ClockDate {
  int year;
  int month;
  int day;
};
ClockTime CurrentTime();
ClockDate CurrentDate();
// The clock's minute in seconds, for limits given in minutes and kept in seconds.
constexpr int kSecondsPerMinute = 60;

// Shows the screen as it stands now and hands the terminal back as it was found, leaving the
// picture on it. Safe to call more than once.
void StopConsole();

// Writes the line that reports the program's end (a failed save) on standard output, or on
// standard error where `to_error`, once the console has stopped. Where that descriptor is a
// caller's line, the line goes to the system log instead; on a line no write outlasts its limits.
void WriteEndReport(const std::string& line, bool to_error);

// A procedure that the console calls on any abnormal end (a fatal signal, a hang-up) after the
// terminal is restored and before the program dies. It must be safe to call from a signal
// handler.
void SetEmergencyCleanup(void (*cleanup)());
