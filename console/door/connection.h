// The console on a caller's connection: a socket, or a pipe pair given as input and output, with
// the telnet layer over it where the line speaks telnet. There is no termios here: nothing on the
// line is set or restored but the descriptors' own flags.
#pragma once

#include <string>

#include "console/cp437.h"
#include "console/session_limits.h"

// The exit status when the caller's connection is lost, as for a hang-up.
constexpr int kExitConnectionLost = 129;

// Whether the line carries telnet commands. A board that has negotiated telnet with its caller
// and hands the connection on as it came, a socket, leaves the caller's later commands on it (a
// window's new size among them); a pipe or a terminal from a board carries what the board let
// through, which is the caller's bytes alone unless told otherwise.
enum class LineTelnet {
  kWhereSocket,  // telnet where the line is a socket
  kYes,          // telnet, socket or not
  kNo,           // raw bytes, socket or not
};

// Whether a line on descriptor fd speaks telnet by the choice.
bool LineSpeaksTelnet(LineTelnet choice, int fd);

struct ConnectionSetup {
  int input;          // where the caller's bytes come from
  int output;         // where the screen goes; the same descriptor as input on a socket
  LineTelnet telnet;  // whether the line carries telnet commands
  bool negotiate;     // this side opens the telnet negotiation
  GlyphEncoding glyphs;
  unsigned long node;    // the node that the system log's lines name
  SessionLimits limits;  // the limits on the caller's session; none where both are 0
};

// Makes the connection the console. The first frame clears the caller's screen; until a window
// size comes over telnet the screen is taken to be 80x25. Returns false, with the reason in
// *error, when the descriptors cannot be used; nothing is sent then.
bool StartConnectionConsole(const ConnectionSetup& setup, std::string* error);
