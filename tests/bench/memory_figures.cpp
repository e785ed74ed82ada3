// Memory over a long session: whole applications typed ahead on a caller's line, as fast as it
// takes them, and the process's memory read from /proc once 1, 100 and 1000 of them are saved.
// Flat is right: nothing the program keeps grows with the applications it has saved.
#include "tests/bench/memory_figures.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/bench/figures.h"
#include "tests/e2e/line_peer.h"
#include "tests/e2e/terminal_harness.h"

namespace {

using Clock = std::chrono::steady_clock;

// In ascending order, since the loop in MeasureMemory takes them one by one; the last is also the
// number of applications typed.
constexpr int kReadings[] = {1, 100, 1000};
// Covers all the readings together, not each one.
constexpr auto kGiveUpAfter = std::chrono::seconds(240);

// A field of /proc/PID/status in KiB ("RssAnon:", "VmRSS:"), or -1.
long StatusKiB(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // Matches only at the start of a line. stol skips the blanks after the colon and stops at the
    // unit, so "VmRSS:    5120 kB" gives 5120.
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  }
  return -1;
}

int SavedFiles(const std::string& dir) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("ORV-", 0) == 0) ++count;
  }
  return count;
}

// One PPE coder application as a raw line types it, with the key that ends the prompt after.
std::string Application(int n) {
  std::string keys = "\r";
  const std::string answers[] = {"Caller " + std::to_string(n),
                                 "Sam Sample",
                                 "19",
                                 "Springfield",
                                 "OH",
                                 "5551234567",
                                 "5557653200",
                                 "none",
                                 "Wrote door games",
                                 "",
                                 "",
                                 "none yet"};
  // An empty answer is sent as a bare return, so the 12 answers make 13 returns with the one in
  // front.
  for (const std::string& answer : answers) keys += answer + "\r";
  return keys + "x";
}

}  // namespace

MemoryFigures MeasureMemory() {
  MemoryFigures figures;
  char pattern[] = "/tmp/orvapp-bench-memory-XXXXXX";
  // mkdtemp writes the name it made over the X's, so the pattern has to be a writable array.
  if (mkdtemp(pattern) == nullptr) return figures;
  std::string dir = pattern;
  {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) < 0) return figures;
    e2e::RunOptions options;
    options.directory = dir;
    options.arguments = {"--stdio", "--max-applications", "0"};
    e2e::TerminalRun run;
    e2e::LinePeer peer;
    if (!e2e::StartOnLine(&run, options, ends)) return figures;
    e2e::AttachPeer(&run, &peer);
    if (!e2e::WaitForText(&run, 15, 15, "- PPE CODER -")) return figures;
    // From here one thread both types and reads: a full line gives a short or failed write, and an
    // empty one ends the read loop, instead of blocking.
    fcntl(run.master, F_SETFL, fcntl(run.master, F_GETFL) | O_NONBLOCK);
    std::string pending;
    int sent = 0;
    size_t next = 0;
    char sink[65536];
    auto start = Clock::now();
    auto looked_at = start;
    while (next < std::size(kReadings) && Clock::now() - start < kGiveUpAfter) {
      // The next application is made only once the one before is wholly written; sent counts those
      // typed, which runs ahead of those saved.
      if (pending.empty() && sent < kReadings[std::size(kReadings) - 1])
        pending = Application(++sent);
      ssize_t n = pending.empty() ? 0 : write(run.master, pending.data(), pending.size());
      if (n > 0) pending.erase(0, static_cast<size_t>(n));
      // The screen output is thrown away, but it must be read: left alone it would fill the line
      // and could stall the program.
      while (read(run.master, sink, sizeof sink) > 0) {
      }
      if (n <= 0) {
        pollfd p{run.master, POLLIN | POLLOUT, 0};
        poll(&p, 1, 10);
      }
      // Listing the directory costs more as files gather, so it is done at most every 20 ms.
      if (Clock::now() - looked_at < std::chrono::milliseconds(20)) continue;
      looked_at = Clock::now();
      // Typing goes on between looks, so the count may have passed the mark: 103 files still give
      // the reading labelled 100.
      if (SavedFiles(dir) < kReadings[next]) continue;
      figures.saves.push_back(kReadings[next]);
      figures.anon_kib.push_back(StatusKiB(run.pid, "RssAnon:"));
      figures.resident_kib.push_back(StatusKiB(run.pid, "VmRSS:"));
      PrintFigure("door: anonymous memory after " + std::to_string(kReadings[next]) + " saves",
                  static_cast<double>(figures.anon_kib.back()), "KiB");
      PrintFigure("door: resident memory after " + std::to_string(kReadings[next]) + " saves",
                  static_cast<double>(figures.resident_kib.back()), "KiB");
      ++next;
    }
    // False when time ran out first; the readings taken by then are still returned.
    figures.ran = next == std::size(kReadings);
  }
  std::filesystem::remove_all(dir);
  return figures;
}
