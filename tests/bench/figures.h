// The benchmark's figures: what it measured on the terminal and on the scripted console, and the
// one way it prints a figure ("name: value unit", one a line).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/bench/frame_bound.h"

// Measured on the real executable on an 80x25 pseudo-terminal. A figure that could not be
// measured stays negative.
struct TerminalFigures {
  bool ran = false;
  std::vector<int> startup_write_sizes;  // every write up to the first complete frame (strace)
  int takeover_bytes = -1;               // the writes before the first frame's own
  int takeover_writes = -1;
  int first_frame_bytes = -1;  // the first frame's own writes
  int first_frame_writes = -1;
  int writes_to_first_frame = -1;  // every write from the start to the complete first frame
  int bytes_to_first_frame = -1;
  double first_frame_ms = -1;  // median of several starts
  double first_frame_ms_min = -1;
  int move_first_bytes = -1;                     // the first move after start
  int move_bytes_min = -1, move_bytes_max = -1;  // the moves after it
  int echo_bytes_max = -1;                       // a typed character in a line field
  int spinner_bytes_min = -1, spinner_bytes_max = -1;
  double spinner_writes_per_frame = -1;
  int application_keys = -1;
  int application_bytes = -1;  // typed key by key, each key's frame seen before the next
  int application_writes = -1;
  int application_ahead_bytes = -1;  // the same keys written in one go
  int application_ahead_writes = -1;
  int frames_counted = 0;  // key-by-key updates that sent bytes
  int writes_per_frame_max = -1;
  double menu_wakeups_per_s = -1;
  double form_wakeups_per_s = -1;
  double prompt_wakeups_per_s = -1;
  double prompt_sleeps_per_s = -1;       // voluntary context switches
  double prompt_preemptions_per_s = -1;  // nonvoluntary ones
  double prompt_frames_per_s = -1;
  // Under strace: the waits (poll calls) and writes between two spinner frames, and the frames'
  // rate from their writes' times.
  double spinner_waits_per_frame = -1;
  double spinner_traced_writes_per_frame = -1;
  double spinner_traced_frames_per_s = -1;
  double bare_pty_preemptions_per_write = -1;  // the kernel's share, for comparison
  int burst_keys = 0;
  int burst_bytes = -1;
  int burst_writes = -1;
  long rss_after_100_kb = -1;
  long rss_after_10000_kb = -1;
  long peak_rss_kb = -1;
  int exit_status = -1;
};

// Measured in this process, the whole program on the scripted console.
struct ScriptedFigures {
  bool ran = false;
  double menu_keys_per_s = -1;
  long long menu_keys = 0;
  int menu_frames = -1;
  double application_keys_per_s = -1;
  double applications_per_s = -1;
  int applications = 0;
  int application_frames = -1;
  int move_bytes = -1;
  int echo_bytes = -1;        // a character in a line field
  int digit_echo_bytes = -1;  // a digit in a phone field
};

// The PPE coder application that both parts type, answer by answer.
inline constexpr const char* PpeAnswers[12] = {
    "Quill",             // handle
    "Sam Sample",        // full name
    "27",                // age
    "Springfield",       // city
    "IL",                // state
    "5551234567",        // data phone number, digits only
    "5559876543",        // voice phone number
    "None yet",          // previous groups
    "Six years of PPL",  // coding experience, first line
    "and some C",        // second line
    "on DOS",            // third line
    "4",                 // PPEs released so far
};
// Whether the answer of that index (from 0) is a phone number.
constexpr bool IsPhoneField(int index) { return index == 5 || index == 6; }

// The PPE coder application as typed, one key a string: the menu's Enter first, then each
// answer and its Enter.
inline std::vector<std::string> PpeKeys() {
  std::vector<std::string> keys = {"\r"};
  for (const char* answer : PpeAnswers) {
    for (const char* c = answer; *c != '\0'; ++c) keys.emplace_back(1, *c);
    keys.push_back("\r");
  }
  return keys;
}

// A fresh directory for the files the program saves, removed afterwards; empty path if none
// could be made.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvapp-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

// The renderer's frames, taken one by one on the scripted console.
struct RenderFigures {
  bool ran = false;
  struct FullFrame {
    const char* name;
    int bytes;
    int bound;  // the lower bound worked out from the screens
  };
  std::vector<FullFrame> full_frames;  // the first menu, the credits, the menu again, a form
  // The same frames for a terminal with bce (xterm-256color), against the bound with erases.
  std::vector<FullFrame> bce_full_frames;
  int bce_spinner_bytes_max = -1;
  int spinner_bytes_max = -1;
  int move_bytes_max = -1;
  int echo_bytes_max = -1;
  ScreenShot first_menu{};
};

TerminalFigures MeasureTerminal();
ScriptedFigures MeasureScripted();
RenderFigures MeasureRender();

// Prints "name: value unit" on a line of its own, at once.
void PrintFigure(const std::string& name, double value, const std::string& unit, int decimals = 0);
