// The figures about the program's own work: the whole program in this process on the scripted
// console, its frames rendered as for a 16-colour UTF-8 terminal, timed by the wall clock.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "console/scripted/scripted.h"
#include "menu/menu.h"
#include "tests/bench/figures.h"
#include "tests/test_helpers.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long long kMenuKeys = 1000000;  // Down keys typed ahead in one go
constexpr int kApplications = 200;        // PPE coder applications typed ahead in one go
constexpr int kKeyGapMs = 100;            // between keys typed one by one: a frame each

// Runs `run` three times; the median of the times it took, in seconds.
double MedianSeconds(const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < 3; ++i) {
    Clock::time_point start = Clock::now();
    run();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[1];
}

// A PPE coder application from the menu's Enter to the key that ends its continue prompt; the
// number of keys it holds goes to *keys.
std::string PpeApplication(int* keys) {
  std::string script = kEnterKey;
  *keys = 1;
  for (const char* answer : PpeAnswers) {
    script += answer;
    script += kEnterKey;
    *keys += static_cast<int>(std::string(answer).size()) + 1;
  }
  script += kEnterKey;  // the continue prompt
  *keys += 1;
  return script;
}

// The bytes of the frame after the last of the keys, typed one by one with a frame after each:
// the whole rendered output with them, less the output without the last one.
int LastKeyFrameBytes(const std::vector<std::string>& keys) {
  size_t sizes[2] = {0, 0};
  for (int with_last = 0; with_last < 2; ++with_last) {
    StartScriptedConsole();
    SetScriptedRendering(true);
    size_t count = keys.size() - 1 + with_last;
    for (size_t k = 0; k < count; ++k) ScriptKeys(keys[k], kKeyGapMs);
    RunUntilScriptEnds(RunProgram);
    sizes[with_last] = ScriptedOutput().size();
  }
  return static_cast<int>(sizes[1] - sizes[0]);
}

std::vector<std::string> KeysOf(const std::string& text) {
  std::vector<std::string> keys;
  for (char c : text) keys.emplace_back(1, c);
  return keys;
}

}  // namespace

ScriptedFigures MeasureScripted() {
  ScriptedFigures f;
  TempCurrentDir dir;  // the applications are saved here

  // Menu moves typed ahead: the key parser, the menu and the renderer's frames.
  std::string moves;
  moves.reserve(kMenuKeys * kDownKey.size());
  for (long long i = 0; i < kMenuKeys; ++i) moves += kDownKey;
  double seconds = MedianSeconds([&] {
    StartScriptedConsole();
    SetScriptedRendering(true);
    ScriptKeys(moves);
    RunUntilScriptEnds(RunProgram);
  });
  f.menu_keys = kMenuKeys;
  f.menu_keys_per_s = kMenuKeys / seconds;
  f.menu_frames = ScriptedFrames();
  PrintFigure("menu keys typed ahead, scripted console (median of 3)", f.menu_keys_per_s,
              "keys per s");
  PrintFigure("frames for 1000000 typed-ahead menu keys, scripted console", f.menu_frames,
              "frames");

  // Whole applications typed ahead: forms, phone entry, saves (each synced to disk), prompts.
  int keys_each = 0;
  std::string one = PpeApplication(&keys_each);
  std::string script;
  for (int i = 0; i < kApplications; ++i) script += one;
  seconds = MedianSeconds([&] {
    StartScriptedConsole();
    SetScriptedRendering(true);
    ScriptKeys(script);
    RunUntilScriptEnds(RunProgram);
  });
  f.applications = kApplications;
  f.application_keys_per_s = kApplications * keys_each / seconds;
  f.applications_per_s = kApplications / seconds;
  f.application_frames = ScriptedFrames();
  PrintFigure("application keys typed ahead, saves included, scripted console (median of 3)",
              f.application_keys_per_s, "keys per s");
  PrintFigure("applications typed ahead, scripted console (median of 3)", f.applications_per_s,
              "per s", 1);
  PrintFigure("frames for 200 typed-ahead applications, scripted console", f.application_frames,
              "frames");

  // One frame's bytes, as the renderer sends them.
  f.move_bytes = LastKeyFrameBytes({kDownKey});
  std::vector<std::string> line = {kEnterKey};
  for (const std::string& k : KeysOf("Quil")) line.push_back(k);
  f.echo_bytes = LastKeyFrameBytes(line);
  std::vector<std::string> digits = {kEnterKey};
  for (int i = 0; i < 5; ++i) {
    for (const std::string& k : KeysOf(PpeAnswers[i])) digits.push_back(k);
    digits.push_back(kEnterKey);
  }
  for (const std::string& k : KeysOf("55")) digits.push_back(k);
  f.digit_echo_bytes = LastKeyFrameBytes(digits);
  PrintFigure("one highlight move, the first after start, render capture", f.move_bytes, "bytes");
  PrintFigure("one typed character echoed, render capture", f.echo_bytes, "bytes");
  PrintFigure("one phone digit echoed, render capture", f.digit_echo_bytes, "bytes");
  f.ran = true;
  return f;
}
