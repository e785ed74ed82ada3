// The figures about the terminal: the real orvapp on an 80x25 pseudo-terminal, its output read
// through the end-to-end harness. Write calls, wakeups and memory come from the kernel's own
// counters in /proc; a frame's bytes are what the harness reads between two quiet points.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/bench/figures.h"
#include "tests/e2e/terminal_harness.h"

namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

const std::string kDown = "\x1b[B";
const std::string kUp = "\x1b[A";
const std::string kEnter = "\r";

constexpr int kStarts = 10;           // starts timed for the first frame
constexpr int kRoundTripBatch = 100;  // menu round trips typed at once, then a quiet point
constexpr int kRoundTrips = 10000;    // the long run, in all
constexpr int kBurstKeys = 10000;     // the typed-ahead burst
constexpr int kWindowMs = 2000;       // the window that wakeups are counted over

const char* const kSavedMessage = "Your Application has been saved as ORV-PPE.APP...";
const char* const kPrompt = "Press Enter to Continue";

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A number from a /proc file of the process: what follows `field` on its line, or -1.
long long ProcNumber(pid_t pid, const char* file, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::strtoll(line.c_str() + field.size(), nullptr, 10);
  }
  return -1;
}

// Write calls the process has made: to the terminal, and to a file while it saves one.
long long WriteCalls(pid_t pid) { return ProcNumber(pid, "io", "syscw:"); }
long long ReadCalls(pid_t pid) { return ProcNumber(pid, "io", "syscr:"); }

// The times the process slept in a wait and was woken (voluntary context switches).
long long Sleeps(pid_t pid) { return ProcNumber(pid, "status", "voluntary_ctxt_switches:"); }
// The times it lost the processor while it could have run on (nonvoluntary ones).
long long Preemptions(pid_t pid) {
  return ProcNumber(pid, "status", "nonvoluntary_ctxt_switches:");
}

// The process's state letter: 'S' while it sleeps in a wait, 'R' while it runs.
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

// Reads what the program has written and notes its end, without waiting.
void Pump(TerminalRun* run) {
  auto at_once = [] { return true; };
  WaitFor(run, at_once, 0);
}

// Reads what the program writes for ms milliseconds.
void PumpFor(TerminalRun* run, int ms) {
  auto never = [] { return false; };
  WaitFor(run, never, ms);
}

// Key bytes written to the terminal that the program has not read yet.
int InputWaiting(const TerminalRun& run) {
  int n = 0;
  if (ioctl(run.slave, FIONREAD, &n) < 0) return -1;
  return n;
}

// Pumps the program's output until it has read every key sent, sleeps in its wait, and has
// written nothing for quiet_ms: a quiet point. False if none comes before the deadline.
bool Settle(TerminalRun* run, int quiet_ms = 30, int deadline_ms = 30000) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
  Clock::time_point still_since = Clock::now();
  size_t last_bytes = static_cast<size_t>(-1);
  long long last_writes = -1;
  while (Clock::now() < deadline) {
    Pump(run);
    if (run->exited) return false;
    long long writes = WriteCalls(run->pid);
    bool still = InputWaiting(*run) == 0 && ProcessState(run->pid) == 'S' &&
                 run->output.size() == last_bytes && writes == last_writes;
    if (!still) {
      still_since = Clock::now();
      last_bytes = run->output.size();
      last_writes = writes;
    } else if (MsSince(still_since) >= quiet_ms) {
      return true;
    }
    PumpFor(run, 2);
  }
  return false;
}

// Pumps output until nothing new has come for quiet_ms (for a program whose /proc the benchmark
// does not watch).
void WaitForQuiet(TerminalRun* run, int quiet_ms, int deadline_ms = 10000) {
  size_t seen = run->output.size();
  Clock::time_point since = Clock::now();
  WaitFor(
      run,
      [&] {
        if (run->output.size() != seen) {
          seen = run->output.size();
          since = Clock::now();
        }
        return seen > 0 && MsSince(since) >= quiet_ms;
      },
      deadline_ms);
}

struct Update {
  int bytes;
  int writes;
  int reads;
  std::string sent;  // the bytes themselves
};

// Sends keys and waits for the quiet point after them; what the program sent meanwhile.
Update TypeAndSettle(TerminalRun* run, const std::string& keys, int quiet_ms = 30) {
  size_t bytes = run->output.size();
  long long writes = WriteCalls(run->pid);
  long long reads = ReadCalls(run->pid);
  SendKeys(run, keys);
  if (!Settle(run, quiet_ms)) std::fprintf(stderr, "bench: no quiet point after keys\n");
  return Update{static_cast<int>(run->output.size() - bytes),
                static_cast<int>(WriteCalls(run->pid) - writes),
                static_cast<int>(ReadCalls(run->pid) - reads), run->output.substr(bytes)};
}

int RowWith(const TerminalRun& run, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (RowText(run, row).find(text) != std::string::npos) return row;
  }
  return 0;
}

// What the program did in a window of time while nobody typed: its context switches and write
// calls, and the sizes of the pieces of output that came, each piece read as soon as it came.
struct Window {
  double seconds;
  long long sleeps;
  long long preemptions;
  long long writes;
  std::vector<int> pieces;
};

Window Watch(TerminalRun* run, int ms) {
  Pump(run);
  long long sleeps = Sleeps(run->pid);
  long long preemptions = Preemptions(run->pid);
  long long writes = WriteCalls(run->pid);
  size_t seen = run->output.size();
  Clock::time_point start = Clock::now();
  Window w{};
  WaitFor(
      run,
      [&] {
        if (run->output.size() != seen) {
          w.pieces.push_back(static_cast<int>(run->output.size() - seen));
          seen = run->output.size();
        }
        return false;
      },
      ms);
  w.seconds = MsSince(start) / 1000.0;
  w.sleeps = Sleeps(run->pid) - sleeps;
  w.preemptions = Preemptions(run->pid) - preemptions;
  w.writes = WriteCalls(run->pid) - writes;
  return w;
}

bool SavedPromptShown(const TerminalRun& run) {
  return RowText(run, 24).find(kSavedMessage) != std::string::npos &&
         RowText(run, 25).find(kPrompt) != std::string::npos;
}

// Ends a continue prompt with Enter and waits for the menu's quiet point. The quiet must last
// longer than the spinner's pause, during which the program also sleeps with nothing to say.
void LeavePrompt(TerminalRun* run) {
  SendKeys(run, kEnter);
  WaitFor(run, [&] { return RowWith(*run, kPrompt) == 0; });
  Settle(run, 150);
}

// The bytes made readable: escapes as \e, other control bytes as \xNN.
std::string Readable(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    char hex[8];
    if (c == 0x1b) {
      text += "\\e";
    } else if (c < 0x20 || c == 0x7f) {
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      text += hex;
    } else {
      text.push_back(static_cast<char>(c));
    }
  }
  return text;
}

// For comparison, the kernel's share: a bare loop that writes a spinner frame's 4 bytes to a
// pseudo-terminal (a reader draining its other side) and sleeps 50 ms, as the prompt does.
// Returns the loop's nonvoluntary context switches per write.
double BarePtyPreemptionsPerWrite() {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) < 0) return -1;
  pid_t reader = fork();
  if (reader == 0) {
    close(slave);
    char buffer[256];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
    _exit(0);
  }
  close(master);
  constexpr int kFrames = 40;
  long long before = Preemptions(getpid());
  for (int i = 0; i < kFrames && reader > 0; ++i) {
    if (write(slave, "\b\xe2\x94\x80", 4) != 4) break;  // backspace and a box line
    poll(nullptr, 0, 50);
  }
  double per_write = static_cast<double>(Preemptions(getpid()) - before) / kFrames;
  close(slave);
  if (reader > 0) {
    kill(reader, SIGKILL);
    waitpid(reader, nullptr, 0);
  }
  return reader > 0 ? per_write : -1;
}

// One write as strace showed it: its bytes.
std::vector<std::string> WritesInTrace(const std::string& log_path) {
  std::vector<std::string> writes;
  std::ifstream in(log_path);
  std::string line;
  while (std::getline(in, line)) {
    size_t call = line.find("write(");
    if (call == std::string::npos) continue;
    int fd = std::atoi(line.c_str() + call + 6);
    size_t quote = line.find('"', call);
    if (fd <= 2 || quote == std::string::npos) continue;  // standard output and error: not ours
    std::string bytes;
    // strace -xx writes every byte as \xNN.
    for (size_t i = quote + 1; i + 3 < line.size() && line[i] == '\\' && line[i + 1] == 'x';
         i += 4) {
      bytes.push_back(static_cast<char>(std::strtol(line.substr(i + 2, 2).c_str(), nullptr, 16)));
    }
    writes.push_back(bytes);
  }
  return writes;
}

// The start under strace: every write up to the first complete frame, split into the take-over
// (up to the write that erases the display) and the frame itself.
void MeasureStartupWrites(TerminalFigures* f) {
  if (ORVAPP_STRACE[0] == '\0' || access(ORVAPP_STRACE, X_OK) != 0) return;
  ScratchDir dir;
  std::string log = dir.path + "/writes.log";
  RunOptions options;
  options.program = ORVAPP_STRACE;
  options.arguments = {"-f",  "-qq", "-e",     "trace=write", "-e", "signal=none",
                       "-xx", "-s",  "100000", "-o",          log,  ORVAPP_BINARY};
  options.directory = dir.path;
  TerminalRun run;
  if (!StartProgram(&run, options)) return;
  WaitForQuiet(&run, 300);
  size_t shown = run.output.size();
  SendKeys(&run, kUp + kEnter);  // QUIT, so that strace writes its log out whole
  WaitForExit(&run);
  size_t total = 0;
  bool erased = false;
  f->takeover_bytes = f->takeover_writes = f->first_frame_bytes = f->first_frame_writes = 0;
  for (const std::string& w : WritesInTrace(log)) {
    if (total + w.size() > shown) break;
    total += w.size();
    f->startup_write_sizes.push_back(static_cast<int>(w.size()));
    if (!erased) {
      ++f->takeover_writes;
      f->takeover_bytes += static_cast<int>(w.size());
      erased = w.size() >= 4 && w.compare(w.size() - 4, 4, "\x1b[2J") == 0;  // ED 2: erase all
    } else {
      ++f->first_frame_writes;
      f->first_frame_bytes += static_cast<int>(w.size());
    }
  }
  if (!erased) {  // no take-over seen: all of it is the frame
    f->first_frame_writes = f->takeover_writes;
    f->first_frame_bytes = f->takeover_bytes;
    f->takeover_writes = f->takeover_bytes = 0;
  }
}

// The credits' continue prompt under strace: the poll calls and the writes from the first spinner
// frame (the frames are the small writes) to the last before the key that ends the prompt is
// read, and the frames' rate from their times.
void MeasureSpinnerWaits(TerminalFigures* f) {
  if (ORVAPP_STRACE[0] == '\0' || access(ORVAPP_STRACE, X_OK) != 0) return;
  constexpr int kSpinnerFrameBytes = 4;  // a spinner frame is at most this many bytes
  constexpr int kTracedSpinMs = 1500;
  ScratchDir dir;
  std::string log = dir.path + "/waits.log";
  RunOptions options;
  options.program = ORVAPP_STRACE;
  options.arguments = {"-qq",        "-ttt",        "-e", "trace=poll,ppoll,write,read",
                       "-e",         "signal=none", "-o", log,
                       ORVAPP_BINARY};
  options.directory = dir.path;
  TerminalRun run;
  if (!StartProgram(&run, options)) return;
  WaitForQuiet(&run, 300);
  SendKeys(&run, kDown + kDown + kEnter);  // CREDITS
  WaitFor(&run, [&] { return RowWith(run, kPrompt) != 0; });
  PumpFor(&run, kTracedSpinMs);
  SendKeys(&run, kEnter);
  WaitFor(&run, [&] { return RowWith(run, kPrompt) == 0; });
  WaitForQuiet(&run, 300);
  SendKeys(&run, kDown + kEnter);  // QUIT, so that strace writes its log out whole
  WaitForExit(&run);
  enum class Kind { kWait, kWrite, kFrame, kKeyRead };
  struct Call {
    double at;
    Kind kind;
  };
  std::vector<Call> calls;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    double at = std::strtod(line.c_str(), nullptr);
    size_t space = line.find(' ');
    size_t result = line.rfind(" = ");  // strace pads the result out to a column
    if (space == std::string::npos || result == std::string::npos) continue;
    std::string call = line.substr(space + 1);
    int bytes = std::atoi(line.c_str() + result + 3);
    if (call.rfind("poll(", 0) == 0 || call.rfind("ppoll(", 0) == 0) {
      calls.push_back(Call{at, Kind::kWait});
    } else if (call.rfind("write(", 0) == 0 && std::atoi(call.c_str() + 6) > 2) {
      bool frame = bytes > 0 && bytes <= kSpinnerFrameBytes;
      calls.push_back(Call{at, frame ? Kind::kFrame : Kind::kWrite});
    } else if (call.rfind("read(", 0) == 0 && bytes > 0) {
      calls.push_back(Call{at, Kind::kKeyRead});
    }
  }
  size_t first = 0;
  while (first < calls.size() && calls[first].kind != Kind::kFrame) ++first;
  size_t last = first;
  for (size_t i = first; i < calls.size() && calls[i].kind != Kind::kKeyRead; ++i) {
    if (calls[i].kind == Kind::kFrame) last = i;
  }
  if (last <= first) return;
  int waits = 0, writes = 0, frames = 0;
  for (size_t i = first; i < last; ++i) {
    waits += calls[i].kind == Kind::kWait;
    writes += calls[i].kind != Kind::kWait;
    frames += calls[i].kind == Kind::kFrame;
  }
  f->spinner_waits_per_frame = static_cast<double>(waits) / frames;
  f->spinner_traced_writes_per_frame = static_cast<double>(writes) / frames;
  f->spinner_traced_frames_per_s = frames / (calls[last].at - calls[first].at);
}

// Starts the program kStarts times and times each start until bytes_of_frame have come.
void MeasureStartTime(TerminalFigures* f) {
  std::vector<double> times;
  for (int i = 0; i < kStarts; ++i) {
    ScratchDir dir;
    RunOptions options;
    options.directory = dir.path;
    TerminalRun run;
    Clock::time_point start = Clock::now();
    if (!StartProgram(&run, options)) return;
    size_t want = static_cast<size_t>(f->bytes_to_first_frame);
    if (!WaitFor(&run, [&] { return run.output.size() >= want; })) return;
    times.push_back(MsSince(start));
  }
  std::sort(times.begin(), times.end());
  f->first_frame_ms = times[times.size() / 2];
  f->first_frame_ms_min = times.front();
}

void NoteFrame(TerminalFigures* f, const Update& u) {
  if (u.bytes <= 0) return;
  ++f->frames_counted;
  f->writes_per_frame_max = std::max(f->writes_per_frame_max, u.writes);
}

long StatusKb(const TerminalRun& run, const char* field) {
  return static_cast<long>(ProcNumber(run.pid, "status", field));
}

}  // namespace

TerminalFigures MeasureTerminal() {
  TerminalFigures f;
  ScratchDir dir;
  RunOptions options;
  options.directory = dir.path;
  TerminalRun run;
  if (dir.path.empty() || !StartProgram(&run, options) ||
      !WaitFor(&run, [&] { return !run.output.empty(); }) || !Settle(&run)) {
    std::fprintf(stderr, "bench: the program did not come up on the pseudo-terminal\n");
    return f;
  }
  if (WriteCalls(run.pid) < 0) {
    std::fprintf(stderr, "bench: /proc/%d/io cannot be read\n", static_cast<int>(run.pid));
    return f;
  }
  f.ran = true;
  f.bytes_to_first_frame = static_cast<int>(run.output.size());
  f.writes_to_first_frame = static_cast<int>(WriteCalls(run.pid));
  PrintFigure("bytes from start to the first complete frame", f.bytes_to_first_frame, "bytes");
  PrintFigure("write calls from start to the first complete frame", f.writes_to_first_frame,
              "writes");

  // The highlight, down round the menu and up round it again, each move to a quiet point.
  // The first move is told apart: it is the only one that also changes a cell outside the
  // captions.
  std::string first_move, later_move;
  for (const std::string& key : {kDown, kDown, kDown, kDown, kUp, kUp, kUp, kUp}) {
    Update u = TypeAndSettle(&run, key);
    NoteFrame(&f, u);
    if (f.move_first_bytes < 0) {
      f.move_first_bytes = u.bytes;
      first_move = u.sent;
      continue;
    }
    if (u.bytes > f.move_bytes_max) later_move = u.sent;
    f.move_bytes_max = std::max(f.move_bytes_max, u.bytes);
    f.move_bytes_min = f.move_bytes_min < 0 ? u.bytes : std::min(f.move_bytes_min, u.bytes);
  }
  PrintFigure("one highlight move, the first after start", f.move_first_bytes, "bytes");
  PrintFigure("one highlight move, the next 7 (most)", f.move_bytes_max, "bytes");
  PrintFigure("one highlight move, the next 7 (least)", f.move_bytes_min, "bytes");
  std::printf("  the first move sent: %s\n", Readable(first_move).c_str());
  std::printf("  the costliest later move sent: %s\n", Readable(later_move).c_str());

  Window menu = Watch(&run, kWindowMs);
  f.menu_wakeups_per_s = (menu.sleeps + menu.preemptions) / menu.seconds;
  PrintFigure("wakeups while the menu waits for a key", f.menu_wakeups_per_s, "per s", 1);
  PrintFigure("write calls while the menu waits for a key", menu.writes, "writes");

  // The burst: all Down but the last, an Up, so that the highlight ends two items on (CREDITS)
  // and the frame that shows it is one move's.
  std::string burst;
  for (int i = 0; i < kBurstKeys - 1; ++i) burst += kDown;
  burst += kUp;
  f.burst_keys = kBurstKeys;
  Update b = TypeAndSettle(&run, burst);
  f.burst_bytes = b.bytes;
  f.burst_writes = b.writes;
  PrintFigure("burst of 10000 typed-ahead menu keys", f.burst_bytes, "bytes");
  PrintFigure("burst of 10000 typed-ahead menu keys, write calls", f.burst_writes, "writes");
  PrintFigure("burst of 10000 typed-ahead menu keys, read calls", b.reads, "reads");
  std::printf("  the burst sent: %s\n", Readable(b.sent).c_str());

  // Round trips: four Down keys take the highlight round the menu and back where it was.
  std::string batch;
  for (int i = 0; i < kRoundTripBatch * 4; ++i) batch += kDown;
  for (int done = 0; done < kRoundTrips; done += kRoundTripBatch) {
    TypeAndSettle(&run, batch);
    if (done + kRoundTripBatch == 100) f.rss_after_100_kb = StatusKb(run, "VmRSS:");
  }
  f.rss_after_10000_kb = StatusKb(run, "VmRSS:");
  PrintFigure("resident memory after 100 menu round trips", f.rss_after_100_kb, "KiB");
  PrintFigure("resident memory after 10000 menu round trips", f.rss_after_10000_kb, "KiB");

  // The credits screen's continue prompt, turning its spinner (CREDITS is highlighted).
  SendKeys(&run, kEnter);
  WaitFor(&run, [&] { return RowWith(run, kPrompt) != 0; });
  PumpFor(&run, 200);
  Window prompt = Watch(&run, kWindowMs);
  if (!prompt.pieces.empty()) {
    f.spinner_bytes_max = *std::max_element(prompt.pieces.begin(), prompt.pieces.end());
    f.spinner_bytes_min = *std::min_element(prompt.pieces.begin(), prompt.pieces.end());
    f.spinner_writes_per_frame = static_cast<double>(prompt.writes) / prompt.pieces.size();
  }
  f.prompt_wakeups_per_s = (prompt.sleeps + prompt.preemptions) / prompt.seconds;
  f.prompt_sleeps_per_s = prompt.sleeps / prompt.seconds;
  f.prompt_preemptions_per_s = prompt.preemptions / prompt.seconds;
  f.prompt_frames_per_s = prompt.pieces.size() / prompt.seconds;
  PrintFigure("one spinner frame (most)", f.spinner_bytes_max, "bytes");
  PrintFigure("one spinner frame (least)", f.spinner_bytes_min, "bytes");
  PrintFigure("spinner frames", f.prompt_frames_per_s, "per s", 1);
  PrintFigure("write calls per spinner frame", f.spinner_writes_per_frame, "writes", 2);
  PrintFigure("wakeups while the prompt turns", f.prompt_wakeups_per_s, "per s", 1);
  PrintFigure("  of which sleeps ended (voluntary context switches)", f.prompt_sleeps_per_s,
              "per s", 1);
  PrintFigure("  of which preemptions (nonvoluntary context switches)", f.prompt_preemptions_per_s,
              "per s", 1);
  f.bare_pty_preemptions_per_write = BarePtyPreemptionsPerWrite();
  PrintFigure("  preemptions per write of a bare write-and-sleep loop on a pty, for comparison",
              f.bare_pty_preemptions_per_write, "per write", 2);

  // Back to the menu, up to PPE CODER, and a PPE coder application typed key by key.
  LeavePrompt(&run);
  NoteFrame(&f, TypeAndSettle(&run, kUp));
  NoteFrame(&f, TypeAndSettle(&run, kUp));
  std::vector<std::string> keys = PpeKeys();
  f.application_keys = static_cast<int>(keys.size());
  size_t application_start = run.output.size();
  long long application_writes = WriteCalls(run.pid);
  NoteFrame(&f, TypeAndSettle(&run, keys[0]));  // the form
  Window form = Watch(&run, kWindowMs);
  f.form_wakeups_per_s = (form.sleeps + form.preemptions) / form.seconds;
  PrintFigure("wakeups while a form waits for a key", f.form_wakeups_per_s, "per s", 1);
  int field = 0;
  for (size_t k = 1; k + 1 < keys.size(); ++k) {
    Update u = TypeAndSettle(&run, keys[k]);
    NoteFrame(&f, u);
    if (keys[k] == kEnter) {
      ++field;
    } else if (!IsPhoneField(field)) {
      f.echo_bytes_max = std::max(f.echo_bytes_max, u.bytes);
    }
  }
  SendKeys(&run, keys.back());  // the last Enter saves: then the prompt turns, never quiet
  WaitFor(&run, [&] { return SavedPromptShown(run); });
  f.application_bytes = static_cast<int>(run.output.size() - application_start);
  f.application_writes = static_cast<int>(WriteCalls(run.pid) - application_writes);
  PrintFigure("one typed character echoed, terminal (most)", f.echo_bytes_max, "bytes");
  PrintFigure("PPE coder application typed key by key, menu to saved message", f.application_bytes,
              "bytes");
  PrintFigure("PPE coder application typed key by key, write calls (file included)",
              f.application_writes, "writes");
  PrintFigure("keys in one PPE coder application", f.application_keys, "keys");

  // The same application typed ahead, all its keys in one write to the terminal.
  LeavePrompt(&run);
  std::string all;
  for (const std::string& k : keys) all += k;
  application_start = run.output.size();
  application_writes = WriteCalls(run.pid);
  SendKeys(&run, all);
  WaitFor(&run, [&] { return SavedPromptShown(run); });
  f.application_ahead_bytes = static_cast<int>(run.output.size() - application_start);
  f.application_ahead_writes = static_cast<int>(WriteCalls(run.pid) - application_writes);
  PrintFigure("PPE coder application typed ahead, menu to saved message", f.application_ahead_bytes,
              "bytes");
  PrintFigure("PPE coder application typed ahead, write calls (file included)",
              f.application_ahead_writes, "writes");
  LeavePrompt(&run);

  PrintFigure("write calls per frame (most, over key-by-key frames)", f.writes_per_frame_max,
              "writes");
  PrintFigure("key-by-key frames counted", f.frames_counted, "frames");

  f.peak_rss_kb = StatusKb(run, "VmHWM:");
  PrintFigure("peak resident memory", f.peak_rss_kb, "KiB");
  SendKeys(&run, kUp + kEnter);  // QUIT
  WaitForExit(&run);
  f.exit_status = ExitStatus(run);
  PrintFigure("exit status after QUIT", f.exit_status, "");

  MeasureStartTime(&f);
  PrintFigure("time from start to the first complete frame (median of 10)", f.first_frame_ms, "ms",
              2);
  PrintFigure("time from start to the first complete frame (least of 10)", f.first_frame_ms_min,
              "ms", 2);

  MeasureSpinnerWaits(&f);
  PrintFigure("waits (poll calls) per spinner frame (strace)", f.spinner_waits_per_frame, "waits",
              2);
  PrintFigure("write calls per spinner frame (strace)", f.spinner_traced_writes_per_frame, "writes",
              2);
  PrintFigure("spinner frames, from their writes' times (strace)", f.spinner_traced_frames_per_s,
              "per s", 2);

  MeasureStartupWrites(&f);
  if (f.first_frame_writes >= 0) {
    std::string sizes;
    for (int size : f.startup_write_sizes) {
      sizes += (sizes.empty() ? "" : " + ") + std::to_string(size);
    }
    std::printf("  the writes up to the first complete frame: %s bytes\n", sizes.c_str());
    PrintFigure("take-over before the first frame (strace)", f.takeover_bytes, "bytes");
    PrintFigure("take-over before the first frame, write calls (strace)", f.takeover_writes,
                "writes");
    PrintFigure("first menu frame (strace)", f.first_frame_bytes, "bytes");
    PrintFigure("first menu frame, write calls (strace)", f.first_frame_writes, "writes");
  }
  return f;
}
