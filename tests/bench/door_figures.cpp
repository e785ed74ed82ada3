// The door's figures: the bytes of the first menu frame on a caller's line in code page 437,
// beside the terminal's and a telnet caller's first connection, and of a whole PPE coder
// application typed over it key by key, each key's frame seen before the next.
#include "tests/bench/door_figures.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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

// The processor time the process has used, user and system, in clock ticks; -1 when unknown.
long long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return -1;
  // After the name: state, ppid, pgrp, session, tty, tpgid, flags, minflt, cminflt, majflt,
  // cmajflt, then utime and stime (fields 14 and 15 of the whole line).
  std::istringstream fields(stat.substr(paren + 2));
  std::string skipped;
  for (int i = 0; i < 11; ++i) fields >> skipped;
  long long user = -1, system = -1;
  fields >> user >> system;
  return user < 0 || system < 0 ? -1 : user + system;
}

// The share of one core the caller's process takes while its prompt turns, over kSpinnerMs.
double SpinnerCpuPercent(TerminalRun* run) {
  constexpr int kSpinnerMs = 2000;
  long long before = CpuTicks(run->pid);
  Clock::time_point start = Clock::now();
  e2e::WaitFor(
      run, [] { return false; }, kSpinnerMs);  // the line read all the while
  long long after = CpuTicks(run->pid);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  long ticks_per_second = sysconf(_SC_CLK_TCK);
  if (before < 0 || after < 0 || ticks_per_second <= 0 || seconds <= 0) return -1;
  return 100.0 * static_cast<double>(after - before) / static_cast<double>(ticks_per_second) /
         seconds;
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
  f.ran = true;
  return f;
}
