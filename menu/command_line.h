// The command line: where the program runs (the terminal, or a caller's connection as a door) and
// the door's settings that the options give, before any drop file is read.
#pragma once

#include <string>

#include "console/door/drop_files.h"

// The longest idle limit the command line takes.
constexpr int kMaxIdleMinutes = 24 * 60;
// With no idle option, a caller who types nothing for this long is let go.
constexpr int kDefaultIdleMinutes = 5;
// The most applications a caller may save in one session without --max-applications, and the
// largest number that option takes.
constexpr int kDefaultMaxApplications = 10;
constexpr int kMaxApplicationsBound = 10000;

enum class CommandAction { kRun, kHelp, kVersion, kRefuse };

struct CommandLine {
  CommandAction action = CommandAction::kRun;
  bool door_file = false;  // --door: the drop file is still to be read
  std::string drop_file;   // its name
  DoorSettings settings;   // from the options, before the drop file
  // As a door: the applications a session may save; 0: no limit.
  int max_applications = kDefaultMaxApplications;
  std::string refusal;  // kRefuse: the one line that says why, without "orvapp: "
};

// Reads the arguments. Without any, the program runs on the terminal as a local user. The
// descriptor of --socket is checked here: one that is no caller's socket is refused.
CommandLine ReadCommandLine(int argc, const char* const* argv);
