// What a caller, or whatever holds the program's descriptors, cannot take from it: memory, by
// typing whole applications ahead faster than they are saved; a process, by no longer reading a
// terminal over SSH or the pipe a failed save's report goes to; a character, by passing its
// bytes on slowly. The real program on a pseudo-terminal or a socket pair.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/line_peer.h"
#include "tests/e2e/screen_checks.h"
#include "tests/e2e/terminal_harness.h"
#include "tests/fixtures.h"

namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

// The stalled reader's limit in these tests, in milliseconds (two minutes without the variable).
constexpr int kStalledMs = 300;
constexpr char kStalledVariable[] = "ORVAPP_STALLED_CALLER_MS";
// How long the report of a failed save may wait for a descriptor that takes nothing.
constexpr int kReportWithinMs = 2000;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The application files in a directory, in the order they were saved: by the time in their
// name, then by the number after it (none, -2, -3, ...).
std::vector<std::string> SavedInOrder(const std::string& dir) {
  static const std::regex kName(R"(ORV-PPE-(\d{8}-\d{6})-\d+(?:-(\d+))?\.APP)");
  struct Saved {
    std::string time;
    int number;
    std::string name;
  };
  std::vector<Saved> saved;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    std::smatch m;
    if (!std::regex_match(name, m, kName)) continue;
    saved.push_back({m[1], m[2].matched ? std::stoi(m[2]) : 1, name});
  }
  std::sort(saved.begin(), saved.end(), [](const Saved& a, const Saved& b) {
    return a.time != b.time ? a.time < b.time : a.number < b.number;
  });
  std::vector<std::string> names;
  for (const Saved& s : saved) names.push_back(s.name);
  return names;
}

// The process's anonymous memory in KiB, from /proc; -1 once it is gone.
long AnonymousKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
  }
  return -1;
}

// ---- A flood of whole applications ----

// The answers of application `n`, as typed on a raw line (phone numbers as digits).
std::vector<std::string> FloodAnswers(int n) {
  std::string id = std::to_string(n);
  return {"Caller " + id, "Sam Sample",  "19", "Springfield", "OH",      "5551234567", "5557653200",
          "none",         "Wrote " + id, "",   "second",      "none yet"};
}

// The file application `n` is saved as, but for its date line (line 3).
std::string FloodFile(int n) {
  std::vector<std::string> answers = FloodAnswers(n);
  answers[5] = "(555) 123-4567";
  answers[6] = "(555) 765-3200";
  std::string file = fixtures::FileTopBorder;
  file += "\xB3" + std::string(10, ' ') + answers[0] + " filled this to be a PPE CODER\r\n";
  file += "<date>\r\n" + fixtures::FileBottomBorder + "\r\n";
  for (size_t i = 0; i < answers.size(); ++i) {
    file += fixtures::PpeLabels[i + 1] + answers[i] + "\r\n";
  }
  return file;
}

// A saved file with its date line (line 3) put as "<date>".
std::string WithoutDate(const std::string& file) {
  size_t start = 0;
  for (int line = 1; line < 3 && start != std::string::npos; ++line) {
    start = file.find("\r\n", start);
    if (start != std::string::npos) start += 2;
  }
  size_t end = start == std::string::npos ? start : file.find("\r\n", start);
  if (end == std::string::npos) return file;
  return file.substr(0, start) + "<date>" + file.substr(end);
}

class Bounds : public ProgramInTemporaryDirectory {
 protected:
  Bounds() : ProgramInTemporaryDirectory("/tmp/orvapp-bounds-XXXXXX") {}
};

// A caller on --stdio who types whole applications ahead, as fast as the line takes them, for
// seconds: the program's memory stays flat (what it has no room for waits in the line), and
// every application sent is saved, in order, byte for byte.
TEST_F(Bounds, AFloodOfApplicationsKeepsMemoryFlatAndSavesEveryOne) {
  constexpr auto kFloodFor = std::chrono::seconds(3);
  constexpr long kMostAnonymousKiB = 16 * 1024;
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  int small = 1;  // the system makes this its smallest buffer: few applications in flight
  ASSERT_EQ(setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  options_.arguments = {"--stdio", "--max-applications", "0"};
  ASSERT_TRUE(StartOnLine(&run_, options_, ends));
  LinePeer peer;
  AttachPeer(&run_, &peer);
  ASSERT_EQ(fcntl(run_.master, F_SETFL, fcntl(run_.master, F_GETFL) | O_NONBLOCK), 0);
  ASSERT_TRUE(WaitForText(&run_, 15, 15, "- PPE CODER -"));

  // Each application whole: PPE CODER, the twelve answers, a key for the continue prompt.
  int sent = 0;
  std::string pending;
  long most_kib = 0;
  auto start = Clock::now();
  char sink[65536];
  while (Clock::now() - start < kFloodFor || !pending.empty()) {
    if (pending.empty()) {
      pending = "\r";
      for (const std::string& answer : FloodAnswers(++sent)) pending += answer + "\r";
      pending += "x";
    }
    ssize_t n = write(run_.master, pending.data(), pending.size());
    if (n > 0) pending.erase(0, static_cast<size_t>(n));
    while (read(run_.master, sink, sizeof sink) > 0) {
    }  // the screen is not looked at: what matters is that the line keeps moving
    most_kib = std::max(most_kib, AnonymousKiB(run_.pid));
    if (n <= 0) {
      pollfd p{run_.master, POLLOUT | POLLIN, 0};
      poll(&p, 1, 10);
    }
    ASSERT_LT(Clock::now() - start, kFloodFor + std::chrono::seconds(10)) << "the line stalled";
  }
  // QUIT, once every application is in.
  const std::string quit = "\x1b[B\x1b[B\x1b[B\r";
  for (size_t done = 0; done < quit.size();) {
    ssize_t n = write(run_.master, quit.data() + done, quit.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
    while (read(run_.master, sink, sizeof sink) > 0) {
    }
    most_kib = std::max(most_kib, AnonymousKiB(run_.pid));
    poll(nullptr, 0, 1);
  }
  ASSERT_TRUE(WaitForExit(&run_, 30000)) << "still running after QUIT";
  EXPECT_EQ(ExitStatus(run_), 0) << "signal " << ExitSignal(run_);

  std::vector<std::string> names = SavedInOrder(dir_);
  ASSERT_EQ(static_cast<int>(names.size()), sent) << "every application sent, none lost";
  int wrong = 0;
  for (int i = 0; i < sent && wrong < 3; ++i) {
    std::string file = WithoutDate(ReadFile(dir_ + "/" + names[i]));
    if (file == FloodFile(i + 1)) continue;
    ++wrong;
    ADD_FAILURE() << names[i] << " is not application " << i + 1 << ":\n" << file;
  }
  EXPECT_GT(sent, 20) << "too few to tell";
#if defined(__SANITIZE_ADDRESS__)
  (void)kMostAnonymousKiB;  // the sanitizers' own memory says nothing of the program's
#else
  EXPECT_LT(most_kib, kMostAnonymousKiB) << "anonymous memory grew with the flood";
#endif
}

// ---- Readers that take nothing ----

struct StalledCase {
  const char* name;
  std::vector<std::string> arguments;
  bool given_up;  // a caller's terminal is; a person's own is waited for
};
void PrintTo(const StalledCase& c, std::ostream* os) { *os << c.name; }

class StalledTerminals : public Bounds, public ::testing::WithParamInterface<StalledCase> {};

// A terminal that stops reading while the screen keeps changing: under --stdio (an SSH caller)
// the program ends as at a hang-up once a write has waited the limit, and gives the terminal its
// modes back; on a person's own terminal it waits, and draws on once the terminal reads again.
TEST_P(StalledTerminals, AreGivenUpOnlyWhenTheyAreACallers) {
  const StalledCase& c = GetParam();
  options_.arguments = c.arguments;
  options_.environment[kStalledVariable] = std::to_string(kStalledMs);
  ASSERT_TRUE(StartProgram(&run_, options_));
  ASSERT_TRUE(WaitForMenu(&run_, 1)) << MenuDifferences(run_, 1);
  // From here on nothing is read: to the credits, then back and forth, each a whole screen. The
  // keys come a little apart, so that each screen is drawn (a frame that the keys typed ahead
  // would draw over at once is skipped).
  auto stalled_at = Clock::now();
  auto typing_for = c.given_up ? std::chrono::seconds(8) : std::chrono::seconds(2);
  SendKeys(&run_, "\x1b[B\x1b[B\r");
  for (int key = 0; Clock::now() - stalled_at < typing_for; ++key) {
    poll(nullptr, 0, 100);
    if (write(run_.master, key % 2 == 0 ? " " : "\r", 1) < 0 && errno != EAGAIN) break;
    if (c.given_up && WaitForExitUnread(&run_, 0)) break;
  }
  if (c.given_up) {
    ASSERT_TRUE(WaitForExitUnread(&run_)) << "still running on a terminal that takes nothing";
    EXPECT_GE(Clock::now() - stalled_at, std::chrono::milliseconds(kStalledMs));
    EXPECT_TRUE(ExitSignal(run_) == SIGHUP || ExitStatus(run_) == 129)
        << "status " << ExitStatus(run_) << ", signal " << ExitSignal(run_);
    EXPECT_EQ(ModesChanged(run_), "");
  } else {
    EXPECT_FALSE(WaitForExitUnread(&run_, 0)) << "status " << ExitStatus(run_);
    // The terminal reads again: every screen typed for comes, and the program answers.
    ASSERT_TRUE(
        WaitFor(&run_, [&] { return TextAt(run_, 1, 21, 23) == "Press Enter to Continue"; }));
    SendKeys(&run_, " ");
    ASSERT_TRUE(WaitForMenu(&run_, 3)) << MenuDifferences(run_, 3);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, StalledTerminals, ::testing::Values(
    StalledCase{"StdioOnATty", {"--stdio"}, true},
    StalledCase{"OwnTerminal", {},          false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A failed save on a person's terminal whose standard output is a pipe nobody reads: the
// report is given up after a short limit, and the program ends with the save's status.
TEST_F(Bounds, AFailedSavesReportToAFullPipeEndsWithItsStatus) {
  FullPipe pipe(dir_ + "/stdout");
  ASSERT_TRUE(pipe.made()) << std::strerror(errno);
  const std::string& fifo = pipe.path;
  // No file may grow past 0 bytes: the save's first write fails short, code 101.
  options_.program = "/bin/sh";
  options_.arguments = {"-c", "ulimit -f 0; exec \"$0\" >\"$1\"", ORVAPP_BINARY, fifo};
  ASSERT_TRUE(StartProgram(&run_, options_));
  ASSERT_TRUE(WaitForMenu(&run_, 1)) << MenuDifferences(run_, 1);
  SendKeys(&run_, "\r");
  ASSERT_TRUE(WaitForText(&run_, 4, 11, "Handle"));
  SendKeys(&run_, "Quill\r\r\r\r\r\r\r\r\r\r\r");
  ASSERT_TRUE(WaitFor(&run_, [&] { return CursorOf(run_).row == 20; })) << "not in the last field";
  auto saved_at = Clock::now();
  SendKeys(&run_, "\r");
  ASSERT_TRUE(WaitForExit(&run_, kReportWithinMs + 5000)) << "still writing the report";
  EXPECT_EQ(ExitStatus(run_), 101) << "signal " << ExitSignal(run_);
  EXPECT_GE(Clock::now() - saved_at, std::chrono::milliseconds(kReportWithinMs / 2))
      << "the report was given up before the pipe had a chance";
  EXPECT_EQ(ModesChanged(run_), "");
}

// ---- A character whose bytes come slowly ----

// On a UTF-8 line a character whose bytes arrive apart (a slow link, a client that passes each
// byte on as it comes) is one character all the same: é split 300 ms reaches the file as byte
// 130.
TEST_F(Bounds, ACharacterSplitAcrossSlowReadsIsKept) {
  LinePeer peer;
  peer.cp437 = false;
  options_.arguments = {"--stdio", "--utf8"};
  ASSERT_TRUE(StartOnSocket(&run_, options_));
  AttachPeer(&run_, &peer);
  ASSERT_TRUE(WaitForText(&run_, 15, 15, "- PPE CODER -"));
  SendKeys(&run_, "\r");
  ASSERT_TRUE(WaitForText(&run_, 4, 11, "Handle"));
  SendKeys(&run_, "Ren\xc3");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the link's gap: the point
  SendKeys(&run_, "\xa9");
  ASSERT_TRUE(WaitForText(&run_, 14, 11, "Ren\u00e9")) << "the character is not echoed whole";
  SendKeys(&run_, "\r\r\r\r\r\r\r\r\r\r\r\r");
  ASSERT_TRUE(WaitFor(&run_, [&] {
    return TextAt(run_, 1, 24, 34) == "Your Application has been saved as";
  })) << RowText(run_, 24);
  std::vector<std::string> names = SavedInOrder(dir_);
  ASSERT_EQ(names.size(), 1u);
  std::string file = ReadFile(dir_ + "/" + names[0]);
  EXPECT_NE(file.find(std::string(fixtures::PpeLabels[1]) + "Ren\x82\r\n"), std::string::npos)
      << file;
}

}  // namespace
