// The benchmark's figures about the door: the real orvapp with one end of a socket pair as the
// caller's line, in code page 437.
#pragma once

struct DoorFigures {
  bool ran = false;
  int first_frame_bytes = -1;   // from the start to the first menu, the take-over's erase included
  int first_frame_writes = -1;  // the program's write calls for it
  // A telnet caller's first connection (--telnet): the negotiation and the first menu, with the
  // caller's window reported at once as real clients do (80x25).
  int telnet_first_bytes = -1;
  // The same for an 80x24 client that answers DO NAWS 25 ms after reading it.
  int telnet_late_bytes = -1;
  int application_keys = -1;   // a PPE coder application typed key by key
  int application_bytes = -1;  // what the line carried from the menu to the saved message
  int application_writes = -1;
  double spinner_cpu_percent = -1;  // at the continue prompt after the save, of one core
  // At the same prompt, in the same seconds: the caller's process and a bare loop that polls
  // 50 ms and writes a frame, in milliseconds of processor time a second, and the ratio of the
  // two (over a few windows, with the least and the most of a window).
  double spinner_cpu_ms_per_s = -1;
  double bare_cpu_ms_per_s = -1;
  double spinner_cpu_ratio = -1;
  double spinner_cpu_ratio_min = -1;
  double spinner_cpu_ratio_max = -1;
};

// Runs the real orvapp with --stdio, and with --telnet to a telnet peer, on a socket pair; prints
// each figure as it is measured.
DoorFigures MeasureDoor();
