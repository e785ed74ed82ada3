// The caller's side of a door's line for the end-to-end tests: a small telnet peer that answers
// the program's negotiation and sends its window size, the code page 437 stream turned into the
// Unicode that the test's terminal is fed, and the checks that the stream is ANSI-BBS only.
#pragma once

#include <string>
#include <string_view>

#include "tests/e2e/terminal_harness.h"

namespace e2e {

struct LinePeer {
  bool telnet = false;  // the line speaks telnet: commands taken off, negotiation answered
  bool cp437 = true;    // glyphs come as code page 437 bytes; otherwise as UTF-8
  int columns = 80;     // the window sent when the program asks for it; 0: refused
  int rows = 25;
  bool naws_later = false;  // NAWS agreed to, but no window sent until ResizeCallerWindow
  // The answer to DO NAWS is sent this long after the request is read (0: at once), as by a
  // client that answers after a round trip of its own.
  int naws_answer_ms = 0;
  std::string held;  // an answer held back until held_until (on the harness's clock)
  long long held_until = 0;
  // The client turns a line feed without its CR into CR LF before its terminal sees it, as
  // telnetlib3's does.
  bool lf_as_crlf = false;
  std::string commands;  // every telnet command the program sent, whole, in order
  std::string plain;     // the program's bytes with the telnet layer taken off
  std::string pending;   // the start of a command or a CR cut off at the end of a read
};

// Hooks the peer to a run started with StartOnSocket: the program's bytes go through it to the
// terminal, and its answers back to the program.
void AttachPeer(TerminalRun* run, LinePeer* peer);

// The telnet NAWS report of a window of the given size.
std::string NawsReport(int columns, int rows);
// Gives the caller's window a new size: the terminal's, and a NAWS report to the program.
void ResizeCallerWindow(TerminalRun* run, LinePeer* peer, int columns, int rows);

// A code page 437 stream as a UTF-8 terminal must be fed it: control bytes as they are, every
// byte above 127 (and 127) as its glyph.
std::string Cp437ToUtf8(std::string_view bytes);

// What in a stream is not ANSI-BBS, one line each, or "": a control sequence other than CSI H,
// J, K, A, B, C, D, SGR with 0, 1, 5, 30-37 and 40-47, DECTCEM and DSR 6 (the cursor position
// request that ANSI-BBS terminals answer); a byte above 127 inside a
// sequence; a control byte other than CR, LF, BS and BEL; a LF without a CR before it, which
// clients take two ways; a glyph sent as UTF-8.
std::string StreamFaults(const std::string& plain);

}  // namespace e2e
