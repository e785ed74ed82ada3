// The console procedures on the console's table: output as the DOS teletype does it, colours,
// cursor, the key queue and the clock. The realisation's edges supply input, display and time.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/console_state.h"
#include "console/dos.h"

ConsoleState Console;

namespace {

// The control bytes that the teletype acts on instead of showing their glyphs.
constexpr unsigned char kBell = 7;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kCarriageReturn = 13;

}  // namespace

std::string MakeText(const std::string& s) {
  return s.size() > kTextCapacity ? s.substr(0, kTextCapacity) : s;
}

std::string PrintableText(const std::string& s) {
  std::string shown = s;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

void ResetConsole(const ConsoleEdges& edges, int esc_delay_ms, GlyphEncoding typed) {
  Console.attr = kStartAttr;
  ClearScreen();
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

// Blanks `count` cells from `cell` on in the current colours.
void BlankCells(unsigned char* cell, int count) {
  for (int i = 0; i < count * kCellBytes; i += kCellBytes) {
    cell[i] = ' ';
    cell[i + 1] = Console.attr;
  }
}

// Moves every row up one and blanks the bottom row in the current colours.
void ScrollUp() {
  std::memmove(Console.cells, Console.cells + kRowBytes, kScreenBytes - kRowBytes);
  BlankCells(Cell(1, kScreenRows), kScreenColumns);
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
    case kBell:
      ++Console.bells;
      return;
    case kBackspace:
      if (Console.column > 1) --Console.column;
      return;
    case kCarriageReturn:
      Console.column = 1;
      return;
    case kLineFeed:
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
  BlankCells(Console.cells, kScreenBytes / kCellBytes);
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
  if (KeyReady() && Console.keys[Console.keys_read] == kKeyBreak) {
    Console.edges.break_exit(Console.edges.user);
  }
}

}  // namespace

void WriteText(const std::string& text) {
  CheckBreakAtOutput();
  for (char c : text) WriteByte(static_cast<unsigned char>(c));
}

void WriteLineEnd() { WriteText("\r\n"); }

namespace {

// Key bytes asked of the input in one read at the most.
constexpr int kReadBytes = 1024;

size_t KeysWaiting() { return Console.keys.size() - Console.keys_read; }

// Drops the keys already read from the front of the queue once they are many, so that a queue
// that never runs empty (keys typed ahead all the time) does not grow with every key.
void CompactKeys() {
  if (Console.keys_read == 0) return;
  if (Console.keys_read < Console.keys.size() && Console.keys_read < kKeyQueueLimit / 2) return;
  Console.keys.erase(0, Console.keys_read);
  Console.keys_read = 0;
}

// How many bytes the next read may take: as many as fit the queue whatever keys they make;
// 0 when the queue is full. While the keys are held the line is read as before (a window report
// may be among its bytes), and what does not fit is dropped.
int ReadCapacity() {
  if (Console.keys_held) return kReadBytes;
  size_t room = KeyQueueRoom() / kMostKeysPerByte;
  return static_cast<int>(std::min<size_t>(room, kReadBytes));
}

}  // namespace

size_t KeyQueueRoom() {
  size_t waiting = KeysWaiting();
  return waiting < kKeyQueueLimit ? kKeyQueueLimit - waiting : 0;
}

bool FillKeys(int timeout_ms) {
  Console.input_taken = false;
  CompactKeys();
  unsigned char buffer[kReadBytes];
  int n = Console.edges.read_input(buffer, ReadCapacity(), timeout_ms, Console.edges.user);
  long long now = Console.edges.now_ms(Console.edges.user);
  CompactKeys();
  // Keys held past the limit: a flood typed into a display too small is lost, not kept.
  bool full = Console.keys_held && KeysWaiting() > kKeyQueueLimit;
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
    Console.edges.present(Console.edges.user);
    FillKeys(KeyParserDeadline(&Console.parser, Console.edges.now_ms(Console.edges.user)));
  }
  unsigned char b = static_cast<unsigned char>(Console.keys[Console.keys_read++]);
  Console.pause_end = -1;  // the pauses after a key keep a beat of their own
  if (b == kKeyBreak && Console.break_check) Console.edges.break_exit(Console.edges.user);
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
  long long now = Console.edges.now_ms(Console.edges.user);
  bool on_beat = Console.pause_end >= 0 && now < Console.pause_end + ms;
  long long end = (on_beat ? Console.pause_end : now) + ms;
  Console.edges.present(Console.edges.user);
  long long left = end - Console.edges.now_ms(Console.edges.user);
  Console.edges.pause(left > 0 ? static_cast<int>(left) : 0, Console.edges.user);
  Console.pause_end = end;
}

void PauseTakingKeys(int ms) {
  long long now = Console.edges.now_ms(Console.edges.user);
  long long end = now + ms;
  bool looked = false;
  for (;; now = Console.edges.now_ms(Console.edges.user)) {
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
  Console.edges.read_clock(&date, &time, Console.edges.user);
  return time;
}

ClockDate CurrentDate() {
  ClockDate date;
  ClockTime time;
  Console.edges.read_clock(&date, &time, Console.edges.user);
  return date;
}

void StopConsole() {
  if (Console.edges.stop != nullptr) Console.edges.stop(Console.edges.user);
}

void WriteEndReport(const std::string& line, bool to_error) {
  if (Console.edges.report != nullptr) {
    Console.edges.report(line, to_error, Console.edges.user);
    return;
  }
  FILE* out = to_error ? stderr : stdout;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

void SetEmergencyCleanup(void (*cleanup)()) { Console.cleanup = cleanup; }

void HoldKeys(bool held) { Console.keys_held = held; }

void QueueKeys(const std::string& keys) {
  CompactKeys();
  Console.keys += keys;
}

int ReadCursorReport(int* row, int* column) {
  *row = Console.parser.report_row;
  *column = Console.parser.report_column;
  return Console.parser.reports;
}

void ReadPreviousCursorReport(int* row, int* column) {
  *row = Console.parser.previous_report_row;
  *column = Console.parser.previous_report_column;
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
