// The door's figures: the bytes of the first menu frame on a caller's line in code page 437,
// beside the terminal's and a telnet caller's first connection, and of a whole PPE coder
// application typed over it key by key, each key's frame seen before the next.
#include "tests/bench/door_figures.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/bench/figures.h"
#include "tests/e2e/line_peer.h"
#include "tests/e2e/terminal_harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::TerminalRun;

constexpr int kQuietMs = 30;
// How long after DO NAWS a late client answers (netkit's telnet on the loopback).
constexpr int kLateAnswerMs = 25;
constexpr int kDeadlineMs = 10000;
constexpr char kSavedMessage[] = "Your Application has been saved as";

long long WriteCalls(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string field;
  long long value = -1;
  while (io >> field) {
    if (field == "syscw:") io >> value;
  }
  return value;
}

// Pumps the line until nothing new has come for kQuietMs after something did.
void WaitForQuiet(TerminalRun* run, size_t from) {
  size_t seen = run->output.size();
  Clock::time_point since = Clock::now();
  e2e::WaitFor(
      run,
      [&] {
        if (run->output.size() != seen) {
          seen = run->output.size();
          since = Clock::now();
        }
        return seen > from && Clock::now() - since >= std::chrono::milliseconds(kQuietMs);
      },
      kDeadlineMs);
}

// The processor time the process has taken so far, user and system, in nanoseconds: the
// scheduler's own count, finer than the ticks of /proc/PID/stat; -1 when unknown.
long long CpuNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  in >> ns;
  return in ? ns : -1;
}

// The share of one core the caller's process takes while its prompt turns, over kSpinnerMs.
double SpinnerCpuPercent(TerminalRun* run) {
  constexpr int kSpinnerMs = 2000;
  long long before = CpuNs(run->pid);
  Clock::time_point start = Clock::now();
  e2e::WaitFor(
      run, [] { return false; }, kSpinnerMs);  // the line read all the while
  long long after = CpuNs(run->pid);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (before < 0 || after < 0 || seconds <= 0) return -1;
  return 100.0 * static_cast<double>(after - before) / 1e9 / seconds;
}

// The peer that a caller's process at the spinner is held against: the bare loop a spinner
// needs, in a few lines of C. On a fixed beat of 50 ms, the first half a beat from now, it waits
// on its line for a key, as long as the beat has left, and writes one frame of the spinner, the
// two bytes the door writes. Ends when the line is gone.
[[noreturn]] void RunBareSpinner(int line) {
  constexpr int kBeatMs = 50;
  struct pollfd key = {line, POLLIN, 0};
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  long long beat = t.tv_sec * 1000LL + t.tv_nsec / 1000000 - kBeatMs / 2;
  for (;;) {
    beat += kBeatMs;
    clock_gettime(CLOCK_MONOTONIC, &t);
    long long now = t.tv_sec * 1000LL + t.tv_nsec / 1000000;
    poll(&key, 1, beat > now ? (int)(beat - now) : 0);
    if (write(line, "\b/", 2) != 2) _exit(0);
  }
}

// Starts the bare loop in a child on `cpu` on one end of a socket pair; the other end, read
// between the windows, in *line. Returns the child, or -1.
pid_t StartBareSpinner(const cpu_set_t& cpu, int* line) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) < 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    sched_setaffinity(0, sizeof cpu, &cpu);
    RunBareSpinner(ends[1]);
  }
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    return -1;
  }
  *line = ends[0];
  fcntl(*line, F_SETFL, O_NONBLOCK);
  return pid;
}

// The processor time a caller's process takes a second at the spinner, beside the bare loop's
// over the same seconds, in milliseconds a second, and their ratio, over a few windows side by
// side, with the least and the most of one window. Both run on the same processor, so that
// neither has a faster or a quieter one, and half a beat apart, so that neither wakes to the
// caches the other has just warmed.
void MeasureSpinnerBeside(TerminalRun* run, DoorFigures* f) {
  constexpr int kWindows = 9;
  constexpr int kWindowMs = 2000;
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  int last = -1;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &allowed)) last = c;
  }
  cpu_set_t cpu;
  CPU_ZERO(&cpu);
  CPU_SET(last, &cpu);
  if (last < 0 || sched_setaffinity(run->pid, sizeof cpu, &cpu) != 0) return;
  size_t seen = run->output.size();
  e2e::WaitFor(run, [&] { return run->output.size() > seen; });  // a frame just sent
  int line = -1;
  pid_t bare = StartBareSpinner(cpu, &line);
  if (bare < 0) return;
  poll(nullptr, 0, kWindowMs / 4);  // the loop under way
  std::vector<double> ratios;       // of each window
  long long program_ns = 0, bare_ns = 0;
  double seconds = 0;
  for (int w = 0; w < kWindows; ++w) {
    long long program_before = CpuNs(run->pid), bare_before = CpuNs(bare);
    Clock::time_point start = Clock::now();
    // Neither line is read during the window: a write that wakes a reader costs the writer that
    // reader's wakeup, and both lines hold a window's 40 bytes a second easily.
    poll(nullptr, 0, kWindowMs);
    long long program_after = CpuNs(run->pid), bare_after = CpuNs(bare);
    e2e::WaitFor(
        run, [] { return false; }, 0);  // the frames of the window taken
    char drained[4096];
    while (read(line, drained, sizeof drained) > 0) {
    }
    if (program_before < 0 || bare_before < 0 || program_after < 0 || bare_after <= bare_before) {
      break;
    }
    program_ns += program_after - program_before;
    bare_ns += bare_after - bare_before;
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    ratios.push_back(static_cast<double>(program_after - program_before) /
                     static_cast<double>(bare_after - bare_before));
  }
  close(line);
  kill(bare, SIGKILL);
  waitpid(bare, nullptr, 0);
  if (static_cast<int>(ratios.size()) < kWindows || seconds <= 0) return;
  std::sort(ratios.begin(), ratios.end());
  f->spinner_cpu_ms_per_s = static_cast<double>(program_ns) / 1e6 / seconds;
  f->bare_cpu_ms_per_s = static_cast<double>(bare_ns) / 1e6 / seconds;
  f->spinner_cpu_ratio = static_cast<double>(program_ns) / static_cast<double>(bare_ns);
  f->spinner_cpu_ratio_min = ratios.front();
  f->spinner_cpu_ratio_max = ratios.back();
}

// A telnet caller's first connection: the peer answers the negotiation and reports its window
// (columns x rows) answer_ms after it reads DO NAWS (0: at once); the bytes up to the first quiet
// point after the answer, commands and all.
int MeasureTelnetConnection(const std::string& directory, int columns = 80, int rows = 25,
                            int answer_ms = 0) {
  e2e::RunOptions options;
  options.arguments = {"--telnet", "--idle-minutes", "0"};
  options.directory = directory;
  options.columns = columns;
  options.rows = rows;
  TerminalRun run;
  e2e::LinePeer peer;
  peer.telnet = true;
  peer.columns = columns;
  peer.rows = rows;
  peer.naws_answer_ms = answer_ms;
  if (!e2e::StartOnSocket(&run, options)) return -1;
  e2e::AttachPeer(&run, &peer);
  e2e::WaitFor(
      &run, [&] { return !peer.commands.empty() && peer.held.empty(); }, kDeadlineMs);
  WaitForQuiet(&run, peer.commands.size());  // the screen after the negotiation
  return static_cast<int>(run.output.size());
}

}  // namespace

DoorFigures MeasureDoor() {
  DoorFigures f;
  ScratchDir dir;
  if (dir.path.empty()) return f;
  e2e::RunOptions options;
  options.arguments = {"--stdio", "--idle-minutes", "0"};
  options.directory = dir.path;
  TerminalRun run;
  if (!e2e::StartOnSocket(&run, options)) return f;
  run.answer_queries = true;  // the caller's terminal says its size when asked
  WaitForQuiet(&run, 0);
  f.first_frame_bytes = static_cast<int>(run.output.size());
  f.first_frame_writes = static_cast<int>(WriteCalls(run.pid));
  PrintFigure("door: first menu frame (code page 437)", f.first_frame_bytes, "bytes");
  PrintFigure("door: write calls for it", f.first_frame_writes, "");
  f.telnet_first_bytes = MeasureTelnetConnection(dir.path);
  PrintFigure("telnet: first connection with the caller's NAWS report (80x25)",
              f.telnet_first_bytes, "bytes");
  f.telnet_late_bytes = MeasureTelnetConnection(dir.path, 80, 24, kLateAnswerMs);
  PrintFigure("telnet: first connection of an 80x24 client that reports 25 ms late",
              f.telnet_late_bytes, "bytes");

  std::vector<std::string> keys = PpeKeys();
  size_t start = run.output.size();
  long long writes = WriteCalls(run.pid);
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    size_t before = run.output.size();
    e2e::SendKeys(&run, keys[i]);
    WaitForQuiet(&run, before);
  }
  e2e::SendKeys(&run, keys.back());
  e2e::WaitFor(&run,
               [&] { return e2e::RowText(run, 24).find(kSavedMessage) != std::string::npos; });
  // The message's own frame: up to the prompt's first frame, before it turns.
  size_t at_message = run.output.size();
  f.application_keys = static_cast<int>(keys.size());
  f.application_bytes = static_cast<int>(at_message - start);
  f.application_writes = static_cast<int>(WriteCalls(run.pid) - writes);
  PrintFigure("door: a PPE coder application over the line, menu to saved message",
              f.application_bytes, "bytes");
  PrintFigure("door: keys typed for it, one at a time", f.application_keys, "");
  PrintFigure("door: write calls for it", f.application_writes, "");
  f.spinner_cpu_percent = SpinnerCpuPercent(&run);
  PrintFigure("door: CPU a caller costs while the prompt turns", f.spinner_cpu_percent,
              "% of a core", 2);
  MeasureSpinnerBeside(&run, &f);
  PrintFigure("door: CPU a caller's process takes at the spinner", f.spinner_cpu_ms_per_s,
              "ms a second", 3);
  PrintFigure("door: CPU a bare 50 ms poll-and-write loop takes beside it", f.bare_cpu_ms_per_s,
              "ms a second", 3);
  PrintFigure("door: the caller's beside the bare loop's (over 9 windows of 2 s)",
              f.spinner_cpu_ratio, "times", 3);
  f.ran = true;
  return f;
}
