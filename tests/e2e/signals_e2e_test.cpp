// The program on a pseudo-terminal when signals, stops and hang-ups come: every ending signal
// hands the terminal back and ends the program with that signal, in the menu, in a form and at
// the continue prompt; a stop from outside hands the terminal back and a continue takes it again
// with the screen drawn anew, and a continue that comes before the stop takes effect wins; a
// terminal that has stopped reading neither keeps a signal from ending the program nor leaves it
// raw or half reset, a second signal in the restore included; a terminal that goes away ends the
// program at once; and a save cut short by a signal leaves no temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/screen_checks.h"
#include "tests/e2e/terminal_harness.h"

namespace {

// ---------------------------------------------------------------------------------------------
// A job-control shell in a few lines, for the stop and continue: the harness's program leads a
// session of its own, and the system never stops a process group with no shell above it in its
// session. Started as this test program with ORVAPP_E2E_JOB_SHELL naming the program, it runs
// that program as a foreground job of its own and reports on standard output what becomes of it
// ("job PID", "stopped SIG", "exit STATUS", "signal SIG"). When the job stops it takes the
// terminal back, as a shell does (unless ORVAPP_E2E_JOB_SHELL_LEAVES_TERMINAL is set, when the
// job keeps it throughout); SIGUSR1 is its "fg": the job gets the terminal and SIGCONT.

pid_t ShellJob = -1;

void ForegroundJob(int) {
  tcsetpgrp(STDIN_FILENO, ShellJob);
  kill(-ShellJob, SIGCONT);
}

int RunJobShell(const char* program) {
  bool takes_terminal = std::getenv("ORVAPP_E2E_JOB_SHELL_LEAVES_TERMINAL") == nullptr;
  for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP}) signal(sig, SIG_IGN);
  ShellJob = fork();
  if (ShellJob < 0) return 125;
  if (ShellJob == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP}) signal(sig, SIG_DFL);
    unsetenv("ORVAPP_E2E_JOB_SHELL");
    unsetenv("ORVAPP_E2E_JOB_SHELL_LEAVES_TERMINAL");
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(ShellJob, ShellJob);
  tcsetpgrp(STDIN_FILENO, ShellJob);
  struct sigaction fg {};
  fg.sa_handler = ForegroundJob;
  sigemptyset(&fg.sa_mask);
  sigaction(SIGUSR1, &fg, nullptr);
  dprintf(STDOUT_FILENO, "job %d\n", static_cast<int>(ShellJob));
  for (;;) {
    int status;
    if (waitpid(ShellJob, &status, WUNTRACED) < 0) {
      if (errno == EINTR) continue;
      return 125;
    }
    if (WIFSTOPPED(status)) {
      if (takes_terminal) tcsetpgrp(STDIN_FILENO, getpgrp());
      dprintf(STDOUT_FILENO, "stopped %d\n", WSTOPSIG(status));
    } else if (WIFEXITED(status)) {
      dprintf(STDOUT_FILENO, "exit %d\n", WEXITSTATUS(status));
      return 0;
    } else if (WIFSIGNALED(status)) {
      dprintf(STDOUT_FILENO, "signal %d\n", WTERMSIG(status));
      return 0;
    }
  }
}

// Runs before the tests would: as the shell, this program is that and nothing else.
const bool RanAsJobShell = [] {
  if (const char* program = std::getenv("ORVAPP_E2E_JOB_SHELL")) _exit(RunJobShell(program));
  return false;
}();

// ---------------------------------------------------------------------------------------------

using namespace e2e;

// The cells that differ from what is expected, in the sixteen colours of the default, or "".
// Bold and blink are not looked at here.
std::string LooseDifferences(const TerminalRun& run, const Expected& expected) {
  return ListDifferences(
      run, expected,
      [](const ShownCell& shown, DosCell want) -> std::string {
        std::string text = Glyph(want.glyph);
        if (shown.text == text && shown.bg == (want.attr >> 4 & 7) &&
            (text == " " || shown.fg == (want.attr & 15)) && !shown.reverse) {
          return "";
        }
        return "shows \"" + shown.text + "\" fg " + std::to_string(shown.fg) + " bg " +
               std::to_string(shown.bg) + ", wants \"" + text + "\" attr " +
               std::to_string(want.attr);
      },
      8);
}

// Whether the terminal is in raw mode: no line editing, no echo, no signals from keys.
bool InRawMode(const TerminalRun& run) {
  termios now = TerminalModes(run);
  return !(now.c_lflag & (ICANON | ECHO | ISIG));
}

// A file of /proc, or "" once the process it tells of is gone (a read then fails).
std::string ReadProcFile(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return n < 0 ? std::string() : text;
}

// The first child of a process, found through /proc; -1 when it has none.
pid_t ChildOf(pid_t parent) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = ReadProcFile(entry.path() / "stat");
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    char state;
    int ppid;
    if (std::sscanf(stat.c_str() + paren + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
      return static_cast<pid_t>(std::stoi(name));
    }
  }
  return -1;
}

std::string SelfPath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// A signal's name without "SIG", the real-time ones counted from SIGRTMIN, for the cases' names.
std::string SignalName(int sig) {
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) return "RTMIN" + std::to_string(sig - SIGRTMIN);
  return sigabbrev_np(sig);
}

// Where in the program a signal finds it.
enum class Place {
  kMenu,      // waiting for a key in the menu, BOARD highlighted
  kForm,      // in the PPE form's first field, "abc" typed, the cursor showing
  kPrompt,    // at the credits' continue prompt, whose spinner turns
  kTooSmall,  // on a terminal of 80x17, keys held
};

const char* PlaceName(Place p) {
  switch (p) {
    case Place::kMenu:
      return "InTheMenu";
    case Place::kForm:
      return "InAForm";
    case Place::kPrompt:
      return "AtThePrompt";
    case Place::kTooSmall:
      return "OnATerminalTooSmall";
  }
  return "";
}

class Signals : public ProgramInTemporaryDirectory {
 protected:
  Signals() : ProgramInTemporaryDirectory("/tmp/orvapp-signals-XXXXXX") {}
  static void SetUpTestSuite() {
    // Signals that dump core would leave a core file in the working directory.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
  }

  // The files the program left in its working directory.
  std::vector<std::string> FilesLeft() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.push_back(entry.path().filename());
    }
    return names;
  }

  // Waits for what the place shows once the program stands there.
  bool WaitForPlace(Place place) {
    switch (place) {
      case Place::kMenu:
        return WaitFor(&run_, [&] { return LooseDifferences(run_, Menu(2)).empty(); });
      case Place::kForm:
        return WaitFor(&run_, [&] {
          return LooseDifferences(run_, PpeForm("abc")).empty() &&
                 CursorAt(run_, kHandleColumn + 3, kFieldRow);
        });
      case Place::kPrompt:
        return WaitFor(&run_, [&] {
          return LooseDifferences(run_, CreditsCell).empty() &&
                 TextAt(run_, 1, 21, 23) == "Press Enter to Continue";
        });
      case Place::kTooSmall:
        return WaitFor(&run_, [&] { return RowText(run_, 1).find("80x18") != std::string::npos; });
    }
    return false;
  }

  // Starts the program (as options_ say) and brings it to the place.
  void StartAt(Place place) {
    if (place == Place::kTooSmall) options_.rows = 17;
    ASSERT_TRUE(StartProgram(&run_, options_));
    if (place != Place::kTooSmall) {
      ASSERT_TRUE(WaitFor(&run_, [&] { return LooseDifferences(run_, Menu(1)).empty(); }))
          << LooseDifferences(run_, Menu(1)) << StandardError(run_);
    }
    switch (place) {
      case Place::kMenu:
        SendKeys(&run_, "\x1b[B");
        break;
      case Place::kForm:
        SendKeys(&run_, "\r");
        ASSERT_TRUE(WaitFor(&run_, [&] { return CursorAt(run_, kHandleColumn, kFieldRow); }));
        SendKeys(&run_, "abc");
        break;
      case Place::kPrompt:
        SendKeys(&run_, "\x1b[B\x1b[B\r");
        break;
      case Place::kTooSmall:
        break;
    }
    ASSERT_TRUE(WaitForPlace(place)) << Screen();
  }

  // The screen's rows as text, for a failure's message.
  std::string Screen() const {
    std::string rows;
    for (int row = 1; row <= 25; ++row) rows += RowText(run_, row) + "\n";
    return rows;
  }

  // The terminal as it was before the program: modes, cursor, autowrap, colours.
  void ExpectTerminalHandedBack() {
    PumpOutput(&run_);  // all it wrote before it stopped or ended
    EXPECT_EQ(HandBackFaults(run_), "");
  }
};

// ---------------------------------------------------------------------------------------------
// Signals that end the program.

class EndingSignals : public Signals,
                      public ::testing::WithParamInterface<std::tuple<int, Place>> {};

TEST_P(EndingSignals, HandTheTerminalBackAndEndTheProgramWithTheSignal) {
  auto [sig, place] = GetParam();
  StartAt(place);
  SendSignal(&run_, sig);
  ASSERT_TRUE(WaitForExit(&run_)) << "still running after signal " << sig;
  EXPECT_EQ(ExitSignal(run_), sig) << "exit status " << ExitStatus(run_);
  ExpectTerminalHandedBack();
  if (place != Place::kTooSmall) {
    // Below the picture, where the shell's prompt does not write over it.
    EXPECT_EQ(CursorOf(run_).row, 25);
    EXPECT_EQ(CursorOf(run_).column, 1);
  }
  EXPECT_EQ(StandardOutput(run_), "");
  EXPECT_TRUE(FilesLeft().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignals,
    ::testing::Combine(::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE,
                                         SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGUSR1, SIGXCPU),
                       ::testing::Values(Place::kMenu, Place::kForm, Place::kPrompt,
                                         Place::kTooSmall)),
    [](const auto& info) {
      return SignalName(std::get<0>(info.param)) + PlaceName(std::get<1>(info.param));
    });

// Every other signal whose default action ends a program, where the program waits in a form
// (the real-time signals at both ends of their range).
INSTANTIATE_TEST_SUITE_P(Others, EndingSignals,
                         ::testing::Combine(::testing::Values(SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                                              SIGXFSZ, SIGPWR, SIGIO, SIGSTKFLT,
                                                              SIGRTMIN, SIGRTMIN + 1, SIGRTMAX),
                                            ::testing::Values(Place::kForm)),
                         [](const auto& info) {
                           return SignalName(std::get<0>(info.param)) +
                                  PlaceName(std::get<1>(info.param));
                         });

struct StatusCase {
  int sig;
  int status;  // what the shell's $? says
};

class ShellStatus : public Signals, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(ShellStatus, TellsTheSignal) {
  options_.program = "/bin/sh";
  options_.arguments = {"-c", "\"$0\"; echo \"status $?\"", ORVAPP_BINARY};
  ASSERT_TRUE(StartProgram(&run_, options_));
  ASSERT_TRUE(WaitFor(&run_, [&] { return LooseDifferences(run_, Menu(1)).empty(); }))
      << LooseDifferences(run_, Menu(1));
  pid_t program = ChildOf(run_.pid);
  ASSERT_GT(program, 1);
  kill(program, GetParam().sig);
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(StandardOutput(run_), "status " + std::to_string(GetParam().status) + "\n");
  ExpectTerminalHandedBack();
}

INSTANTIATE_TEST_SUITE_P(Signals, ShellStatus,
                         ::testing::Values(StatusCase{SIGINT, 130}, StatusCase{SIGTERM, 143},
                                           StatusCase{SIGHUP, 129}, StatusCase{SIGQUIT, 131},
                                           StatusCase{SIGUSR1, 138}, StatusCase{SIGXCPU, 152}),
                         [](const auto& info) {
                           return std::string(sigabbrev_np(info.param.sig));
                         });

// ---------------------------------------------------------------------------------------------
// Stop and continue.

class Stops : public Signals, public ::testing::WithParamInterface<Place> {
 protected:
  // Starts the program as the job of the little shell, at the place; notes the job's id.
  void StartJobAt(Place place) {
    options_.program = SelfPath();
    options_.environment["ORVAPP_E2E_JOB_SHELL"] = ORVAPP_BINARY;
    ASSERT_NO_FATAL_FAILURE(StartAt(place));
    int id = 0;
    ASSERT_EQ(std::sscanf(StandardOutput(run_).c_str(), "job %d", &id), 1) << StandardOutput(run_);
    job_ = id;
  }
  pid_t job_ = -1;
};

TEST_P(Stops, AStopHandsTheTerminalBackAndTheContinueTakesItAndDrawsAgain) {
  Place place = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartJobAt(place));
  ASSERT_GT(job_, 1) << "no job to stop";  // kill() of 0 or -1 would reach other processes

  kill(job_, SIGTSTP);
  ASSERT_TRUE(WaitFor(&run_,
                      [&] {
                        return ProcessState(job_) == 'T' &&
                               StandardOutput(run_).find("stopped " + std::to_string(SIGTSTP)) !=
                                   std::string::npos;
                      }))
      << "not stopped: state " << ProcessState(job_) << ", " << StandardOutput(run_);
  ExpectTerminalHandedBack();

  ClearBehindItsBack(&run_);
  kill(run_.pid, SIGUSR1);  // the shell's "fg"
  EXPECT_TRUE(WaitForPlace(place)) << "not drawn again:\n" << RowText(run_, 1);
  EXPECT_TRUE(WaitFor(&run_, [&] { return InRawMode(run_); }));
  EXPECT_FALSE(AutowrapOn(run_));
  if (place != Place::kTooSmall) {
    EXPECT_EQ(CursorOf(run_).visible, place == Place::kForm);
  }

  // It goes on as before, and ends as usual.
  if (place == Place::kForm) {
    SendKeys(&run_, "d");
    EXPECT_TRUE(WaitForText(&run_, kHandleColumn, kFieldRow, "abcd"));
  } else if (place == Place::kMenu) {
    SendKeys(&run_, "\x1b[B\x1b[B\r");
    ASSERT_TRUE(WaitForExit(&run_)) << "QUIT did not end it";
    EXPECT_NE(StandardOutput(run_).find("exit 0"), std::string::npos) << StandardOutput(run_);
    ExpectTerminalHandedBack();
  }
}

INSTANTIATE_TEST_SUITE_P(Places, Stops,
                         ::testing::Values(Place::kMenu, Place::kForm, Place::kPrompt,
                                           Place::kTooSmall),
                         [](const auto& info) { return std::string(PlaceName(info.param)); });

// With no shell above it in its session nothing could ever continue it, so the system does not
// stop the program; it must take the terminal again and carry on.
TEST_F(Signals, AStopThatCannotStopTakesTheTerminalAgainAndCarriesOn) {
  StartAt(Place::kMenu);
  ClearBehindItsBack(&run_);
  SendSignal(&run_, SIGTSTP);
  EXPECT_TRUE(WaitForPlace(Place::kMenu)) << LooseDifferences(run_, Menu(2));
  EXPECT_TRUE(WaitFor(&run_, [&] { return InRawMode(run_); }));
  EXPECT_FALSE(AutowrapOn(run_));
  SendKeys(&run_, "\x1b[B");
  EXPECT_TRUE(WaitFor(&run_, [&] { return LooseDifferences(run_, Menu(3)).empty(); }))
      << LooseDifferences(run_, Menu(3));
}

// SIGSTOP cannot be caught; the continue alone must bring the screen back.
TEST_F(Signals, AContinueAfterAnUncatchableStopDrawsTheScreenAgain) {
  StartAt(Place::kMenu);
  SendSignal(&run_, SIGSTOP);
  ASSERT_TRUE(WaitFor(&run_, [&] { return ProcessState(run_.pid) == 'T'; }));
  ClearBehindItsBack(&run_);
  SendSignal(&run_, SIGCONT);
  EXPECT_TRUE(WaitForPlace(Place::kMenu)) << LooseDifferences(run_, Menu(2));
  SendKeys(&run_, "\x1b[A");
  EXPECT_TRUE(WaitFor(&run_, [&] { return LooseDifferences(run_, Menu(1)).empty(); }));
}

// ---------------------------------------------------------------------------------------------
// The terminal goes away.

class HangUps : public Signals, public ::testing::WithParamInterface<Place> {
 protected:
  // Closes the terminal's other side, as a terminal window closed or a link dropped.
  void CloseTheTerminal() {
    PumpOutput(&run_);
    close(run_.master);
    run_.master = -1;
  }
};

// The program leads its session: the system tells it of the hang-up with SIGHUP.
TEST_P(HangUps, AsTheControllingProcessItEndsWithSighupAtOnce) {
  StartAt(GetParam());
  CloseTheTerminal();
  ASSERT_TRUE(WaitForExit(&run_)) << "still running on a terminal that is gone";
  EXPECT_EQ(ExitSignal(run_), SIGHUP) << "exit status " << ExitStatus(run_);
  EXPECT_TRUE(FilesLeft().empty());
}

// Under a shell that leads the session and ignores SIGHUP, the program learns of the hang-up
// only from the terminal itself: the end of input, an error, a poll that says so. It must not
// spin on them; it ends as for a hang-up.
TEST_P(HangUps, UnderAShellItSeesTheEndOfInputAndEndsAtOnce) {
  options_.program = "/bin/sh";
  options_.arguments = {"-c", "trap '' HUP; \"$0\"; echo \"status $?\"", ORVAPP_BINARY};
  StartAt(GetParam());
  CloseTheTerminal();
  ASSERT_TRUE(WaitForExit(&run_)) << "still running on a terminal that is gone";
  EXPECT_EQ(ExitStatus(run_), 0) << "the shell: signal " << ExitSignal(run_);
  EXPECT_EQ(StandardOutput(run_), "status 129\n");
}

INSTANTIATE_TEST_SUITE_P(Places, HangUps,
                         ::testing::Values(Place::kMenu, Place::kForm, Place::kPrompt,
                                           Place::kTooSmall),
                         [](const auto& info) { return std::string(PlaceName(info.param)); });

// Whether the process waits to write: blocked in write(), or in poll() for room to write (a
// pollfd of its own, read through /proc, that asks for POLLOUT). "running" while it runs.
bool BlockedWriting(pid_t pid) {
  std::string call = ReadProcFile("/proc/" + std::to_string(pid) + "/syscall");
  unsigned long long number = 0, fds = 0, count = 0;
  if (std::sscanf(call.c_str(), "%llu %llx %llx", &number, &fds, &count) < 1) return false;
  if (number == SYS_write) return true;
  if ((number != SYS_poll && number != SYS_ppoll) || count == 0 || count > 16) return false;
  std::vector<pollfd> set(count);
  int mem = open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return false;
  size_t bytes = count * sizeof(pollfd);
  bool read_all =
      pread(mem, set.data(), bytes, static_cast<off_t>(fds)) == static_cast<ssize_t>(bytes);
  close(mem);
  if (!read_all) return false;
  for (const pollfd& p : set) {
    if (p.fd >= 0 && (p.events & POLLOUT)) return true;
  }
  return false;
}

// Waits for the condition with a deadline, without reading what the program writes.
bool WaitWithoutReading(const std::function<bool()>& condition) {
  for (int slices = 0; slices < kDeadlineMs; ++slices) {
    if (condition()) return true;
    poll(nullptr, 0, 1);
  }
  return condition();
}

// Whether a signal waits for the process, not yet taken by it (/proc's SigPnd and ShdPnd).
bool SignalPending(pid_t pid, int sig) {
  std::string status = ReadProcFile("/proc/" + std::to_string(pid) + "/status");
  unsigned long long bit = 1ULL << (sig - 1);
  for (const char* field : {"\nSigPnd:", "\nShdPnd:"}) {
    size_t at = status.find(field);
    if (at != std::string::npos &&
        std::strtoull(status.c_str() + at + std::strlen(field), nullptr, 16) & bit) {
      return true;
    }
  }
  return false;
}

// A terminal that has stopped reading (frozen, or held by flow control further on).
class Stalls : public Signals {
 protected:
  // Brings the program to the place and stops reading what it writes until it is blocked in
  // the middle of a frame, then fills what room the terminal still has, so that it takes not
  // one byte more.
  void StallTheTerminalAt(Place place) {
    ASSERT_NO_FATAL_FAILURE(StartAt(place));
    StallTheTerminal();
  }

  void StallTheTerminal() {
    pid_t pid = Program();
    // Every change of size draws the whole screen again; the harness reads none of it.
    winsize sizes[2] = {{25, 81, 0, 0}, {25, 80, 0, 0}};
    int changes = 0;
    ASSERT_TRUE(WaitWithoutReading([&] {
      if (BlockedWriting(pid)) return true;
      ioctl(run_.master, TIOCSWINSZ, &sizes[changes++ % 2]);
      return false;
    })) << "the program never blocked writing, after "
        << changes << " changes of size";
    int flags = fcntl(run_.slave, F_GETFL);
    fcntl(run_.slave, F_SETFL, flags | O_NONBLOCK);
    while (write(run_.slave, "#", 1) == 1) {
    }
    fcntl(run_.slave, F_SETFL, flags);
  }

  // The process the signals go to: the program itself.
  virtual pid_t Program() const { return run_.pid; }

  // Waits for the program's end without reading the terminal.
  bool WaitForEndWithoutReading() {
    int status = 0;
    run_.exited =
        WaitWithoutReading([&] { return waitpid(run_.pid, &status, WNOHANG) == run_.pid; });
    run_.wait_status = status;
    return run_.exited;
  }
};

class StuckTerminal : public Stalls, public ::testing::WithParamInterface<int> {};

// A signal must still end the program: the restore tries the terminal, gives up on it, puts the
// modes back and ends the program.
TEST_P(StuckTerminal, StillLetsASignalEndTheProgram) {
  ASSERT_NO_FATAL_FAILURE(StallTheTerminalAt(Place::kMenu));
  kill(run_.pid, GetParam());
  ASSERT_TRUE(WaitForEndWithoutReading())
      << "still blocked on the terminal after signal " << GetParam();
  EXPECT_EQ(ExitSignal(run_), GetParam());
  EXPECT_EQ(ModesChanged(run_), "");
}

// Read again once the program has ended, the terminal gets whole sequences: what undoes the
// program's modes is not cut off behind the frame it was writing, and no sequence is left open
// to eat what the shell writes next.
TEST_P(StuckTerminal, ReadAgainItGetsWholeSequencesThatUndoTheModes) {
  ASSERT_NO_FATAL_FAILURE(StallTheTerminalAt(Place::kMenu));
  kill(run_.pid, GetParam());
  ASSERT_TRUE(WaitForEndWithoutReading());
  PumpOutput(&run_);
  EXPECT_TRUE(run_.cursor_visible);  // as libvterm parsed it
  ShowAsOtherOutput(&run_, "$ ls");
  EXPECT_EQ(TextAt(run_, 1, 25, 4), "$ ls") << "row 25: " << RowText(run_, 25);
  // Autowrap on, as libvterm has it: a character past column 80 goes to the next row.
  ShowAsOtherOutput(&run_, "\x1b[1;80Hxy");  // CUP to row 1, column 80
  EXPECT_EQ(TextAt(run_, 80, 1, 1), "x");
  EXPECT_EQ(TextAt(run_, 1, 2, 1), "y") << "no autowrap: row 1 ends in " << TextAt(run_, 75, 1, 6);
}

INSTANTIATE_TEST_SUITE_P(Signals, StuckTerminal,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGSEGV),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

struct SignalPair {
  int first;
  int second;
};

class TwoSignals : public Stalls, public ::testing::WithParamInterface<SignalPair> {};

// A second, different signal that comes once the program has taken the first, in the middle of
// its restore on a terminal that does not read: the terminal's modes are back as they were all
// the same, and the first signal ends the program.
TEST_P(TwoSignals, InARowLeaveTheModesAsTheyWere) {
  auto [first, second] = GetParam();
  ASSERT_NO_FATAL_FAILURE(StallTheTerminalAt(Place::kMenu));
  kill(run_.pid, first);
  // The second comes once the program has taken the first: in the middle of its restore.
  ASSERT_TRUE(WaitWithoutReading([&] { return !SignalPending(run_.pid, first); }));
  kill(run_.pid, second);
  ASSERT_TRUE(WaitForEndWithoutReading());
  EXPECT_EQ(ExitSignal(run_), first);
  EXPECT_EQ(ModesChanged(run_), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, TwoSignals,
                         ::testing::Values(SignalPair{SIGTERM, SIGHUP}, SignalPair{SIGHUP, SIGTERM},
                                           SignalPair{SIGINT, SIGQUIT},
                                           SignalPair{SIGTERM, SIGSEGV}),
                         [](const auto& info) {
                           return std::string(sigabbrev_np(info.param.first)) + "Then" +
                                  sigabbrev_np(info.param.second);
                         });

// How the terminal takes the program's output while stops and continues come.
enum class Reader {
  kReads,   // it reads all along
  kStalls,  // it has stopped reading when the first stop comes, and reads again after the last
};

struct StormCase {
  const char* name;
  Reader reader;
  int rounds;  // stops, each followed by a continue
};

class StopStorm : public Stalls, public ::testing::WithParamInterface<StormCase> {
 protected:
  pid_t Program() const override { return job_; }
  pid_t job_ = -1;
};

// Stops from outside, each with a continue that comes as soon as the program has taken its
// stop, perhaps before the stop has taken effect: each continue wins. The program ends up
// running, in raw mode, the screen drawn again, answering keys.
TEST_P(StopStorm, EndsRunningInRawModeAndAnswersKeys) {
  const StormCase& storm = GetParam();
  // Under a job shell that leaves the terminal to its job, so that the stops are real and a
  // continue from outside finds the program still in the foreground.
  options_.program = SelfPath();
  options_.environment["ORVAPP_E2E_JOB_SHELL"] = ORVAPP_BINARY;
  options_.environment["ORVAPP_E2E_JOB_SHELL_LEAVES_TERMINAL"] = "1";
  ASSERT_NO_FATAL_FAILURE(StartAt(Place::kMenu));
  int id = 0;
  ASSERT_EQ(std::sscanf(StandardOutput(run_).c_str(), "job %d", &id), 1) << StandardOutput(run_);
  job_ = id;
  ASSERT_GT(job_, 1) << "no job to stop";  // kill() of 0 or -1 would reach other processes
  if (storm.reader == Reader::kStalls) {
    ASSERT_NO_FATAL_FAILURE(StallTheTerminal());
  }

  for (int round = 0; round < storm.rounds; ++round) {
    kill(job_, SIGTSTP);
    // Taken by the program, or it has stopped: either way the continue comes now.
    auto taken = [&] { return !SignalPending(job_, SIGTSTP) || ProcessState(job_) == 'T'; };
    if (storm.reader == Reader::kReads) {
      ASSERT_TRUE(WaitFor(&run_, taken)) << "round " << round;
    } else {
      ASSERT_TRUE(WaitWithoutReading(taken)) << "round " << round;
    }
    // Before the last continue the screen is erased behind the program's back (and nothing
    // read), so that what shows afterwards is what that continue drew.
    if (round == storm.rounds - 1) ShowAsOtherOutput(&run_, "\x1b[H\x1b[2J");  // CUP home, ED all
    kill(job_, SIGCONT);
  }

  EXPECT_TRUE(WaitFor(&run_,
                      [&] {
                        return ProcessState(job_) != 'T' && InRawMode(run_) &&
                               LooseDifferences(run_, Menu(2)).empty();
                      }))
      << "state " << ProcessState(job_) << ", raw " << InRawMode(run_) << "\n"
      << LooseDifferences(run_, Menu(2));
  SendKeys(&run_, "\x1b[B");
  EXPECT_TRUE(WaitFor(&run_, [&] { return LooseDifferences(run_, Menu(3)).empty(); }))
      << LooseDifferences(run_, Menu(3));
  EXPECT_FALSE(AutowrapOn(run_));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopStorm,
    ::testing::Values(StormCase{"OneStopOnAStalledTerminal", Reader::kStalls, 1},
                      StormCase{"ManyStopsOnAStalledTerminal", Reader::kStalls, 20},
                      StormCase{"ManyStopsOnATerminalThatReads", Reader::kReads, 50}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Saves and signals.

// The keys of a whole PPE application from the menu, but for the last Enter.
const char kPpeApplication[] =
    "\r"                                 // PPE CODER
    "Handle\rReal Name\r33\rCity\rST\r"  // handle, name, age, city, state
    "5551234567\r5557654321\r"           // the two phone numbers
    "Groups\rOne\rTwo\rThree\r"          // prior groups, three lines of experience
    "None";                              // released PPEs: its Enter comes later

TEST_F(Signals, ASigtermWhileAFormIsFilledLeavesNoFileBehind) {
  StartAt(Place::kForm);
  SendKeys(&run_, "\rReal Name\r");
  ASSERT_TRUE(WaitFor(&run_, [&] { return CursorAt(run_, 14, 12); }));
  SendSignal(&run_, SIGTERM);
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(ExitSignal(run_), SIGTERM);
  EXPECT_TRUE(FilesLeft().empty());
}

TEST_F(Signals, ASigtermAfterTheSaveLeavesTheApplicationAndNoTemporaryFile) {
  ASSERT_TRUE(StartProgram(&run_, options_));
  // Keys typed before the program has the terminal in raw mode would be cooked by it.
  ASSERT_TRUE(WaitFor(&run_, [&] { return LooseDifferences(run_, Menu(1)).empty(); }));
  SendKeys(&run_, std::string(kPpeApplication) + "\r");
  ASSERT_TRUE(WaitFor(&run_, [&] {
    return RowText(run_, 24).find("ORV-PPE.APP") != std::string::npos;
  })) << RowText(run_, 24);
  SendSignal(&run_, SIGTERM);
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(ExitSignal(run_), SIGTERM);
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{"ORV-PPE.APP"});
  ExpectTerminalHandedBack();
}

// Where the path of an open file of another process leads.
std::string PathOfFd(pid_t pid, unsigned long long fd) {
  char path[4096];
  std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

class MidSave : public Signals, public ::testing::WithParamInterface<int> {};

// The save is caught in the act: the program is traced until it calls fsync on the temporary
// file, the signal is made pending there, and the trace let go, so that the signal comes in the
// middle of the save, after the temporary file is written and before it is renamed.
TEST_P(MidSave, ASignalInTheMiddleOfTheSaveRemovesTheTemporaryFile) {
  const int sig = GetParam();
  ASSERT_TRUE(StartProgram(&run_, options_));
  // Keys typed before the program has the terminal in raw mode would be cooked by it.
  ASSERT_TRUE(WaitFor(&run_, [&] { return LooseDifferences(run_, Menu(1)).empty(); }));
  SendKeys(&run_, kPpeApplication);
  ASSERT_TRUE(WaitFor(&run_, [&] { return CursorAt(run_, 59, 20); }))
      << "not at the last field: " << RowText(run_, 20);

  pid_t pid = run_.pid;
  if (ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACESYSGOOD) != 0) {
    GTEST_SKIP() << "cannot trace the program here: " << std::strerror(errno);
  }
  int status = 0;
  ASSERT_EQ(ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr), 0);
  ASSERT_EQ(waitpid(pid, &status, __WALL), pid);
  SendKeys(&run_, "\r");  // the last Enter: the save begins when the program goes on
  ASSERT_EQ(ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr), 0);

  std::string temporary;
  for (int slices = 0; slices < kDeadlineMs && temporary.empty(); ++slices) {
    pid_t r = waitpid(pid, &status, __WALL | WNOHANG);
    if (r == 0) {
      PumpOutput(&run_);  // the program may be writing to the terminal meanwhile
      poll(nullptr, 0, 1);
      continue;
    }
    ASSERT_EQ(r, pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the program ended while traced";
    int inject = 0;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      ASSERT_GT(ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info), 0);
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_fsync) {
        std::string path = PathOfFd(pid, info.entry.args[0]);
        if (path.find("/.ORV-PPE.APP.") != std::string::npos) {
          temporary = path;
          break;
        }
      }
    } else if (status >> 16 != PTRACE_EVENT_STOP) {
      inject = WSTOPSIG(status);  // a signal on its way to the program: let it through
    }
    ASSERT_EQ(ptrace(PTRACE_SYSCALL, pid, nullptr, inject), 0);
  }
  ASSERT_FALSE(temporary.empty()) << "no fsync of the temporary file seen";
  EXPECT_TRUE(std::filesystem::exists(temporary));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/ORV-PPE.APP"));
  kill(pid, sig);  // pending until the program runs on: it comes as the fsync returns
  ASSERT_EQ(ptrace(PTRACE_DETACH, pid, nullptr, nullptr), 0);

  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(ExitSignal(run_), sig) << "exit status " << ExitStatus(run_);
  EXPECT_TRUE(FilesLeft().empty()) << "left: " << (FilesLeft().empty() ? "" : FilesLeft()[0]);
  ExpectTerminalHandedBack();
}

INSTANTIATE_TEST_SUITE_P(Signals, MidSave, ::testing::Values(SIGTERM, SIGUSR1, SIGXCPU, SIGRTMIN),
                         [](const auto& info) { return SignalName(info.param); });

}  // namespace
