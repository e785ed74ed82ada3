// The drop file that a board hands to a door, and the door's settings that it and the command
// line give: where the program runs, over which connection, in which glyphs, and what limits a
// caller's time, as main needs them to start the console's edges.
#pragma once

#include <string>

#include "console/cp437.h"

// Where the program speaks.
enum class Connection {
  kTerminal,    // the controlling terminal, as when started from a shell
  kStandardIo,  // standard input and output: a socket, a pipe pair or a terminal
  kSocket,      // a socket inherited from the board, its descriptor in the drop file
};

struct DoorSettings {
  bool door = false;  // a caller, not a local user: --door, --stdio or --telnet
  Connection connection = Connection::kTerminal;
  int socket = -1;         // kSocket: the descriptor
  bool telnet = false;     // the telnet layer over the connection
  bool negotiate = false;  // the opening negotiation is this program's to send (--telnet)
  GlyphEncoding glyphs = GlyphEncoding::kCp437;
  int idle_seconds = 0;       // no key for this long ends the program; 0: no limit
  long long time_left_s = 0;  // the caller's time left from the drop file; 0: no limit
  int node = -1;              // the board's node from the drop file; -1: none given
};

// Reads a DOOR32.SYS or DOOR.SYS (told apart by their content) into settings. False, with one
// line in *error naming the file and the line, when the door cannot run by it: the file is
// missing or unreadable, it is neither form, its connection is a serial port, or its socket is
// not an open one. Anything else missing or out of range is taken as not given.
bool ReadDropFile(const std::string& path, DoorSettings* settings, std::string* error);

// A number of decimal digits with leading blanks allowed, as a drop file's fields hold it; false
// for anything else or a number too large for any field.
bool ReadFieldNumber(const std::string& text, long long* value);

// A text as it may go into a one-line message: control bytes shown as '?'.
std::string PrintableArgument(const std::string& text);
