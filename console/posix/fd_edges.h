// The pieces of the console's edges that work on plain file descriptors, free of termios, for
// every realisation that runs on one (a terminal, a socket, a pipe pair): bounded writes, the
// self-pipe that signal handlers wake the main loop through, the handlers, and the stop.
#pragma once

#include <signal.h>

#include <cstddef>
#include <string>

#include "console/render.h"

// What the signal handlers note for the main loop, and how they reach it.
struct SignalNotes {
  int wake[2] = {-1, -1};  // the self-pipe: the handlers write, the main loop's waits read
  int stop = -1;           // readable while a stop (SIGTSTP) waits for the main loop; or -1
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  // Gives the display back from a signal handler; async-signal-safe, and harmless twice.
  void (*restore)() = nullptr;
};

extern SignalNotes Notes;

enum class WriteResult {
  kWritten,      // every byte went out
  kInterrupted,  // a stop is waiting (Notes.stop readable); the rest was not sent
  kGone,         // the other side is gone or failed
};

// Milliseconds on a clock that only goes forward.
long long MonotonicMs();

// Writes all the bytes to a non-blocking fd, waiting for room as long as it takes, unless a
// stop comes meanwhile (then kInterrupted, with `written` telling how far it got).
WriteResult WriteAllUnlessStopped(int fd, const char* bytes, size_t count, size_t* written);

// Brings a display up to date with the console's cells, cursor and bells: appends the
// renderer's frame to *frame (which may already hold bytes that must go first) and writes it
// all, one write where the fd takes it, as WriteAllUnlessStopped. *frame is left empty.
WriteResult SendFrame(int fd, const RenderOptions& options, RenderState* render, int* bells_sent,
                      std::string* frame);

// Writes what it can of the bytes within `ms` milliseconds and gives up on the rest:
// async-signal-safe, for a restore that must not wait on a reader that has stopped reading.
// The fd must be non-blocking. True when every byte went out.
bool WriteWithin(int fd, const char* bytes, size_t count, int ms);

// Makes the self-pipe; false (errno set) when it cannot.
bool OpenWakePipe();
// Wakes the main loop's wait; async-signal-safe.
void WakeMainLoop();
// Empties the self-pipe once the main loop has seen it.
void DrainWakePipe();

// Installs the handlers: the ending signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT and the faults)
// call Notes.restore, then the program's emergency cleanup, and end the program by the same
// signal; SIGCONT and SIGWINCH are noted; SIGPIPE is ignored. A SIGTSTP is held for the main
// loop (Notes.stop), unless the program was started with it ignored. Every handler runs with
// every signal blocked, so that no second signal cuts into the restore.
void InstallSignalHandlers(void (*restore)());

// After the display has been handed back: lets the held SIGTSTP stop the program, unless a
// SIGCONT has come since it (the continue wins), and returns once the program runs again.
void StopIfStillAsked();

// Blocks every signal in the calling code, for a way out that must not be cut into.
void BlockAllSignals();

// Ends the program as a hang-up: the restore, the cleanup, then death by SIGHUP (exit status
// 129 when SIGHUP is blocked or ignored by whoever started the program).
[[noreturn]] void EndAsHangUp();

// The line shown on a display too small for the screen: the longest wording that fits its
// width, since with autowrap off the end of a longer one, the size it has, would be lost.
std::string TooSmallLine(int columns, int rows);

// Reads the wall clock, for CurrentTime and CurrentDate.
void ReadSystemClock(ClockDate* date, ClockTime* time);
