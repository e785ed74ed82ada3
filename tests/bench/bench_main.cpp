// The benchmark's entry: the figures on the scripted console, then on the pseudo-terminal, each
// printed as it is measured, and at the end every target beside the figure it is held against.
// The exit status is 1 when a target is missed or the figures could not be measured at all.
#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/bench/door_figures.h"
#include "tests/bench/figures.h"
#include "tests/bench/memory_figures.h"

void PrintFigure(const std::string& name, double value, const std::string& unit, int decimals) {
  if (value < 0) {
    std::printf("%s: not measured\n", name.c_str());
  } else {
    std::printf("%s: %.*f%s%s\n", name.c_str(), decimals, value, unit.empty() ? "" : " ",
                unit.c_str());
  }
  std::fflush(stdout);
}

namespace {

int TargetsMissed = 0;

// One target: what it asks, what was measured, and whether the figure meets it ("n/a" when the
// figure could not be measured here, which misses nothing).
void PrintTarget(const std::string& target, const std::string& measured, bool met,
                 bool known = true) {
  const char* verdict = !known ? "n/a" : met ? "pass" : "FAIL";
  if (known && !met) ++TargetsMissed;
  std::printf("%-4s  %s: %s\n", verdict, target.c_str(), measured.c_str());
}

constexpr double kFullFrameRatio = 1.10;     // a full-screen frame, held against its bound
constexpr double kBceFullFrameRatio = 1.05;  // the same with bce, against the bound with erases
constexpr int kMoveBytes = 52;
constexpr int kSpinnerBytes = 4;
constexpr double kSpinnerFramesPerS = 20;  // a frame every 50 ms, on a fixed beat
constexpr double kSpinnerRateSlack = 0.05;
constexpr double kPerFrameSlack = 0.05;  // waits and writes per frame, counted over many frames

// Whether a figure is within slack of what it should be.
bool Near(double figure, double want, double slack) {
  return figure > want - slack && figure < want + slack;
}
constexpr int kEchoBytes = 2;
// A telnet caller's first connection, against the door's first frame: one screen, not two.
constexpr double kTelnetFirstRatio = 1.05;
// A caller's process at the spinner, against a bare loop that polls and writes on the same beat.
constexpr double kSpinnerCpuRatio = 1.2;

std::string Number(double value, const char* unit, int decimals = 0) {
  if (value < 0) return "not measured";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, value, unit);
  return text;
}

}  // namespace

int main() {
  std::printf("== the program's own work, on the scripted console ==\n");
  ScriptedFigures s = MeasureScripted();
  std::printf("\n== the renderer's frames, one by one, on the scripted console ==\n");
  RenderFigures r = MeasureRender();
  std::printf("\n== the real orvapp on an 80x25 pseudo-terminal ==\n");
  TerminalFigures t = MeasureTerminal();
  std::printf("\n== the real orvapp as a door, on a socket pair ==\n");
  DoorFigures d = MeasureDoor();
  std::printf("\n== memory over a long session, as a door ==\n");
  MemoryFigures m = MeasureMemory();
  PrintFigure("door: first menu frame beside the terminal's", t.bytes_to_first_frame, "bytes");
  PrintFigure("door: first menu frame beside the telnet caller's first connection",
              d.first_frame_bytes, "bytes");
  if (!s.ran || !r.ran || !t.ran || !d.ran || !m.ran) {
    std::fprintf(stderr, "bench: the figures could not be measured\n");
    return 1;
  }

  std::printf("\n== targets ==\n");
  for (const RenderFigures::FullFrame& frame : r.full_frames) {
    double ratio = static_cast<double>(frame.bytes) / frame.bound;
    char measured[96];
    std::snprintf(measured, sizeof measured, "%d bytes, %.3f times its bound of %d", frame.bytes,
                  ratio, frame.bound);
    PrintTarget(std::string("the ") + frame.name + " at most 1.10 times its bound", measured,
                ratio <= kFullFrameRatio);
  }
  for (const RenderFigures::FullFrame& frame : r.bce_full_frames) {
    double ratio = static_cast<double>(frame.bytes) / frame.bound;
    char measured[96];
    std::snprintf(measured, sizeof measured, "%d bytes, %.3f times its bound of %d", frame.bytes,
                  ratio, frame.bound);
    PrintTarget(std::string("the ") + frame.name + " with bce at most 1.05 times its bound",
                measured, ratio <= kBceFullFrameRatio);
  }
  int move = std::max({t.move_first_bytes, t.move_bytes_max, r.move_bytes_max});
  PrintTarget("one highlight move at most 52 bytes",
              Number(t.move_first_bytes, "bytes") + " for the first move after start, " +
                  Number(t.move_bytes_min, "to") + " " + Number(t.move_bytes_max, "bytes") +
                  " for the moves after it, " + Number(r.move_bytes_max, "bytes") +
                  " (render capture, most)",
              t.move_bytes_max >= 0 && move <= kMoveBytes);
  int spinner = std::max({t.spinner_bytes_max, r.spinner_bytes_max, r.bce_spinner_bytes_max});
  PrintTarget("one spinner frame at most 4 bytes",
              Number(t.spinner_bytes_max, "bytes") + " (terminal, most), " +
                  Number(r.spinner_bytes_max, "bytes") + " (render capture, most), " +
                  Number(r.bce_spinner_bytes_max, "bytes") + " (render capture with bce, most)",
              t.spinner_bytes_max >= 0 && spinner <= kSpinnerBytes);
  int echo = std::max({s.echo_bytes, t.echo_bytes_max, r.echo_bytes_max});
  PrintTarget("one typed character echoed in at most 2 bytes",
              Number(s.echo_bytes, "bytes") + " (render capture), " +
                  Number(t.echo_bytes_max, "bytes") + " (terminal, most)",
              s.echo_bytes >= 0 && echo <= kEchoBytes);
  PrintTarget("the first menu frame in one write",
              Number(t.first_frame_writes, "write") + ", after a take-over of " +
                  Number(t.takeover_bytes, "bytes") + " in " + Number(t.takeover_writes, "write") +
                  " of its own",
              t.first_frame_writes == 1, t.first_frame_writes >= 0);
  double telnet_ratio = d.first_frame_bytes > 0 && d.telnet_first_bytes > 0
                            ? static_cast<double>(d.telnet_first_bytes) / d.first_frame_bytes
                            : -1;
  PrintTarget("a telnet caller's first connection at most 1.05 times the door's first frame",
              Number(d.telnet_first_bytes, "bytes") + " beside " +
                  Number(d.first_frame_bytes, "bytes") + " (" + Number(telnet_ratio, "times", 3) +
                  "), the NAWS report of 80x25 included",
              telnet_ratio > 0 && telnet_ratio <= kTelnetFirstRatio);
  char cpu[160];
  std::snprintf(cpu, sizeof cpu,
                "%.3f times (%.3f to %.3f over the windows): %.3f ms a second beside %.3f",
                d.spinner_cpu_ratio, d.spinner_cpu_ratio_min, d.spinner_cpu_ratio_max,
                d.spinner_cpu_ms_per_s, d.bare_cpu_ms_per_s);
  PrintTarget(
      "a caller's process at the spinner at most 1.2 times the CPU of a bare poll-and-write "
      "loop",
      d.spinner_cpu_ratio > 0 ? cpu : "not measured",
      d.spinner_cpu_ratio > 0 && d.spinner_cpu_ratio <= kSpinnerCpuRatio, d.spinner_cpu_ratio > 0);
  double late_ratio = d.telnet_first_bytes > 0 && d.telnet_late_bytes > 0
                          ? static_cast<double>(d.telnet_late_bytes) / d.telnet_first_bytes
                          : -1;
  PrintTarget("an 80x24 client that reports late gets one screen: at most 1.05 times one at once",
              Number(d.telnet_late_bytes, "bytes") + " beside one screen of " +
                  Number(d.telnet_first_bytes, "bytes") + " (" + Number(late_ratio, "times", 3) +
                  ")",
              late_ratio > 0 && late_ratio <= kTelnetFirstRatio);
  PrintTarget("one write per frame",
              Number(t.writes_per_frame_max, "at most") + " over " +
                  Number(t.frames_counted, "key-by-key frames") + ", " +
                  Number(t.spinner_writes_per_frame, "per spinner frame", 2),
              t.writes_per_frame_max == 1 && t.spinner_writes_per_frame > 0.9 &&
                  t.spinner_writes_per_frame < 1.1);
  PrintTarget("no wakeup while the menu waits for a key", Number(t.menu_wakeups_per_s, "per s", 1),
              t.menu_wakeups_per_s == 0);
  PrintTarget("no wakeup while a form waits for a key", Number(t.form_wakeups_per_s, "per s", 1),
              t.form_wakeups_per_s == 0);
  // A wakeup is a sleep that ends. The preemptions that follow a write to a pseudo-terminal are
  // the kernel's (the bare write loop has them too), so they are shown beside it, not counted.
  double frames = t.prompt_frames_per_s;
  double sleeps = frames > 0 ? t.prompt_sleeps_per_s / frames : -1;
  double preempted = frames > 0 ? t.prompt_preemptions_per_s / frames : -1;
  PrintTarget("one wakeup per frame at the prompt",
              Number(sleeps, "sleeps ended per frame", 2) + " (" +
                  Number(t.prompt_sleeps_per_s, "per s", 1) + " at " +
                  Number(frames, "frames per s", 1) + "); besides, " +
                  Number(preempted, "preemptions per frame", 2) + " (a bare pty write loop: " +
                  Number(t.bare_pty_preemptions_per_write, "per write", 2) + ")",
              sleeps >= 0.9 && sleeps <= 1.1);
  PrintTarget("one wait and one write per spinner frame, 20 frames per s",
              Number(t.spinner_waits_per_frame, "waits", 2) + " and " +
                  Number(t.spinner_traced_writes_per_frame, "writes", 2) + " per frame at " +
                  Number(t.spinner_traced_frames_per_s, "frames per s", 2) + " (strace)",
              Near(t.spinner_waits_per_frame, 1, kPerFrameSlack) &&
                  Near(t.spinner_traced_writes_per_frame, 1, kPerFrameSlack) &&
                  Near(t.spinner_traced_frames_per_s, kSpinnerFramesPerS, kSpinnerRateSlack),
              t.spinner_waits_per_frame >= 0);
  PrintTarget("no growth of resident memory from 100 to 10000 round trips",
              Number(t.rss_after_100_kb, "KiB") + " -> " + Number(t.rss_after_10000_kb, "KiB"),
              t.rss_after_100_kb > 0 && t.rss_after_10000_kb <= t.rss_after_100_kb);
  PrintTarget("peak resident memory under 3 MiB", Number(t.peak_rss_kb, "KiB"),
              t.peak_rss_kb > 0 && t.peak_rss_kb < 3 * 1024);
  // About one frame: a few at most, not one a key. The pseudo-terminal takes a burst in pieces
  // of a few KiB, and the program may catch up with the writer between two of them.
  PrintTarget("a burst of 10000 typed-ahead keys costs about one frame",
              Number(t.burst_bytes, "bytes") + " in " + Number(t.burst_writes, "writes") +
                  " (one move: " + Number(t.move_bytes_max, "bytes") + ")",
              t.burst_writes >= 0 && t.burst_writes <= 3 &&
                  t.burst_bytes <= 3 * std::max(t.move_bytes_max, 1));
  // Flat: after 1000 saves no more than after 100, give or take a page or two of the allocator's.
  constexpr long kFlatSlackKiB = 16;
  bool flat =
      m.anon_kib.size() == 3 && m.anon_kib[1] > 0 && m.anon_kib[2] <= m.anon_kib[1] + kFlatSlackKiB;
  PrintTarget("a door's anonymous memory flat from 100 to 1000 saves in one session",
              m.anon_kib.size() == 3
                  ? Number(m.anon_kib[0], "KiB") + " after 1, " + Number(m.anon_kib[1], "KiB") +
                        " after 100, " + Number(m.anon_kib[2], "KiB") + " after 1000"
                  : std::string("not measured"),
              flat);
  if (TargetsMissed > 0) {
    std::fprintf(stderr, "bench: %d target%s missed\n", TargetsMissed,
                 TargetsMissed == 1 ? "" : "s");
    return 1;
  }
  return 0;
}
