// One console on plain file descriptors, for every realisation that runs on one (the terminal, a
// caller's line): the read loop over the descriptor, the self-pipe and the held keys, the pauses,
// the present, the stop and the break, with the display, the width probe and the descriptors it
// owns. A realisation hands it a table of what differs (DescriptorSides).
#pragma once

#include <signal.h>

#include <cstddef>
#include <string>

#include "console/display.h"
#include "console/posix/fd_edges.h"
#include "console/session_limits.h"
#include "console/width_probe.h"

// How long a write at the end may wait on a line that takes nothing, and how long a restore in
// haste tries one, before it gives up.
constexpr int kHandBackMs = 200;

// What differs between the realisations on a descriptor. Each procedure is given `user`; a
// procedure left null does what its comment says.
struct DescriptorSides {
  void* user = nullptr;
  // Turns the bytes just read, in place, into the bytes typed (a protocol's commands taken out
  // and answered); returns how many are left, never more than count. Null: all of them.
  int (*filter_input)(unsigned char* bytes, int count, void* user) = nullptr;
  // What a frame's bytes go out as (a protocol's escapes). Null: as they are.
  FrameFilter filter_output = nullptr;
  // The descriptor is read while keys are held (the window's size comes over it); otherwise it
  // is left unread then, and only a hang-up on it is seen.
  bool read_while_held = false;
  // What a wait woken by the signal handlers does beyond a stop from outside: a continue, a
  // change of size. Null: nothing.
  void (*act_on_signals)(void* user) = nullptr;
  // What a read brought besides the bytes typed (a window report); true where that ends the
  // wait at once, though nothing was typed (what it brought is looked at). Null: nothing.
  bool (*act_on_read)(void* user) = nullptr;
  // A stop from outside, seen by a wait or cutting into a write. Null: the program simply stops
  // (StopIfStillAsked), there being nothing to hand back.
  void (*stop_for_outside)(void* user) = nullptr;
  // How long a write may wait for the other side to take a byte, while running and at the
  // normal end (kNoTimeLimit: as long as it takes); whether a stop from outside cuts into it.
  int write_within_ms = kNoTimeLimit;
  int end_within_ms = kNoTimeLimit;
  bool stops_cut_in = false;
  // A line gone at the normal end is given up quietly, so that the program's own end (its exit
  // status, a failed save's report) still comes; otherwise it is lost as at any other time.
  bool end_gives_up_quietly = false;
  // What a lost line does; never returns. Null: the program ends as a hang-up (EndAsHangUp).
  void (*lose_line)(void* user) = nullptr;
  // The restores: in haste, for the abnormal ways out (async-signal-safe; the console has seen
  // that the line is its own, and marked it no longer so), and at the normal end, after the last
  // frame and the hand-back bytes have gone out (the line is no longer the console's once it
  // returns; one whose restore in haste must not come after it clears `active` first).
  void (*restore_in_haste)(void* user) = nullptr;
  void (*restore)(void* user) = nullptr;
  // Writes the report of the program's end. Null: to standard output or error as it is.
  void (*report)(const std::string& line, bool to_error, void* user) = nullptr;
};

struct DescriptorConsole {
  DescriptorSides sides;
  int in = -1;   // where the bytes typed come from
  int out = -1;  // where the screen goes; the same as `in` on a terminal or a socket
  Display display;
  WidthProbe probe;
  volatile sig_atomic_t active = 0;  // the line is the console's: its modes changed, screen taken
  bool stopping = false;             // the normal end has begun
  bool handed_back = false;          // the hand-back bytes are out: nothing more is sent
};

// What a descriptor console starts with.
struct DescriptorSetup {
  int in;
  int out;
  RenderOptions options;
  TakeOver take_over;
  int esc_delay_ms;      // the key parser's wait for the rest of an escape sequence
  GlyphEncoding typed;   // how bytes above 127 typed are read
  SessionLimits limits;  // the session's limits, none where both are 0
};

// Starts `console` on the descriptors with the realisation's `sides`: the self-pipe, the display,
// the console's edges (the session's limits around them) and the signal handlers, with the
// sides' restore. The line is not taken yet: the realisation makes it `active` once its modes are
// changed. Returns false, with the reason in *error, when the self-pipe cannot be made; nothing
// is set up then.
bool StartDescriptorConsole(DescriptorConsole* console, const DescriptorSides& sides,
                            const DescriptorSetup& setup, std::string* error);

// Brings the display up to date (the width probe with the first frame of a take-over), in one
// write; on a display too small only its line, once; nothing while the line is not taken.
void PresentDescriptor(DescriptorConsole* console);
// Sends the display's frame as it stands (the line of a window too small), through the sides'
// output filter, in one write.
void SendDescriptorFrame(DescriptorConsole* console);
// Sends bytes that are ready for the line as they are (a protocol's replies).
void SendToDescriptor(DescriptorConsole* console, const std::string& bytes);
// Writes the display's hand-back bytes in haste, within a short time, to a line that may not read
// them; async-signal-safe. True when they all went out.
bool SendHandBackInHaste(DescriptorConsole* console);
// Ends the program for a line that is gone, as the sides say.
[[noreturn]] void LoseLine(DescriptorConsole* console);
