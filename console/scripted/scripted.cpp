// The scripted realisation of the console's edges.
#include "console/scripted/scripted.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "console/console_state.h"
#include "console/dos.h"

namespace {

constexpr int kScriptedEscDelay = 25;

struct ScriptEntry {
  long long at;
  std::string bytes;
};

struct Script {
  std::vector<ScriptEntry> entries;
  size_t next;        // the first entry not yet delivered
  long long last_at;  // when the last entry added arrives
  long long now;      // the virtual clock
  std::vector<int> pauses;
  int frames;
  std::vector<std::pair<ClockDate, ClockTime>> clock;
  size_t clock_next;
  bool rendering;
  RenderState render;
  std::string output;
  int bells_sent;
  long long idle_ms;                   // paused since the script was spent
  std::vector<uintptr_t> wait_depths;  // the stack at every wait for a key
  void (*frame_watcher)();             // called after every frame, or nullptr
} Scripted;

int ReadScript(unsigned char* buffer, int capacity, int timeout_ms) {
  if (timeout_ms < 0) {
    Scripted.wait_depths.push_back(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
  }
  if (Scripted.next == Scripted.entries.size()) {
    if (timeout_ms < 0) throw ScriptEnded{};
    Scripted.now += timeout_ms;
    return 0;
  }
  ScriptEntry& e = Scripted.entries[Scripted.next];
  if (e.at > Scripted.now) {
    if (timeout_ms >= 0 && e.at > Scripted.now + timeout_ms) {
      Scripted.now += timeout_ms;
      return 0;
    }
    Scripted.now = e.at;
  }
  int n = std::min<int>(capacity, static_cast<int>(e.bytes.size()));
  std::memcpy(buffer, e.bytes.data(), n);
  e.bytes.erase(0, n);
  if (e.bytes.empty()) ++Scripted.next;
  return n;
}

void PresentScripted() {
  ++Scripted.frames;
  if (!Scripted.rendering) return;
  RenderOptions options{GlyphEncoding::kUtf8, ColorMode::kIndexed16, kScreenRows};
  RenderFrame(Console.cells, Console.column, Console.row, CursorVisible(),
              Console.bells - Scripted.bells_sent, Console.attr, options, &Scripted.render,
              &Scripted.output);
  Scripted.bells_sent = Console.bells;
  if (Scripted.frame_watcher != nullptr) Scripted.frame_watcher();
}

// A program that keeps pausing once the script is spent (a prompt spinning for a key that will
// never come) ends like a key read would, after ten virtual seconds.
void PauseScripted(int ms) {
  Scripted.pauses.push_back(ms);
  Scripted.now += ms;
  if (Scripted.next < Scripted.entries.size()) return;
  Scripted.idle_ms += ms;
  if (Scripted.idle_ms > 10000) throw ScriptEnded{};
}

long long NowScripted() { return Scripted.now; }

void BreakScripted() { throw ScriptEnded{}; }

void ReadScriptedClock(ClockDate* date, ClockTime* time) {
  const auto& reading = Scripted.clock[std::min(Scripted.clock_next, Scripted.clock.size() - 1)];
  ++Scripted.clock_next;
  *date = reading.first;
  *time = reading.second;
}

}  // namespace

void StartScriptedConsole() {
  Scripted.entries.clear();
  Scripted.next = 0;
  Scripted.last_at = 0;
  Scripted.now = 0;
  Scripted.pauses.clear();
  Scripted.frames = 0;
  Scripted.clock = {{ClockDate{1995, 3, 7}, ClockTime{9, 5}}};
  Scripted.clock_next = 0;
  Scripted.rendering = false;
  InvalidateRender(&Scripted.render);
  Scripted.output.clear();
  Scripted.bells_sent = 0;
  Scripted.idle_ms = 0;
  Scripted.wait_depths.clear();
  Scripted.frame_watcher = nullptr;
  ConsoleEdges edges{};
  edges.read_input = ReadScript;
  edges.present = PresentScripted;
  edges.pause = PauseScripted;
  edges.now_ms = NowScripted;
  edges.stop = nullptr;
  edges.break_exit = BreakScripted;
  edges.read_clock = ReadScriptedClock;
  ResetConsole(edges, 0x07, kScriptedEscDelay, true);
}

void ScriptKeys(const std::string& bytes, int delay_ms) {
  Scripted.last_at = std::max(Scripted.last_at, Scripted.now) + delay_ms;
  if (!bytes.empty()) Scripted.entries.push_back({Scripted.last_at, bytes});
  Scripted.idle_ms = 0;
}

void ScriptEsc() {
  ScriptKeys("\x1b");
  Scripted.last_at += 1000;
}

bool ScriptPending() { return Scripted.next < Scripted.entries.size(); }

long long ScriptedNow() { return Scripted.now; }
const std::vector<int>& ScriptedPauses() { return Scripted.pauses; }
int ScriptedFrames() { return Scripted.frames; }

int ScriptedWaitDepths() {
  std::vector<uintptr_t> depths = Scripted.wait_depths;
  std::sort(depths.begin(), depths.end());
  return static_cast<int>(std::unique(depths.begin(), depths.end()) - depths.begin());
}

void SetScriptedClock(const ClockDate& date, const ClockTime& time) {
  SetScriptedClockReadings({{date, time}});
}

void SetScriptedClockReadings(const std::vector<std::pair<ClockDate, ClockTime>>& readings) {
  Scripted.clock = readings;
  Scripted.clock_next = 0;
}

void SetScriptedRendering(bool on) { Scripted.rendering = on; }
void SetScriptedFrameWatcher(void (*watch)()) { Scripted.frame_watcher = watch; }
const std::string& ScriptedOutput() { return Scripted.output; }

unsigned char CellChar(int column, int row) { return Console.cells[CellOffset(column, row)]; }

unsigned char CellAttr(int column, int row) { return Console.cells[CellOffset(column, row) + 1]; }

std::string RowText(int row) {
  std::string s;
  for (int c = 1; c <= kScreenColumns; ++c) s.push_back(static_cast<char>(CellChar(c, row)));
  return s;
}

int Beeps() { return Console.bells; }
