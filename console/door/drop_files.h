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
  kSocket,      // a socket inherited from the board, its descriptor in the drop file or --socket
};

// Nodes beyond this are taken as not given: the node goes into a file name.
constexpr long long kMaxNode = 999999;

struct DoorSettings {
  bool door = false;  // a caller, not a local user: --door, --socket, --stdio or --telnet
  Connection connection = Connection::kTerminal;
  int socket = -1;         // kSocket: the descriptor
  bool telnet = false;     // the line carries telnet, socket or not (--telnet, --socket, DOOR32)
  bool no_telnet = false;  // the line carries none, socket or not (--no-telnet)
  bool negotiate = false;  // the opening negotiation is this program's to send (--telnet)
  GlyphEncoding glyphs = GlyphEncoding::kCp437;
  int idle_seconds = 0;       // no key for this long ends the program; 0: no limit
  long long time_left_s = 0;  // the caller's time left from the drop file; 0: no limit
  int node = -1;              // the board's node from the drop file or --node; -1: none given
};

// Reads a DOOR32.SYS, DOOR.SYS or DORINFO1.DEF (told apart by their content; a DORINFOn.DEF
// whose content tells nothing by its name) into settings. False, with one line in *error naming
// the file and the line, when the door cannot run by it: the file is missing or unreadable, it
// is none of the forms, its connection is a serial port, or its socket is not an open one.
// Anything else missing or out of range is taken as not given; a node already in settings
// stays where the file gives none.
bool ReadDropFile(const std::string& path, DoorSettings* settings, std::string* error);

// Whether the descriptor is a caller's socket, as a board hands one on: open, a socket, not
// listening, connected to a peer. False with the reason in *why ("descriptor 7 is ...").
bool IsCallersSocket(long long fd, std::string* why);
