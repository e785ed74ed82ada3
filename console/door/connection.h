// The console on a caller's connection: a socket, or a pipe pair given as input and output, with
// the telnet layer over it where the line speaks telnet. There is no termios here: nothing on the
// line is set or restored but the descriptors' own flags.
#pragma once

#include <string>

#include "console/cp437.h"
#include "console/session_limits.h"

// The exit status when the caller's connection is lost, as for a hang-up.
constexpr int kExitConnectionLost = 129;

struct ConnectionSetup {
  int input;       // where the caller's bytes come from
  int output;      // where the screen goes; the same descriptor as input on a socket
  bool telnet;     // the line carries telnet commands
  bool negotiate;  // this side opens the telnet negotiation
  GlyphEncoding glyphs;
  unsigned long node;    // the node that the system log's lines name
  SessionLimits limits;  // the limits on the caller's session; none where both are 0
};

// Makes the connection the console. The first frame clears the caller's screen; until a window
// size comes over telnet the screen is taken to be 80x25. Returns false, with the reason in
// *error, when the descriptors cannot be used; nothing is sent then.
bool StartConnectionConsole(const ConnectionSetup& setup, std::string* error);
