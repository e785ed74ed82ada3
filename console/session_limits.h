// Limits on a caller's session, over whichever edges the console runs on: no key for a while, or
// the time the board gave the caller used up, ends the program with one line on row 25 saying why.
// The console's start puts them around its edges (LimitedEdges).
#pragma once

// The exit status of a session ended by one of its limits.
constexpr int kExitTimeUp = 124;

struct SessionLimits {
  int idle_seconds;       // no key for this long ends the session; 0: no limit
  long long time_left_s;  // the session ends this long after the start; 0: no limit
};
