// The limits on a caller's session on the scripted console: no key for the idle time, or the
// caller's time used up, ends the program at that moment of the virtual clock, with the reason on
// row 25 and its own exit status; keys keep an idle limit away (bytes that make no key do not),
// and no limit changes nothing.
#include "console/session_limits.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/console_state.h"
#include "console/door/connection.h"
#include "console/posix/fd_edges.h"
#include "console/scripted/scripted.h"
#include "menu/menu.h"
#include "tests/test_helpers.h"

namespace {

int ReportFd = -1;

// Run at the program's end: row 25 and the virtual clock, for the test to read.
void ReportEnd() {
  std::string report = RowText(25) + "|" + std::to_string(ScriptedNow());
  if (write(ReportFd, report.data(), report.size()) < 0) _exit(99);
}

struct Ended {
  int status;  // the exit status, or -1
  std::string row25;
  long long at_ms;  // the virtual clock at the end, or -1
};

// Runs the whole program (or `body`) in a child on the scripted console with the keys and limits
// given.
template <typename Script>
Ended RunLimited(const SessionLimits& limits, Script script, void (*body)() = RunProgram) {
  int report[2];
  EXPECT_EQ(pipe(report), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    ReportFd = report[1];
    StartScriptedConsole();
    script();
    ReplaceEdges(LimitedEdges(CurrentEdges(), limits));
    SetEmergencyCleanup(ReportEnd);
    bool ran_out = RunUntilScriptEnds(body);
    _exit(ran_out ? 200 : 0);
  }
  close(report[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  Ended end{WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", -1};
  size_t bar = text.rfind('|');
  if (bar != std::string::npos) {
    end.row25 = text.substr(0, bar);
    end.at_ms = std::stoll(text.substr(bar + 1));
  }
  return end;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

struct LimitCase {
  const char* name;
  SessionLimits limits;
  std::vector<std::string> keys;  // typed one a second from the start
  std::string notice;
  long long at_ms;  // when the program ends
};

class SessionLimitsEnd : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SessionLimitsEnd, AtTheirMomentWithTheReasonOnRow25) {
  const LimitCase& c = GetParam();
  Ended end = RunLimited(c.limits, [&] {
    for (const std::string& k : c.keys) ScriptKeys(k, 1000);
  });
  EXPECT_EQ(end.status, 124);  // the exit status the README gives for time used up
  EXPECT_EQ(Trimmed(end.row25), c.notice);
  EXPECT_EQ(end.at_ms, c.at_ms);
}

// The menu ignores "x"; Enter on the menu opens the PPE form, where "x" is typed into a field;
// at the continue prompt of the credits screen the program pauses instead of reading.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SessionLimitsEnd, ::testing::Values(
    LimitCase{"IdleAtTheMenu",         {2, 0},    {},        "No key for 2 seconds: orvapp ends.",        2000},
    LimitCase{"IdleInMinutes",         {120, 0},  {},        "No key for 2 minutes: orvapp ends.",        120000},
    LimitCase{"OneMinute",             {60, 0},   {},        "No key for 1 minute: orvapp ends.",         60000},
    LimitCase{"KeysKeepItAway",        {2, 0},    {"x", "x", "x", "x", "x"},   "No key for 2 seconds: orvapp ends.",        7000},
    LimitCase{"IdleInAForm",           {2, 0},    {"\r", "x", "x"},    "No key for 2 seconds: orvapp ends.",        5000},
    LimitCase{"IdleAtThePrompt",       {3, 0},    {kDownKey, kDownKey, "\r"}, "No key for 3 seconds: orvapp ends.", 6000},
    LimitCase{"OnlyKeysKeepItAway",    {2, 0},    {"x", "\x1b[O", "\x1b[999;999R", "\x1b[I", "\x1b[<0;5;5M", "\x1b[M !!"}, "No key for 2 seconds: orvapp ends.", 3000},
    LimitCase{"TimeLeftDespiteKeys",   {0, 4},    std::vector<std::string>(8, "x"), "Your time on the board is up: orvapp ends.", 4000},
    LimitCase{"TheNearerLimitCounts",  {2, 10},   std::vector<std::string>(12, "x"), "Your time on the board is up: orvapp ends.", 10000}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Pauses that take the keys coming meanwhile, as the terminal's and the line's do: one typed
// during the last pause before the idle limit keeps the session, and the pause runs its length.
void PauseOverTheIdleLimit() {
  DelayMs(1970);
  DelayMs(50);  // the key comes 20 ms in, the limit 30 ms in
  _exit(KeyWaiting() && ReadKeyByte() == 'x' ? 0 : 98);
}

TEST(SessionLimits, AKeyInTheLastPauseBeforeTheIdleLimitKeepsTheSession) {
  Ended end = RunLimited(
      {2, 0},
      [] {
        ConsoleEdges edges = CurrentEdges();
        edges.pause = [](int ms, void*) { PauseTakingKeys(ms); };
        ReplaceEdges(edges);
        ScriptKeys("x", 1990);
      },
      PauseOverTheIdleLimit);
  EXPECT_EQ(end.status, 0) << "ended at " << end.at_ms << ": " << end.row25;
}

TEST(SessionLimits, NoLimitLeavesTheScriptToRunOut) {
  Ended end = RunLimited({0, 0}, [] { ScriptKeys("x", 1000); });
  EXPECT_EQ(end.status, 200) << "the script ran out, as without limits";
  EXPECT_EQ(end.at_ms, -1) << "no end of a session";
}

// A caller whose side takes nothing of a frame for two minutes is gone; the tests may shorten that
// through the environment, and nothing else changes it.
TEST(StalledCaller, IsGoneAfterTwoMinutesUnlessTheTestsSayLess) {
  constexpr int kTwoMinutesMs = 120000;
  EXPECT_EQ(StalledCallerLimitMs(nullptr), kTwoMinutesMs);
  EXPECT_EQ(StalledCallerLimitMs("300"), 300);
  EXPECT_EQ(StalledCallerLimitMs("1"), 1);
  for (const char* ignored : {"", "0", "-5", "+5", " 5", "5s", "abc", "120001", "99999999999"}) {
    EXPECT_EQ(StalledCallerLimitMs(ignored), kTwoMinutesMs) << "'" << ignored << "'";
  }
}

}  // namespace
