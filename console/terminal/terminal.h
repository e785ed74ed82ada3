// The console on a real terminal: the controlling terminal in raw mode, its keys through the key
// parser, the screen through the renderer, and the terminal handed back as it was on every way
// out of the program.
#pragma once

#include <string>

#include "console/session_limits.h"

// Opens the controlling terminal and makes it the console, with the session's limits (none where
// both are 0). On a caller's terminal (a door's, as over SSH) a write that the terminal takes
// nothing of for the stalled caller's limit ends the program as a hang-up. Returns false, with
// the reason in *error, when there is none; the terminal is then left untouched.
bool StartTerminalConsole(const SessionLimits& limits, bool callers, std::string* error);
