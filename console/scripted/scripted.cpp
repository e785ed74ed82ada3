// The scripted realisation of the console's edges.
#include "console/scripted/scripted.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "console/console_state.h"
#include "console/display.h"
#include "console/dos.h"

namespace {

constexpr int kScriptedEscDelay = 25;

struct ScriptEntry {
  long long at;
  std::string bytes;
  int columns = -1;  // from 0: a new window size, columns by rows, instead of bytes
  int rows = -1;
};

struct ScriptState {
  std::vector<ScriptEntry> entries;
  size_t next;        // the first entry not yet delivered
  long long last_at;  // when the last entry added arrives
  long long now;      // the virtual clock
  std::vector<int> pauses;
  int frames;
  std::vector<std::pair<ClockDate, ClockTime>> clock;
  size_t clock_next;
  bool rendering;
  Display display;  // what the frames are rendered for: a 16-colour UTF-8 terminal of 25 rows
  std::string output;
  long long idle_ms;                   // paused since the script was spent
  std::vector<uintptr_t> wait_depths;  // the stack at every wait for a key
  void (*frame_watcher)();             // called after every frame, or nullptr
} Script;

int ReadScript(unsigned char* buffer, int capacity, int timeout_ms, void*) {
  if (timeout_ms < 0) {
    Script.wait_depths.push_back(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
  }
  // With no room in the key queue (or no script left) only the time passes.
  if (capacity == 0 || Script.next == Script.entries.size()) {
    if (timeout_ms < 0) throw ScriptEnded{};
    Script.now += timeout_ms;
    return 0;
  }
  ScriptEntry& e = Script.entries[Script.next];
  if (e.at > Script.now) {
    if (timeout_ms >= 0 && e.at > Script.now + timeout_ms) {
      Script.now += timeout_ms;
      return 0;
    }
    Script.now = e.at;
  }
  if (e.columns >= 0) {
    ++Script.next;
    ResizeDisplay(&Script.display, e.columns, e.rows);
    if (Script.rendering) Script.output += Script.display.frame;
    Script.display.frame.clear();
    return 0;  // the caller looks at the held keys again
  }
  int n = std::min<int>(capacity, static_cast<int>(e.bytes.size()));
  std::memcpy(buffer, e.bytes.data(), n);
  e.bytes.erase(0, n);
  if (e.bytes.empty()) ++Script.next;
  return n;
}

void PresentScripted(void*) {
  ++Script.frames;
  if (!Script.rendering) {
    FitDisplay(&Script.display);  // a window with fewer rows may turn too small
    Script.display.frame.clear();
    return;
  }
  RenderDisplay(&Script.display);
  Script.output += Script.display.frame;
  Script.display.frame.clear();
  if (Script.frame_watcher != nullptr) Script.frame_watcher();
}

// A program that keeps pausing once the script is spent (a prompt spinning for a key that will
// never come) ends like a key read would, after ten virtual seconds.
void PauseScripted(int ms, void*) {
  Script.pauses.push_back(ms);
  Script.now += ms;
  if (Script.next < Script.entries.size()) return;
  Script.idle_ms += ms;
  if (Script.idle_ms > 10000) throw ScriptEnded{};
}

long long NowScripted(void*) { return Script.now; }

void BreakScripted(void*) { throw ScriptEnded{}; }

void ReadScriptedClock(ClockDate* date, ClockTime* time, void*) {
  const auto& reading = Script.clock[std::min(Script.clock_next, Script.clock.size() - 1)];
  ++Script.clock_next;
  *date = reading.first;
  *time = reading.second;
}

}  // namespace

void StartScriptedConsole() {
  Script.entries.clear();
  Script.next = 0;
  Script.last_at = 0;
  Script.now = 0;
  Script.pauses.clear();
  Script.frames = 0;
  Script.clock = {{ClockDate{1995, 3, 7}, ClockTime{9, 5}}};
  Script.clock_next = 0;
  Script.rendering = false;
  StartDisplay(&Script.display,
               RenderOptions{GlyphEncoding::kUtf8, ColorMode::kIndexed16, kScreenRows},
               TakeOver::kNone);
  Script.output.clear();
  Script.idle_ms = 0;
  Script.wait_depths.clear();
  Script.frame_watcher = nullptr;
  ConsoleEdges edges{};
  edges.read_input = ReadScript;
  edges.present = PresentScripted;
  edges.pause = PauseScripted;
  edges.now_ms = NowScripted;
  edges.stop = nullptr;
  edges.break_exit = BreakScripted;
  edges.read_clock = ReadScriptedClock;
  ResetConsole(edges, kScriptedEscDelay, GlyphEncoding::kUtf8);
}

void ScriptKeys(const std::string& bytes, int delay_ms) {
  Script.last_at = std::max(Script.last_at, Script.now) + delay_ms;
  if (!bytes.empty()) Script.entries.push_back({Script.last_at, bytes});
  Script.idle_ms = 0;
}

void ScriptWindowSize(int columns, int rows, int delay_ms) {
  Script.last_at = std::max(Script.last_at, Script.now) + delay_ms;
  ScriptEntry entry{Script.last_at, ""};
  entry.columns = columns;
  entry.rows = rows;
  Script.entries.push_back(entry);
  Script.idle_ms = 0;
}

void ScriptEsc() {
  ScriptKeys("\x1b");
  Script.last_at += 1000;
}

bool ScriptPending() { return Script.next < Script.entries.size(); }

long long ScriptedNow() { return Script.now; }
const std::vector<int>& ScriptedPauses() { return Script.pauses; }
int ScriptedFrames() { return Script.frames; }

int ScriptedCellsExamined() { return Script.display.render.examined; }

int ScriptedWaitDepths() {
  std::vector<uintptr_t> depths = Script.wait_depths;
  std::sort(depths.begin(), depths.end());
  return static_cast<int>(std::unique(depths.begin(), depths.end()) - depths.begin());
}

void SetScriptedClock(const ClockDate& date, const ClockTime& time) {
  SetScriptedClockReadings({{date, time}});
}

void SetScriptedClockReadings(const std::vector<std::pair<ClockDate, ClockTime>>& readings) {
  Script.clock = readings;
  Script.clock_next = 0;
}

void SetScriptedRendering(bool on) { Script.rendering = on; }
void SetScriptedFrameWatcher(void (*watch)()) { Script.frame_watcher = watch; }
const std::string& ScriptedOutput() { return Script.output; }

unsigned char CellChar(int column, int row) { return Console.cells[CellOffset(column, row)]; }

unsigned char CellAttr(int column, int row) { return Console.cells[CellOffset(column, row) + 1]; }

std::string RowText(int row) {
  std::string s;
  for (int c = 1; c <= kScreenColumns; ++c) s.push_back(static_cast<char>(CellChar(c, row)));
  return s;
}

int Beeps() { return Console.bells; }
