// The console procedures on the console's table: output as the DOS teletype does it, colours,
// cursor, the key queue and the clock. The realisation's edges supply input, display and time.
#include <cstdio>
#include <cstring>

#include "console/console_state.h"
#include "console/dos.h"

ConsoleState Console;

std::string MakeText(const std::string& s) {
  return s.size() > kTextCapacity ? s.substr(0, kTextCapacity) : s;
}

void ResetConsole(const ConsoleEdges& edges, int esc_delay_ms, GlyphEncoding typed) {
  Console.column = 1;
  Console.row = 1;
  Console.attr = kStartAttr;
  for (int i = 0; i < kScreenBytes; i += 2) {
    Console.cells[i] = ' ';
    Console.cells[i + 1] = kStartAttr;
  }
  MarkAllChanged(&Console.changes);
  Console.cursor_start = 6;  // the DOS colour text cursor: scan lines 6 to 7
  Console.cursor_end = 7;
  Console.break_check = true;
  Console.bells = 0;
  Console.keys.clear();
  Console.keys_read = 0;
  Console.keys_held = false;
  Console.keys_made = 0;
  ResetKeyParser(&Console.parser, esc_delay_ms, typed);
  Console.input_taken = false;
  Console.pause_end = -1;
  std::memset(Console.line, 0, sizeof Console.line);
  Console.line_length = 0;
  Console.edges = edges;
  Console.cleanup = nullptr;
}

namespace {

unsigned char* Cell(int column, int row) { return &Console.cells[CellOffset(column, row)]; }

// Moves every row up one and blanks the bottom row in the current colours.
void ScrollUp() {
  std::memmove(Console.cells, Console.cells + kRowBytes, kScreenBytes - kRowBytes);
  for (int column = 1; column <= kScreenColumns; ++column) {
    Cell(column, kScreenRows)[0] = ' ';
    Cell(column, kScreenRows)[1] = Console.attr;
  }
  MarkAllChanged(&Console.changes);
}

void LineFeed() {
  if (Console.row == kScreenRows) {
    ScrollUp();
  } else {
    ++Console.row;
  }
}

void WriteByte(unsigned char b) {
  switch (b) {
    case 7:
      ++Console.bells;
      return;
    case 8:
      if (Console.column > 1) --Console.column;
      return;
    case 13:
      Console.column = 1;
      return;
    case 10:
      LineFeed();
      return;
    default:
      Cell(Console.column, Console.row)[0] = b;
      Cell(Console.column, Console.row)[1] = Console.attr;
      MarkChanged(&Console.changes, Console.row, Console.column, Console.column);
      if (++Console.column > kScreenColumns) {
        Console.column = 1;
        LineFeed();
      }
  }
}

}  // namespace

void ClearScreen() {
  for (int i = 0; i < kScreenBytes; i += 2) {
    Console.cells[i] = ' ';
    Console.cells[i + 1] = Console.attr;
  }
  MarkAllChanged(&Console.changes);
  Console.column = 1;
  Console.row = 1;
}

void MoveCursor(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  Console.column = column;
  Console.row = row;
}

int CursorColumn() { return Console.column; }
int CursorRow() { return Console.row; }

void SetTextColor(int c) {
  unsigned char blink = c > kForegroundMask ? kBlinkBit : 0;
  Console.attr =
      static_cast<unsigned char>((Console.attr & kBackgroundMask) | (c & kForegroundMask) | blink);
}

void SetBackColor(int c) {
  Console.attr = static_cast<unsigned char>((Console.attr & ~kBackgroundMask) |
                                            ((c << kBackgroundShift) & kBackgroundMask));
}

unsigned char TextAttr() { return Console.attr; }

namespace {

bool KeyReady() { return !Console.keys_held && Console.keys_read < Console.keys.size(); }

// While the break check is on, a Ctrl-Break that is the next key ends the program at console
// output too, as it does at a key read.
void CheckBreakAtOutput() {
  if (!Console.break_check) return;
  if (!KeyReady() && !Console.keys_held) FillKeys(0);
  if (KeyReady() && Console.keys[Console.keys_read] == 3) Console.edges.break_exit();
}

}  // namespace

void WriteText(const std::string& text) {
  CheckBreakAtOutput();
  for (char c : text) WriteByte(static_cast<unsigned char>(c));
}

void WriteLineEnd() { WriteText("\r\n"); }

bool FillKeys(int timeout_ms) {
  Console.input_taken = false;
  unsigned char buffer[1024];
  int n = Console.edges.read_input(buffer, sizeof buffer, timeout_ms);
  long long now = Console.edges.now_ms();
  if (Console.keys_read == Console.keys.size()) {
    Console.keys.clear();  // the queue is empty: start it again, so it never grows
    Console.keys_read = 0;
  }
  // Keys held past the limit: a flood typed into a display too small is lost, not kept.
  bool full = Console.keys_held && Console.keys.size() - Console.keys_read > kHeldKeysLimit;
  size_t before = Console.keys.size();
  if (n > 0 && !full) {
    FeedKeyBytes(&Console.parser, buffer, n, now, &Console.keys);
  } else {
    FeedKeyTime(&Console.parser, now, &Console.keys);
  }
  Console.keys_made += static_cast<long long>(Console.keys.size() - before);
  return n > 0;
}

unsigned char ReadKeyByte() {
  while (!KeyReady()) {
    // Take what has come already before showing a frame: with keys typed ahead, a frame
    // that would be drawn over at once is not worth sending.
    if (!Console.keys_held && FillKeys(0)) continue;
    if (KeyReady()) break;
    Console.edges.present();
    FillKeys(KeyParserDeadline(&Console.parser, Console.edges.now_ms()));
  }
  unsigned char b = static_cast<unsigned char>(Console.keys[Console.keys_read++]);
  Console.pause_end = -1;  // the pauses after a key keep a beat of their own
  if (b == 3 && Console.break_check) Console.edges.break_exit();
  return b;
}

bool KeyWaiting() {
  if (KeyReady()) return true;
  // Right after a pause that read the input to its end there is nothing it has not seen.
  if (!Console.keys_held && !Console.input_taken) FillKeys(0);
  Console.input_taken = false;
  return KeyReady();
}

// Pauses that follow one another with no key read between them (the frames of an animation)
// keep one beat: each ends ms after the last one ended, so that the work between them does not
// stretch it; where that moment has passed already, ms from now.
void DelayMs(int ms) {
  long long now = Console.edges.now_ms();
  bool on_beat = Console.pause_end >= 0 && now < Console.pause_end + ms;
  long long end = (on_beat ? Console.pause_end : now) + ms;
  Console.edges.present();
  long long left = end - Console.edges.now_ms();
  Console.edges.pause(left > 0 ? static_cast<int>(left) : 0);
  Console.pause_end = end;
}

void PauseTakingKeys(int ms) {
  long long now = Console.edges.now_ms();
  long long end = now + ms;
  bool looked = false;
  for (;; now = Console.edges.now_ms()) {
    if (now >= end) break;
    // Woken where a lone Esc counts, too, so that it is a key once the pause is over.
    int wait = static_cast<int>(end - now);
    int parser = KeyParserDeadline(&Console.parser, now);
    FillKeys(parser >= 0 && parser < wait ? parser : wait);
    looked = true;
  }
  Console.input_taken = looked;  // a pause of no time has not looked
}

void SetBreakCheck(bool on) { Console.break_check = on; }
bool BreakCheck() { return Console.break_check; }

// Whoever has the buffer may write any of it (a screen image copied in): all of it is taken as
// written.
unsigned char* ScreenBuffer() {
  MarkAllChanged(&Console.changes);
  return Console.cells;
}

void GetCursorShape(int* start, int* end) {
  *start = Console.cursor_start;
  *end = Console.cursor_end;
}

void SetCursorShape(int start, int end) {
  Console.cursor_start = start & 0xFF;
  Console.cursor_end = end & 0xFF;
}

bool CursorVisible() { return (Console.cursor_start & kCursorHiddenBit) == 0; }

ClockTime CurrentTime() {
  ClockDate date;
  ClockTime time;
  Console.edges.read_clock(&date, &time);
  return time;
}

ClockDate CurrentDate() {
  ClockDate date;
  ClockTime time;
  Console.edges.read_clock(&date, &time);
  return date;
}

void StopConsole() {
  if (Console.edges.stop != nullptr) Console.edges.stop();
}

void WriteEndReport(const std::string& line, bool to_error) {
  if (Console.edges.report != nullptr) {
    Console.edges.report(line, to_error);
    return;
  }
  FILE* out = to_error ? stderr : stdout;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

void SetEmergencyCleanup(void (*cleanup)()) { Console.cleanup = cleanup; }

void HoldKeys(bool held) { Console.keys_held = held; }

void QueueKeys(const std::string& keys) { Console.keys += keys; }

int ReadCursorReport(int* row, int* column) {
  *row = Console.parser.report_row;
  *column = Console.parser.report_column;
  return Console.parser.reports;
}

void FeedRepliesOnly(const unsigned char* bytes, int count, long long now_ms) {
  std::string keys;
  FeedKeyBytes(&Console.parser, bytes, count, now_ms, &keys);
}

void PutRow(int row, const std::string& text, unsigned char attr) {
  for (int column = 1; column <= kScreenColumns; ++column) {
    unsigned char* cell = Cell(column, row);
    cell[0] = column <= static_cast<int>(text.size()) ? text[column - 1] : ' ';
    cell[1] = attr;
  }
  MarkChanged(&Console.changes, row, 1, kScreenColumns);
  Console.column = 1;
  Console.row = row;
}

void TakeScreenChanges(ScreenChanges* into) {
  *into = Console.changes;
  ClearChanges(&Console.changes);
}

void CallCleanup() {
  if (Console.cleanup != nullptr) Console.cleanup();
}

const ConsoleEdges& CurrentEdges() { return Console.edges; }

void ReplaceEdges(const ConsoleEdges& edges) { Console.edges = edges; }
