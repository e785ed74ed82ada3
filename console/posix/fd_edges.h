// The pieces of the console's edges that work on plain file descriptors, free of termios, for
// every realisation that runs on one (a terminal, a socket, a pipe pair): bounded writes and the
// frame sent in one, the waits, the self-pipe that signal handlers wake the main loop through,
// the handlers, and the stop. Nothing here knows what the descriptor is.
#pragma once

#include <poll.h>
#include <signal.h>

#include <cstddef>
#include <string>

#include "console/console.h"
#include "console/display.h"

// What the signal handlers note for the main loop, and how they reach it.
struct SignalNotes {
  int wake[2] = {-1, -1};  // the self-pipe: the handlers write, the main loop's waits read
  int stop = -1;           // readable while a stop (SIGTSTP) waits for the main loop; or -1
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  // Gives the display back from a signal handler; async-signal-safe, and harmless twice. It is
  // given restore_user.
  void (*restore)(void* user) = nullptr;
  void* restore_user = nullptr;
};

extern SignalNotes Notes;

enum class WriteResult {
  kWritten,      // every byte went out
  kInterrupted,  // a stop is waiting (Notes.stop readable); the rest was not sent
  kGone,         // the other side is gone or failed, or took nothing more in the time given
};

// A write's wait for room without a limit in time.
constexpr int kNoTimeLimit = -1;
// A caller's side that takes no byte of a write for this long is gone; a slow one is not.
constexpr int kStalledCallerMs = 120000;
// The environment variable through which the tests shorten that limit, in milliseconds.
constexpr char kStalledCallerVariable[] = "ORVAPP_STALLED_CALLER_MS";
// How long the report of the program's end may wait for room on a descriptor that takes
// nothing (a full pipe nobody reads), before it is given up and the program ends all the same.
constexpr int kReportWithinMs = 2000;

// The limit on a stalled caller, from the variable's value (nullptr: not set): kStalledCallerMs
// unless it is a number of milliseconds from 1 on.
int StalledCallerLimitMs(const char* value);

// The exit status of a program that ends as by a signal, where the signal cannot be raised: this
// plus the signal's number.
constexpr int kSignalExitBase = 128;

// Milliseconds on a clock that only goes forward.
long long MonotonicMs();

// Writes all the bytes to a non-blocking fd, waiting for room as it needs: as long as the other
// side takes some of them within every within_ms (kNoTimeLimit: as long as it takes), so that a
// slow reader is not taken for one that is gone, and where stops_cut_in only until a stop comes
// (then kInterrupted; the rest is not sent). Async-signal-safe, for a restore in haste too.
WriteResult WriteAll(int fd, const char* bytes, size_t count, int within_ms, bool stops_cut_in);

// Writes a line to a descriptor that may be blocking and shared with others (standard output or
// error): non-blocking for the while, so that the write is bounded by within_ms as WriteAll's
// are, and the descriptor's flags put back after. False when not all of it went.
bool WriteWithin(int fd, const std::string& bytes, int within_ms);

// What a realisation puts a frame's bytes through on their way out (a protocol's escapes):
// appends to out what goes on the descriptor instead of the bytes.
using FrameFilter = void (*)(const char* bytes, size_t count, std::string* out);

// Sends the display's frame (RenderDisplay) to fd as WriteAll does, in one write where the fd
// takes it, through `filter` where one is given; the frame is left empty.
WriteResult SendFrame(int fd, Display* display, FrameFilter filter, int within_ms,
                      bool stops_cut_in);

// The waits' poll set: the realisation's descriptor (for `events`; -1: left out), the self-pipe,
// and the held stop.
constexpr int kWaitFds = 3;
// The moment timeout_ms from now on the monotonic clock; -1 for a timeout of -1 (none).
long long DeadlineAfter(int timeout_ms);
// Fills the waits' poll set and waits on it until the deadline (-1: none); returns what poll
// returns.
int PollUntil(pollfd* fds, int fd, short events, long long deadline);
// True when the self-pipe or the held stop woke the wait on fds.
bool WokenForSignals(const pollfd* fds);
// True while a stop from outside waits for the main loop.
bool StopWaiting();

// A socket that waits for connections instead of being one (inetd's "wait", a socket unit
// without Accept=yes): there is no caller on it.
bool IsListeningSocket(int fd);

// Makes the self-pipe; false (errno set) when it cannot.
bool OpenWakePipe();
// Wakes the main loop's wait; async-signal-safe.
void WakeMainLoop();
// Empties the self-pipe once the main loop has seen it.
void DrainWakePipe();

// Installs the handlers: every signal whose default action ends the program (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT, SIGUSR1, SIGXCPU, the real-time signals and the rest, and the faults; SIGKILL
// alone cannot be caught) calls Notes.restore, then the program's emergency cleanup, and ends the
// program by the same signal; SIGCONT and SIGWINCH are noted; SIGPIPE is ignored. A SIGTSTP is
// held for the main loop (Notes.stop), unless the program was started with it ignored. Every
// handler runs with every signal blocked, so that no second signal cuts into the restore.
void InstallSignalHandlers(void (*restore)(void* user), void* user);

// After the display has been handed back: lets the held SIGTSTP stop the program, unless a
// SIGCONT has come since it (the continue wins), and returns once the program runs again.
void StopIfStillAsked();

// Blocks every signal in the calling code, for a way out that must not be cut into.
void BlockAllSignals();

// Ends the program as a hang-up: the restore, the cleanup, then death by SIGHUP (exit status
// 129 when SIGHUP is blocked or ignored by whoever started the program).
[[noreturn]] void EndAsHangUp();

// Reads the wall clock, for CurrentTime and CurrentDate.
void ReadSystemClock(ClockDate* date, ClockTime* time);
