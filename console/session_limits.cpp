// The session's limits as a wrapper around the edges' input and pauses: every wait for a key is
// cut at the nearer deadline, and a deadline passed ends the program there and then.
#include "console/session_limits.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "console/console_state.h"
#include "console/dos.h"

namespace {

constexpr long long kMsPerSecond = 1000;
constexpr unsigned char kNoticeAttr = kLightGrey;  // light grey on black

struct Limits {
  SessionLimits limits;
  ConsoleEdges inner;     // the edges the limits wrap
  long long last_key_ms;  // when the last key came (the start, before any)
  long long end_ms;       // when the time left runs out, or -1
  long long keys_seen;    // the key parser's count of key bytes when last looked at
  long long read_at_ms;   // when the last read returned, which the parser's keys came from
} Session;

// Only keys keep the idle limit away: bytes that make none (telnet commands, a terminal's reports,
// NULs, mouse and focus reports) do not. The parser turns what a read brought into keys as soon
// as it returns, so the keys made since the last look came at that read.
void NoteKeys() {
  if (Console.keys_made == Session.keys_seen) return;
  Session.keys_seen = Console.keys_made;
  Session.last_key_ms = Session.read_at_ms;
}

// A duration as the notice gives it: in minutes when it is whole minutes.
std::string Duration(int seconds) {
  if (seconds % kSecondsPerMinute == 0) {
    int minutes = seconds / kSecondsPerMinute;
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
  }
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

// Milliseconds until the nearer limit (0 once one has passed), or -1 when there is none.
long long UntilLimit(long long now) {
  long long until = -1;
  auto nearer = [&](long long at) {
    long long left = std::max(0LL, at - now);
    if (until < 0 || left < until) until = left;
  };
  if (Session.limits.idle_seconds > 0) {
    nearer(Session.last_key_ms + Session.limits.idle_seconds * kMsPerSecond);
  }
  if (Session.end_ms >= 0) nearer(Session.end_ms);
  return until;
}

// Ends the program: the reason on row 25, put into the cells directly (console output would read
// keys again), the screen shown, the display handed back.
[[noreturn]] void EndSession(long long now) {
  bool time_up = Session.end_ms >= 0 && now >= Session.end_ms;
  std::string notice =
      time_up ? "Your time on the board is up: orvapp ends."
              : "No key for " + Duration(Session.limits.idle_seconds) + ": orvapp ends.";
  PutRow(kScreenRows, notice, kNoticeAttr);
  StopConsole();
  CallCleanup();
  _exit(kExitTimeUp);
}

int ReadWithinLimits(unsigned char* buffer, int capacity, int timeout_ms, void*) {
  NoteKeys();
  long long now = Session.inner.now_ms(Session.inner.user);
  long long until = UntilLimit(now);
  if (until == 0) EndSession(now);
  int wait = timeout_ms;
  if (until > 0 && (wait < 0 || until < wait)) {
    wait = static_cast<int>(std::min<long long>(until, std::numeric_limits<int>::max()));
  }
  int n = Session.inner.read_input(buffer, capacity, wait, Session.inner.user);
  now = Session.inner.now_ms(Session.inner.user);
  Session.read_at_ms = now;
  if (n == 0 && UntilLimit(now) == 0) EndSession(now);
  return n;
}

// A pause cut at the nearer limit. The edges' pauses take the keys that come meanwhile, so a key
// typed in the last moments before the idle limit keeps the session, and the pause goes on.
void PauseWithinLimits(int ms, void*) {
  long long end = Session.inner.now_ms(Session.inner.user) + ms;
  for (;;) {
    NoteKeys();
    long long now = Session.inner.now_ms(Session.inner.user);
    long long until = UntilLimit(now);
    if (until == 0) EndSession(now);
    long long left = std::max(0LL, end - now);
    bool cut = until > 0 && until < left;
    Session.inner.pause(static_cast<int>(cut ? until : left), Session.inner.user);
    if (!cut) return;
  }
}

// The edges the limits leave alone, handed on to the ones they wrap with their own context.
void PresentInner(void*) { Session.inner.present(Session.inner.user); }
long long NowInner(void*) { return Session.inner.now_ms(Session.inner.user); }
void StopInner(void*) {
  if (Session.inner.stop != nullptr) Session.inner.stop(Session.inner.user);
}
void BreakInner(void*) { Session.inner.break_exit(Session.inner.user); }
void ReadClockInner(ClockDate* date, ClockTime* time, void*) {
  Session.inner.read_clock(date, time, Session.inner.user);
}
void ReportInner(const std::string& line, bool to_error, void*) {
  Session.inner.report(line, to_error, Session.inner.user);
}

}  // namespace

ConsoleEdges LimitedEdges(const ConsoleEdges& edges, const SessionLimits& limits) {
  if (limits.idle_seconds <= 0 && limits.time_left_s <= 0) return edges;
  Session.limits = limits;
  Session.inner = edges;
  long long now = edges.now_ms(edges.user);
  Session.last_key_ms = now;
  Session.keys_seen = 0;  // a console starts with no keys made
  Session.read_at_ms = now;
  Session.end_ms = limits.time_left_s > 0 ? now + limits.time_left_s * kMsPerSecond : -1;
  ConsoleEdges limited{};
  limited.read_input = ReadWithinLimits;
  limited.present = PresentInner;
  limited.pause = PauseWithinLimits;
  limited.now_ms = NowInner;
  limited.stop = edges.stop != nullptr ? StopInner : nullptr;
  limited.break_exit = BreakInner;
  limited.read_clock = ReadClockInner;
  limited.report = edges.report != nullptr ? ReportInner : nullptr;
  limited.user = &Session;
  return limited;
}
