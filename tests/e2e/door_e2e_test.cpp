// The real program as a door and a telnet service, with one end of a socket pair as the caller's
// line: started by a DOOR32.SYS naming the socket, by --socket naming it, by a DOOR.SYS and a
// DORINFO1.DEF on standard I/O, with --stdio and with --telnet. The test's side turns the code page
// 437 stream into the Unicode its terminal is fed and speaks telnet where the line does. The menu
// cell for cell, the stream ANSI-BBS only, a whole application typed key by key, the window size
// over NAWS, a line dropped anywhere, a caller that stops reading, the idle limit, the descriptors'
// flags given back at every end, a fatal signal, and the drop files refused.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/line_peer.h"
#include "tests/e2e/screen_checks.h"
#include "tests/e2e/terminal_harness.h"
#include "tests/fixtures.h"
#include "tests/test_helpers.h"

namespace {

using namespace e2e;
using namespace std::string_literals;

// The descriptor a board hands its socket on at, and names on DOOR32.SYS's line 2.
constexpr int kLineFd = 7;
// A lost line must end the program within this long.
constexpr int kLostWithinMs = 1000;
// The statuses of a lost line and of a limit that ran out.
constexpr int kExitLost = 129;
constexpr int kExitTimeUp = 124;
// The stalled caller's limit in these tests, in milliseconds (two minutes without the variable).
constexpr int kStalledMs = 300;

const std::string kIacNop = "\xff\xf1";  // a telnet command that means nothing

// How the program is started, and where its line is. Every line here is a socket, which carries
// the caller's telnet as it came: the board has negotiated on it, or (--telnet) the program does.
enum class Way {
  kDoor32,   // DOOR32.SYS, comm type 2: the socket at kLineFd
  kSocket,   // --socket kLineFd --node kSocketNode
  kDoorSys,  // DOOR.SYS on COM1: the socket as standard input and output
  kDorinfo,  // DORINFO1.DEF on COM1: the socket as standard input and output
  kStdio,    // --stdio: the socket as standard input and output
  kTelnet,   // --telnet: standard input and output, negotiated by the program
};

const char* NameOf(Way way) {
  switch (way) {
    case Way::kDoor32:
      return "Door32";
    case Way::kSocket:
      return "Socket";
    case Way::kDoorSys:
      return "DoorSys";
    case Way::kDorinfo:
      return "Dorinfo";
    case Way::kStdio:
      return "Stdio";
    case Way::kTelnet:
      return "Telnet";
  }
  return "";
}

// The node --socket's board names, and the one in the DOOR32.SYS of these tests.
constexpr int kSocketNode = 5;
constexpr int kDoor32Node = 3;

std::string Door32Sys(int comm, const std::string& handle, int emulation = 1) {
  return std::to_string(comm) + "\r\n" + handle +
         "\r\n38400\r\nTest Board 1.0\r\n17\r\nSam Sample\r\nQuill\r\n100\r\n45\r\n" +
         std::to_string(emulation) + "\r\n" + std::to_string(kDoor32Node) + "\r\n";
}

std::string Dorinfo(const std::string& port) {
  return "The Test Board\r\nSysop\r\nSample\r\n" + port +
         "\r\n38400 BAUD,N,8,1\r\n0\r\nSam\r\nSample\r\nQuebec\r\n1\r\n100\r\n42\r\n-1\r\n";
}

std::string DoorSys(const std::string& port) {
  std::vector<std::string> fields(52, "");
  fields[0] = port;
  fields[3] = "4";
  fields[18] = "45";
  fields[19] = "GR";
  fields[35] = "Quill";
  std::string text;
  for (const std::string& f : fields) text += f + "\r\n";
  return text;
}

// The names in a directory that a save may have left: application files and hidden files.
std::vector<std::string> SavedNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("ORV", 0) == 0 || name[0] == '.') names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A caller's TCP connection on the loopback: the caller's end and the board's, accepted. With
// caller_receive_buffer set, the caller's receive buffer is made that small before it connects.
bool ConnectOnLoopback(int* caller, int* board, int caller_receive_buffer = 0) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  *caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool ok = bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            listen(listener, 1) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
            *caller >= 0 &&
            (caller_receive_buffer == 0 ||
             setsockopt(*caller, SOL_SOCKET, SO_RCVBUF, &caller_receive_buffer,
                        sizeof caller_receive_buffer) == 0) &&
            connect(*caller, reinterpret_cast<sockaddr*>(&address), size) == 0;
  *board = ok ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  close(listener);
  return *board >= 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DoorTest : public ProgramInTemporaryDirectory {
 protected:
  DoorTest() : ProgramInTemporaryDirectory("/tmp/orvapp-door-XXXXXX") {}
  static void SetUpTestSuite() {
    // Signals that dump core (SIGXCPU) would leave a core file in the working directory.
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
  }

  LinePeer peer_;

  void WriteDropFile(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }

  // Sets up the given way (its drop file, its arguments with the extra ones after them, telnet on
  // the peer or not) and returns where it has the program's line: its descriptor, or -1 for
  // standard input and output.
  int ChooseWay(Way way, const std::vector<std::string>& extra = {}) {
    int line_fd = -1;
    switch (way) {
      case Way::kDoor32:
        WriteDropFile("DOOR32.SYS", Door32Sys(2, std::to_string(kLineFd)));
        options_.arguments = {"--door", dir_ + "/DOOR32.SYS"};
        line_fd = kLineFd;
        break;
      case Way::kSocket:
        options_.arguments = {"--socket", std::to_string(kLineFd), "--node",
                              std::to_string(kSocketNode)};
        line_fd = kLineFd;
        break;
      case Way::kDoorSys:
        WriteDropFile("DOOR.SYS", DoorSys("COM1:"));
        options_.arguments = {"--door", dir_ + "/DOOR.SYS"};
        break;
      case Way::kDorinfo:
        WriteDropFile("DORINFO1.DEF", Dorinfo("COM1"));
        options_.arguments = {"--door", dir_ + "/DORINFO1.DEF"};
        break;
      case Way::kStdio:
        options_.arguments = {"--stdio"};
        break;
      case Way::kTelnet:
        options_.arguments = {"--telnet"};
        break;
    }
    options_.arguments.insert(options_.arguments.end(), extra.begin(), extra.end());
    // Every way's socket speaks telnet, unless --no-telnet says it is raw.
    peer_.telnet = std::find(extra.begin(), extra.end(), "--no-telnet") == extra.end();
    return line_fd;
  }

  // Starts the program the given way, with the extra arguments after the way's own.
  bool Start(Way way, const std::vector<std::string>& extra = {}) {
    int line_fd = ChooseWay(way, extra);
    if (!StartOnSocket(&run_, options_, line_fd)) return false;
    AttachPeer(&run_, &peer_);
    return true;
  }

  // The menu's cells that differ from what they should be, or "".
  std::string MenuFaults(int highlighted) {
    return ListDifferences(run_, Menu(highlighted), BoldBrightMismatch, 12);
  }

  // Waits for the menu with item `highlighted` lit and the cursor hidden; a failure says what is
  // amiss.
  ::testing::AssertionResult MenuOnLine(int highlighted) {
    if (WaitFor(&run_, [&] { return MenuFaults(highlighted).empty() && !run_.cursor_visible; })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << MenuFaults(highlighted) << (run_.cursor_visible ? " (the cursor shows)" : "");
  }

  // Starts the program the given way, with the extra arguments after the way's own, and waits for
  // its first menu, item 1 lit.
  ::testing::AssertionResult StartAtMenu(Way way, const std::vector<std::string>& extra = {}) {
    if (!Start(way, extra)) return ::testing::AssertionFailure() << "the program did not start";
    return MenuOnLine(1);
  }

  // Starts the program as options_ say on a line the test has made (see StartOnLine), and waits
  // for its first menu.
  ::testing::AssertionResult StartOnLineAtMenu(const int ends[2], int line_fd = -1) {
    if (!StartOnLine(&run_, options_, ends, line_fd)) {
      return ::testing::AssertionFailure() << "the program did not start";
    }
    AttachPeer(&run_, &peer_);
    return MenuOnLine(1);
  }

  // Sends the keys one write each, as a caller's terminal sends them key by key.
  void TypeKeys(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) SendKeys(&run_, key);
  }
};

// ---- The first menu, the stream and the way out ----

class DoorWays : public DoorTest, public ::testing::WithParamInterface<Way> {};

TEST_P(DoorWays, ShowTheMenuCellForCellInAnsiBbsAndQuit) {
  ASSERT_TRUE(StartAtMenu(GetParam()));
  EXPECT_EQ(StreamFaults(peer_.plain), "");
  // Every byte above 127 is a glyph that the menu shows.
  std::set<unsigned char> glyphs;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) glyphs.insert(MenuCell(column, row, 1).glyph);
  }
  for (unsigned char b : peer_.plain) {
    if (b >= 0x80) {
      ASSERT_EQ(glyphs.count(b), 1u) << "byte " << int{b};
    }
  }
  if (GetParam() == Way::kTelnet) {
    EXPECT_EQ(peer_.commands, "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f")
        << "WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO NAWS";
  } else {
    EXPECT_EQ(peer_.commands, "") << "the board negotiated, or the line is raw";
  }
  TypeKeys({"\x1b[A", peer_.telnet ? "\r\0"s : "\r"});  // Up to QUIT, Enter
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(ExitStatus(run_), 0) << "signal " << ExitSignal(run_);
  EXPECT_TRUE(run_.cursor_visible) << "the cursor handed back";
  EXPECT_EQ(StreamFaults(peer_.plain), "");
  EXPECT_EQ(StandardError(run_), "");
  if (GetParam() == Way::kDoor32 || GetParam() == Way::kSocket) {
    EXPECT_EQ(StandardOutput(run_), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, DoorWays,
                         ::testing::Values(Way::kDoor32, Way::kSocket, Way::kDoorSys, Way::kDorinfo,
                                           Way::kStdio, Way::kTelnet),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

TEST_F(DoorTest, Utf8GivesTheGlyphsInUtf8) {
  peer_.cp437 = false;
  ASSERT_TRUE(StartAtMenu(Way::kTelnet, {"--utf8"}));
}

TEST_F(DoorTest, AsciiEmulationGivesTheStandIns) {
  WriteDropFile("DOOR32.SYS", Door32Sys(2, std::to_string(kLineFd), 0));
  options_.arguments = {"--door", dir_ + "/DOOR32.SYS"};
  peer_.telnet = true;
  ASSERT_TRUE(StartOnSocket(&run_, options_, kLineFd));
  AttachPeer(&run_, &peer_);
  ASSERT_TRUE(WaitFor(&run_, [&] { return TextAt(run_, 15, 15, 13) == "- PPE CODER -"; }));
  for (unsigned char b : peer_.plain) ASSERT_LT(b, 0x80) << "a byte above 127";
  EXPECT_EQ(TextAt(run_, 2, 14, 3), "~~~") << "the upper half blocks as their stand-in";
}

// ---- The caller's window over telnet ----

TEST_F(DoorTest, AWindowTooSmallHoldsKeysAndTheRightSizeDrawsAll) {
  peer_.columns = 60;
  peer_.rows = 20;
  options_.columns = 60;
  options_.rows = 20;
  ASSERT_TRUE(Start(Way::kTelnet));
  ASSERT_TRUE(WaitForText(&run_, 1, 1, "orvapp needs 80x18; this terminal is 60x20."));
  SendKeys(&run_, "\x1b[B");  // Down, held
  ResizeCallerWindow(&run_, &peer_, 80, 25);
  ASSERT_TRUE(MenuOnLine(2));
  ResizeCallerWindow(&run_, &peer_, 100, 30);
  ASSERT_TRUE(MenuOnLine(2));
  EXPECT_EQ(StreamFaults(peer_.plain), "");
}

// A caller's window of 22 rows (a terminal with two status lines) shows the menu without rows
// 23 to 25, which show nothing; one of 17 rows is too small for the menu's 18 and says so.
TEST_F(DoorTest, AWindowWithFewerRowsShowsTheScreenWithoutRowsThatShowNothing) {
  peer_.rows = 22;
  options_.rows = 22;
  ASSERT_TRUE(Start(Way::kTelnet));
  auto menu_faults = [&](int highlighted) {
    return ListDifferences(run_, Menu(highlighted), BoldBrightMismatch, 12, 80, 22);
  };
  EXPECT_TRUE(WaitFor(&run_, [&] { return menu_faults(1).empty(); })) << menu_faults(1);
  SendKeys(&run_, "\x1b[B");
  EXPECT_TRUE(WaitFor(&run_, [&] { return menu_faults(2).empty(); })) << menu_faults(2);
  ResizeCallerWindow(&run_, &peer_, 80, 17);
  ASSERT_TRUE(WaitForText(&run_, 1, 1, "orvapp needs 80x18; this terminal is 80x17."));
  ResizeCallerWindow(&run_, &peer_, 80, 25);
  ASSERT_TRUE(MenuOnLine(2));
  EXPECT_EQ(StreamFaults(peer_.plain), "");
}

// Real clients report their window at once. The line starts at 80x25: a report of that size,
// after the first frame, draws nothing again, so the caller gets one clear and one screen, about
// what a door gets without telnet.
TEST_F(DoorTest, AReportOfTheStartingSizeDrawsNothingAgain) {
  TerminalRun door;
  LinePeer door_peer;
  options_.arguments = {"--stdio"};
  ASSERT_TRUE(StartOnSocket(&door, options_));
  AttachPeer(&door, &door_peer);
  ASSERT_TRUE(WaitFor(&door, [&] {
    return ListDifferences(door, Menu(1), BoldBrightMismatch, 1).empty() && !door.cursor_visible;
  }));
  const size_t door_frame = door.output.size();

  peer_.naws_later = true;
  ASSERT_TRUE(StartAtMenu(Way::kTelnet));
  ResizeCallerWindow(&run_, &peer_, 80, 25);
  SendKeys(&run_, "\x1b[B");  // read after the report: the move shows the report was taken
  ASSERT_TRUE(MenuOnLine(2));
  const std::string& plain = peer_.plain;
  size_t clears = 0;
  for (size_t at = plain.find("\x1b[2J"); at != std::string::npos;
       at = plain.find("\x1b[2J", at + 1)) {
    ++clears;
  }
  EXPECT_EQ(clears, 1u) << "one clear";
  EXPECT_LE(run_.output.size(), door_frame * 105 / 100)
      << "the first screen once; the negotiation and one highlight move besides";
  EXPECT_EQ(StreamFaults(plain), "");
}

// A caller's TCP connection: each frame goes at once, not held back for the caller's
// acknowledgement (TCP_NODELAY), and the socket's own setting is back for the board at the end.
TEST_F(DoorTest, ATcpLineSendsEachFrameAtOnceAndGetsItsSettingBack) {
  int caller = -1, board = -1;
  ASSERT_TRUE(ConnectOnLoopback(&caller, &board)) << std::strerror(errno);
  int boards_own = fcntl(board, F_DUPFD_CLOEXEC, 0);  // the board keeps the socket open
  auto no_delay = [&] {
    int on = -1;
    socklen_t length = sizeof on;
    EXPECT_EQ(getsockopt(boards_own, IPPROTO_TCP, TCP_NODELAY, &on, &length), 0);
    return on;
  };
  ASSERT_EQ(no_delay(), 0);
  int line_fd = ChooseWay(Way::kDoor32);
  const int ends[2] = {caller, board};
  ASSERT_TRUE(StartOnLineAtMenu(ends, line_fd));
  EXPECT_NE(no_delay(), 0);
  TypeKeys({"\x1b[A", "\r\0"s});  // Up to QUIT, Enter
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(ExitStatus(run_), 0) << "signal " << ExitSignal(run_);
  EXPECT_EQ(no_delay(), 0) << "the board's own setting";
  close(boards_own);
}

TEST_F(DoorTest, WithoutNawsTheScreenIs80x25) {
  peer_.columns = 0;  // the peer refuses NAWS
  ASSERT_TRUE(StartAtMenu(Way::kTelnet));
}

// How many times `part` stands in `bytes`.
size_t Count(const std::string& bytes, const std::string& part) {
  size_t n = 0;
  for (size_t at = bytes.find(part); at != std::string::npos; at = bytes.find(part, at + 1)) ++n;
  return n;
}

// The request of the cursor's position, which the door sends where no window report comes.
const std::string kPositionRequest = "\x1b[6n";

struct WindowCase {
  const char* name;
  int columns;
  int rows;
};

class LateWindowReports : public DoorTest, public ::testing::WithParamInterface<WindowCase> {};

// A client that answers DO NAWS 25 ms after it reads it (netkit's telnet) gets one screen at the
// size of its window: one clear, and at most 5% more bytes than a caller of 80x25 who reported at
// once, the first menu and one highlight move each.
TEST_P(LateWindowReports, GetOneScreenAtTheirOwnSize) {
  const WindowCase& c = GetParam();
  TerminalRun at_once;
  LinePeer at_once_peer;
  at_once_peer.telnet = true;
  options_.arguments = {"--telnet"};
  ASSERT_TRUE(StartOnSocket(&at_once, options_));
  AttachPeer(&at_once, &at_once_peer);
  for (int item : {1, 2}) {
    if (item == 2) SendKeys(&at_once, "\x1b[B");
    ASSERT_TRUE(WaitFor(&at_once, [&] {
      return ListDifferences(at_once, Menu(item), BoldBrightMismatch, 1).empty();
    }));
  }
  const size_t reference = at_once.output.size();

  peer_.columns = c.columns;
  peer_.rows = c.rows;
  peer_.naws_answer_ms = 25;
  options_.columns = c.columns;
  options_.rows = c.rows;
  ASSERT_TRUE(Start(Way::kTelnet));
  auto menu_faults = [&](int item) {
    return ListDifferences(run_, Menu(item), BoldBrightMismatch, 12, 80, std::min(c.rows, 25));
  };
  // The answer out, then a key: whatever the answer redraws comes before the key's frame.
  ASSERT_TRUE(WaitFor(&run_, [&] {
    return peer_.commands.find("\xff\xfd\x1f") != std::string::npos && peer_.held.empty();
  }));
  SendKeys(&run_, "\x1b[B");
  ASSERT_TRUE(WaitFor(&run_, [&] { return menu_faults(2).empty(); })) << menu_faults(2);
  EXPECT_EQ(Count(peer_.plain, "\x1b[2J"), 1u) << "one clear";
  EXPECT_LE(run_.output.size(), reference * 105 / 100) << "against " << reference;
  EXPECT_EQ(Count(peer_.plain, kPositionRequest), 0u) << "NAWS gave the size";
  EXPECT_EQ(StreamFaults(peer_.plain), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, LateWindowReports,
                         ::testing::Values(WindowCase{"Of80x24", 80, 24},
                                           WindowCase{"Of100x30", 100, 30},
                                           WindowCase{"Of132x50", 132, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A whole application ----

struct TypedField {
  std::string keys;   // typed one byte a write, then Enter
  std::string saved;  // what the file holds after the label
};

// The PPE coder form: the phone numbers as digits, an answer with byte 255 and one with a
// glyph above 127.
const std::vector<TypedField> kPpeFields = {
    {"Quill", "Quill"},
    {"Sam Sample", "Sam Sample"},
    {"19", "19"},
    {"Montr\x82"
     "al",
     "Montr\x82"
     "al"},
    {"QC", "QC"},
    {"5551234567", "(555) 123-4567"},
    {"5557653200", "(555) 765-3200"},
    {"none\xff", "none\xff"},
    {"Wrote two door games", "Wrote two door games"},
    {"", ""},
    {"", ""},
    {"none yet", "none yet"},
};

std::string PpeFile(const ClockReading& c) {
  std::string file = fixtures::FileTopBorder;
  file += "\xB3" + std::string(10, ' ') + "Quill filled this to be a PPE CODER\r\n";
  file += DateLine(c) + "\r\n";
  file += fixtures::FileBottomBorder + "\r\n";
  for (size_t i = 0; i < kPpeFields.size(); ++i)
    file += fixtures::PpeLabels[i + 1] + kPpeFields[i].saved + "\r\n";
  return file;
}

// The keys of the whole form: every byte its own write; over telnet a command between some of
// them, byte 255 doubled, and Enter as CR NUL, CR LF and CR in turn.
std::vector<std::string> PpeKeys(bool telnet, const std::string& raw_enter = "\r") {
  std::vector<std::string> keys;
  const std::string enters[3] = {"\r\0"s, "\r\n", "\r"};
  int n = 0;
  for (const TypedField& field : kPpeFields) {
    for (char c : field.keys) {
      // Byte 255 doubled over telnet.
      keys.push_back(std::string(telnet && c == '\xff' ? 2 : 1, c));
      if (telnet && ++n % 3 == 0) keys.push_back(kIacNop);
    }
    keys.push_back(telnet ? enters[n++ % 3] : raw_enter);
  }
  return keys;
}

// ---- The caller's terminal asked its size ----

struct AskedCase {
  const char* name;
  Way way;
  std::vector<std::string> extra;
  bool refuses_naws;
};

class SizeAsked : public DoorTest, public ::testing::WithParamInterface<AskedCase> {};

// No window report comes (a raw line, a board that kept it, a client that refuses NAWS): the
// caller's terminal of 24 rows, asked where the cursor stops at the bottom right, says so, and the
// caller gets the screen without its blank row 23; the saved message and the prompt stand on the
// window's last two rows.
TEST_P(SizeAsked, ACallerOf24RowsSeesTheMessageAndThePromptOnTheirOwnRows) {
  const AskedCase& c = GetParam();
  constexpr int kRows = 24;
  options_.rows = kRows;
  if (c.refuses_naws) peer_.columns = 0;
  ASSERT_TRUE(Start(c.way, c.extra));
  run_.answer_queries = true;  // the terminal answers from its 24 rows
  auto menu_faults = [&](int highlighted) {
    return ListDifferences(run_, Menu(highlighted), BoldBrightMismatch, 12, 80, kRows);
  };
  ASSERT_TRUE(WaitFor(&run_, [&] { return menu_faults(1).empty() && !run_.cursor_visible; }))
      << menu_faults(1);
  EXPECT_EQ(Count(peer_.plain, kPositionRequest), 1u) << "asked once";
  EXPECT_EQ(Count(peer_.plain, "\x1b[2J"), 1u) << "one screen";
  ClockReading before = ReadLocalClock();
  SendKeys(&run_, "\r");  // PPE CODER
  ASSERT_TRUE(WaitForText(&run_, 4, 11, "Handle"));
  TypeKeys(PpeKeys(peer_.telnet));
  ASSERT_TRUE(WaitFor(&run_, [&] {
    return TextAt(run_, 1, kRows - 1, 34) == "Your Application has been saved as";
  })) << RowText(run_, kRows - 1);
  ClockReading after = ReadLocalClock();
  EXPECT_TRUE(WaitForText(&run_, 1, kRows, "Press Enter to Continue")) << RowText(run_, kRows);
  std::vector<std::string> names = SavedNames(dir_);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(TextAt(run_, 35, kRows - 1, static_cast<int>(names[0].size()) + 4),
            " " + names[0] + "...");
  std::string file = ReadFile(dir_ + "/" + names[0]);
  EXPECT_TRUE(file == PpeFile(before) || file == PpeFile(after)) << Printable(file);
  SendKeys(&run_, "x");  // the continue prompt
  EXPECT_TRUE(WaitFor(&run_, [&] { return menu_faults(1).empty(); })) << menu_faults(1);
  EXPECT_EQ(StreamFaults(peer_.plain), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SizeAsked, ::testing::Values(
    AskedCase{"RawLine",            Way::kStdio,   {"--no-telnet"}, false},
    AskedCase{"BoardKeptTheReport", Way::kDoorSys, {},              false},
    AskedCase{"Door32",             Way::kDoor32,  {},              false},
    AskedCase{"NawsRefused",        Way::kTelnet,  {},              true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Keys typed while the answer is awaited, in the same read as the answer, are the caller's keys:
// none is lost and none is taken for the answer, nor the answer for keys.
TEST_F(DoorTest, KeysTypedWithTheAnswerAreKeptAndTheAnswerTaken) {
  options_.rows = 24;
  ASSERT_TRUE(Start(Way::kDoorSys));
  ASSERT_TRUE(WaitFor(&run_, [&] { return Count(peer_.plain, kPositionRequest) == 1; }));
  SendKeys(&run_, "\x1b[B\x1b[24;80R\x1b[B");  // Down, the answer, Down
  auto menu_faults = [&](int highlighted) {
    return ListDifferences(run_, Menu(highlighted), BoldBrightMismatch, 12, 80, 24);
  };
  ASSERT_TRUE(WaitFor(&run_, [&] { return menu_faults(3).empty(); })) << menu_faults(3);
  EXPECT_EQ(Count(peer_.plain, "\x1b[2J"), 1u) << "one screen, at 24 rows";
}

// The answer in three reads, keys typed between the pieces at a person's pace: every key is
// the caller's, and the answer is taken whole.
TEST_F(DoorTest, AnAnswerInPiecesBetweenKeysIsTakenWhole) {
  options_.rows = 24;
  ASSERT_TRUE(Start(Way::kDorinfo));
  ASSERT_TRUE(WaitFor(&run_, [&] { return Count(peer_.plain, kPositionRequest) == 1; }));
  for (const char* piece : {"\x1b[B\x1b[2", "4;8", "0R\x1b[B"}) {  // Down, the answer, Down
    SendKeys(&run_, piece);
    ASSERT_TRUE(WaitFor(&run_, [&] {
      int unread = -1;
      return ioctl(run_.master, SIOCOUTQ, &unread) == 0 && unread == 0;
    }));
  }
  auto menu_faults = [&](int highlighted) {
    return ListDifferences(run_, Menu(highlighted), BoldBrightMismatch, 12, 80, 24);
  };
  ASSERT_TRUE(WaitFor(&run_, [&] { return menu_faults(3).empty(); })) << menu_faults(3);
  EXPECT_EQ(Count(peer_.plain, "\x1b[2J"), 1u) << "one screen, at 24 rows";
}

// A terminal that says it is smaller than the screen gets the line that says so, and the menu
// once it is large enough.
TEST_F(DoorTest, AnAnswerOfAWindowTooSmallShowsItsLine) {
  options_.columns = 60;
  options_.rows = 20;
  ASSERT_TRUE(Start(Way::kStdio));
  run_.answer_queries = true;
  ASSERT_TRUE(WaitForText(&run_, 1, 1, "orvapp needs 80x18; this terminal is 60x20."));
  ResizeCallerWindow(&run_, &peer_, 80, 25);  // a NAWS report over the board's socket
  ASSERT_TRUE(MenuOnLine(1));
}

// A terminal that never answers gets the screen at 80x25 after a short wait.
TEST_F(DoorTest, NoAnswerLeaves80x25) {
  ASSERT_TRUE(StartAtMenu(Way::kStdio, {"--no-telnet"}));
  EXPECT_EQ(Count(peer_.plain, kPositionRequest), 1u);
}

class DoorApplications : public DoorTest, public ::testing::WithParamInterface<Way> {};

TEST_P(DoorApplications, TypedKeyByKeyAreSavedByteForByte) {
  ASSERT_TRUE(StartAtMenu(GetParam()));
  ClockReading before = ReadLocalClock();
  SendKeys(&run_, peer_.telnet ? "\r\n" : "\r");  // PPE CODER
  ASSERT_TRUE(WaitForText(&run_, 4, 11, "Handle"));
  TypeKeys(PpeKeys(peer_.telnet));
  ASSERT_TRUE(WaitFor(&run_, [&] {
    return TextAt(run_, 1, 24, 34) == "Your Application has been saved as";
  })) << RowText(run_, 24);
  ClockReading after = ReadLocalClock();
  std::vector<std::string> names = SavedNames(dir_);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(TextAt(run_, 35, 24, static_cast<int>(names[0].size()) + 4), " " + names[0] + "...")
      << "the saved message names the file written";
  std::string file = ReadFile(dir_ + "/" + names[0]);
  EXPECT_TRUE(file == PpeFile(before) || file == PpeFile(after)) << file;
  // The node the board gave, or the process id where it gave none.
  int node = GetParam() == Way::kDoor32   ? kDoor32Node
             : GetParam() == Way::kSocket ? kSocketNode
                                          : static_cast<int>(run_.pid);
  const std::string ending = "-" + std::to_string(node) + ".APP";
  EXPECT_EQ(names[0].compare(names[0].size() - ending.size(), ending.size(), ending), 0)
      << names[0];
  EXPECT_EQ(TextAt(run_, 14, 11, 5), "Quill");
  EXPECT_EQ(TextAt(run_, 14, 13, 8), "Montr\u00e9al") << "the glyph of byte 130";
  EXPECT_EQ(StreamFaults(peer_.plain), "");
  SendKeys(&run_, "x");  // the continue prompt
  ASSERT_TRUE(MenuOnLine(1));
}

// A caller's window of 80x24 over NAWS, the size most terminals open at: the screen without its
// blank row 23, a whole application typed key by key, its message and prompt on the window's
// last two rows, the menu again after it; ANSI-BBS all the way.
TEST_F(DoorTest, AWindowOf80x24ShowsTheScreenWithoutABlankRow) {
  constexpr int kRows = 24;
  peer_.rows = kRows;
  options_.rows = kRows;
  auto menu_faults = [&](int highlighted) {
    // Rows 20 to 25 of the menu are blank: without row 23 its first 24 rows are what shows.
    return ListDifferences(run_, Menu(highlighted), BoldBrightMismatch, 12, 80, kRows);
  };
  ASSERT_TRUE(Start(Way::kTelnet));
  ASSERT_TRUE(WaitFor(&run_, [&] { return menu_faults(1).empty() && !run_.cursor_visible; }))
      << menu_faults(1);
  ClockReading before = ReadLocalClock();
  SendKeys(&run_, "\r\n");  // PPE CODER
  ASSERT_TRUE(WaitForText(&run_, 4, 11, "Handle"));
  TypeKeys(PpeKeys(true));
  ASSERT_TRUE(WaitFor(&run_, [&] {
    return TextAt(run_, 1, kRows - 1, 34) == "Your Application has been saved as";
  })) << RowText(run_, kRows - 1);
  ClockReading after = ReadLocalClock();
  EXPECT_TRUE(WaitForText(&run_, 1, kRows, "Press Enter to Continue")) << RowText(run_, kRows);
  EXPECT_EQ(TextAt(run_, 14, 11, 5), "Quill");
  std::vector<std::string> names = SavedNames(dir_);
  ASSERT_EQ(names.size(), 1u);
  std::string file = ReadFile(dir_ + "/" + names[0]);
  EXPECT_TRUE(file == PpeFile(before) || file == PpeFile(after)) << file;
  SendKeys(&run_, "x");  // the continue prompt
  EXPECT_TRUE(WaitFor(&run_, [&] { return menu_faults(1).empty(); })) << menu_faults(1);
}

// A client that turns every LF into CR LF (telnetlib3's) sees every screen as it should be: the
// line carries no LF without its CR. The form, the saved message, the menu after it, each
// highlight.
TEST_P(DoorApplications, ThroughAClientThatTurnsLfIntoCrLfShowEveryScreenRight) {
  peer_.lf_as_crlf = true;
  ASSERT_TRUE(StartAtMenu(GetParam()));
  for (int item : {2, 3}) {
    SendKeys(&run_, "\x1b[B");
    ASSERT_TRUE(MenuOnLine(item));
  }
  TypeKeys({"\x1b[A", "\x1b[A", "\r"});  // PPE CODER
  auto form = [&](const std::string& handle) {
    return ListDifferences(run_, PpeForm(handle), BoldBrightMismatch, 12);
  };
  ASSERT_TRUE(WaitFor(&run_, [&] { return form("").empty(); })) << form("");
  TypeKeys({"Q", "u", "i", "l", "l"});
  ASSERT_TRUE(WaitFor(&run_, [&] { return form("Quill").empty(); })) << form("Quill");
  std::vector<std::string> keys = PpeKeys(peer_.telnet);
  keys.erase(keys.begin(), keys.begin() + (peer_.telnet ? 6 : 5));  // "Quill" typed
  TypeKeys(keys);
  ASSERT_TRUE(WaitFor(&run_, [&] {
    return TextAt(run_, 1, 24, 34) == "Your Application has been saved as";
  })) << RowText(run_, 24);
  EXPECT_EQ(TextAt(run_, 14, 11, 5), "Quill");
  EXPECT_EQ(TextAt(run_, 14, 13, 8), "Montr\u00e9al");
  SendKeys(&run_, "x");  // the continue prompt
  ASSERT_TRUE(MenuOnLine(1));
  SendKeys(&run_, "\x1b[B");
  ASSERT_TRUE(MenuOnLine(2));
  EXPECT_EQ(StreamFaults(peer_.plain), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, DoorApplications,
                         ::testing::Values(Way::kDoor32, Way::kSocket, Way::kDorinfo, Way::kStdio,
                                           Way::kTelnet),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

// A board that negotiated telnet and handed the caller's socket on as standard input and output:
// the caller's later window reports are on the line. One mid-menu (its bytes 0 and 80 would be
// Down) and one mid-field, of a new size, move nothing and type nothing: the menu moves by the
// key alone, the screen follows the window, and the Handle is saved exactly as typed.
class SocketsOnStandardIo : public DoorTest, public ::testing::WithParamInterface<Way> {};

TEST_P(SocketsOnStandardIo, TakeTheWindowReportsOutOfWhatIsTyped) {
  ASSERT_TRUE(StartAtMenu(GetParam()));
  ResizeCallerWindow(&run_, &peer_, 80, 25);
  SendKeys(&run_, "\x1b[B");  // Down
  ASSERT_TRUE(MenuOnLine(2));
  SendKeys(&run_, "\x1b[A");  // Up
  ASSERT_TRUE(MenuOnLine(1));
  ClockReading before = ReadLocalClock();
  SendKeys(&run_, "\r");  // PPE CODER
  ASSERT_TRUE(WaitForText(&run_, 4, 11, "Handle"));
  std::vector<std::string> keys = PpeKeys(true);
  TypeKeys({keys[0], keys[1]});  // "Qu"
  ASSERT_TRUE(WaitForText(&run_, 14, 11, "Qu"));
  ResizeCallerWindow(&run_, &peer_, 100, 30);
  TypeKeys(std::vector<std::string>(keys.begin() + 2, keys.end()));
  ASSERT_TRUE(WaitFor(&run_, [&] {
    return TextAt(run_, 1, 24, 34) == "Your Application has been saved as";
  })) << RowText(run_, 24);
  ClockReading after = ReadLocalClock();
  EXPECT_EQ(TextAt(run_, 14, 11, 6), "Quill ");
  std::vector<std::string> names = SavedNames(dir_);
  ASSERT_EQ(names.size(), 1u);
  std::string file = ReadFile(dir_ + "/" + names[0]);
  EXPECT_TRUE(file == PpeFile(before) || file == PpeFile(after)) << Printable(file);
  EXPECT_EQ(peer_.commands, "") << "the board negotiated";
  EXPECT_EQ(StreamFaults(peer_.plain), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, SocketsOnStandardIo,
                         ::testing::Values(Way::kStdio, Way::kDoorSys, Way::kDorinfo),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

// A session that may save one application: the second choice of a kind shows the line that
// says so on row 24 instead of the form, and the menu stays and answers its keys.
TEST_F(DoorTest, PastTheSessionsLimitAKindShowsItsLineInsteadOfTheForm) {
  ASSERT_TRUE(StartAtMenu(Way::kTelnet, {"--max-applications", "1"}));
  SendKeys(&run_, "\r\n");  // PPE CODER
  ASSERT_TRUE(WaitForText(&run_, 4, 11, "Handle"));
  TypeKeys(PpeKeys(true));
  ASSERT_TRUE(WaitForText(&run_, 1, 24, "Your Application has been saved as")) << RowText(run_, 24);
  SendKeys(&run_, "x");  // the continue prompt
  ASSERT_TRUE(MenuOnLine(1));
  for (const char* kind : {"\r\n", "\x1b[B\r\n"}) {  // PPE CODER, then BOARD
    SendKeys(&run_, kind);
    ASSERT_TRUE(WaitForText(&run_, 1, 24, " No more applications can be saved in this session."))
        << RowText(run_, 24);
  }
  SendKeys(&run_, "\x1b[B");  // the menu answers its keys
  ASSERT_TRUE(WaitFor(&run_, [&] { return CellAt(run_, 15, 17).bg == 1; })) << "no highlight";
  EXPECT_EQ(TextAt(run_, 4, 11, 6), "      ") << "no form";
  EXPECT_EQ(SavedNames(dir_).size(), 1u);
}

// A raw line's caller whose terminal ends lines with LF alone: each LF is an Enter, and the
// application is saved as from any other.
TEST_F(DoorTest, ALoneLfIsAnEnterOnARawLine) {
  ASSERT_TRUE(StartAtMenu(Way::kStdio, {"--no-telnet"}));
  ClockReading before = ReadLocalClock();
  SendKeys(&run_, "\n");  // PPE CODER
  ASSERT_TRUE(WaitForText(&run_, 4, 11, "Handle"));
  TypeKeys(PpeKeys(false, "\n"));
  ASSERT_TRUE(WaitFor(&run_, [&] {
    return TextAt(run_, 1, 24, 34) == "Your Application has been saved as";
  })) << RowText(run_, 24);
  ClockReading after = ReadLocalClock();
  std::vector<std::string> names = SavedNames(dir_);
  ASSERT_EQ(names.size(), 1u);
  std::string file = ReadFile(dir_ + "/" + names[0]);
  EXPECT_TRUE(file == PpeFile(before) || file == PpeFile(after)) << file;
}

// On a caller's line a new screen starts with a clear in its own background, so that what a
// client drew its own way cannot stay under it (old form text under the menu after QUIT): the
// form over the menu, the menu over the saved form.
TEST_F(DoorTest, ANewScreenStartsWithAClear) {
  ASSERT_TRUE(StartAtMenu(Way::kTelnet));
  // The bytes from `from` on start with the cursor hidden or not, a colour, then the clear.
  auto starts_with_clear = [&](size_t from) {
    static const std::regex clear("^(\x1b\\[\\?25[lh])?\x1b\\[[0-9;]*m\x1b\\[2J");
    std::string frame = peer_.plain.substr(from, 40);
    return std::regex_search(frame, clear) ? "" : "the frame begins " + Printable(frame);
  };
  size_t at = peer_.plain.size();
  SendKeys(&run_, "\r");  // PPE CODER
  ASSERT_TRUE(WaitForText(&run_, 4, 11, "Handle"));
  EXPECT_EQ(starts_with_clear(at), "");
  TypeKeys(PpeKeys(true));
  ASSERT_TRUE(WaitForText(&run_, 1, 24, "Your Application has been saved"));
  at = peer_.plain.size();
  SendKeys(&run_, "x");
  ASSERT_TRUE(MenuOnLine(1));
  at = peer_.plain.find("\x1b[?25l", at);  // the menu's frame, after the prompt's last turns
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(starts_with_clear(at), "");
  TypeKeys({"\x1b[A", "\r\0"s});  // QUIT
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(ExitStatus(run_), 0);
  EXPECT_EQ(StreamFaults(peer_.plain), "");
}

// Two callers on the same node finish their forms in the same moment: each application is
// saved whole under a name of its own, the second one's name numbered.
TEST_F(DoorTest, TwoCallersSavingAtOnceKeepBothFiles) {
  int line_fd = ChooseWay(Way::kDoor32);
  TerminalRun second;
  LinePeer second_peer;
  second_peer.telnet = peer_.telnet;
  ASSERT_TRUE(StartOnSocket(&run_, options_, line_fd));
  ASSERT_TRUE(StartOnSocket(&second, options_, line_fd));
  AttachPeer(&run_, &peer_);
  AttachPeer(&second, &second_peer);
  std::vector<std::string> keys = PpeKeys(true);
  std::string last = keys.back();
  keys.pop_back();
  for (TerminalRun* run : {&run_, &second}) {
    SendKeys(run, "\r\n");
    ASSERT_TRUE(WaitForText(run, 4, 11, "Handle"));
    for (const std::string& key : keys) SendKeys(run, key);
    ASSERT_TRUE(WaitForText(run, 55, 20, "none yet"));
  }
  ClockReading before = ReadLocalClock();
  SendKeys(&run_, last);
  SendKeys(&second, last);
  for (TerminalRun* run : {&run_, &second}) {
    ASSERT_TRUE(WaitForText(run, 1, 24, "Your Application has been saved as ORV-PPE-"))
        << RowText(*run, 24);
  }
  ClockReading after = ReadLocalClock();
  std::vector<std::string> names = SavedNames(dir_);
  ASSERT_EQ(names.size(), 2u);
  // Each caller's message names the file that caller's save wrote.
  std::set<std::string> named;
  for (TerminalRun* run : {&run_, &second}) {
    std::string row = RowText(*run, 24);
    size_t from = std::string("Your Application has been saved as ").size();
    size_t dots = row.find("...", from);
    ASSERT_NE(dots, std::string::npos) << row;
    named.insert(row.substr(from, dots - from));
  }
  EXPECT_EQ(named, std::set<std::string>(names.begin(), names.end()));
  for (const std::string& name : names) {
    EXPECT_EQ(name.rfind("ORV-PPE-", 0), 0u) << name;
    std::string file = ReadFile(dir_ + "/" + name);
    EXPECT_TRUE(file == PpeFile(before) || file == PpeFile(after)) << name;
  }
  // ORV-PPE-YYYYMMDD-hhmmss-3.APP, and in the same second ORV-PPE-YYYYMMDD-hhmmss-3-2.APP.
  const size_t stem = std::string("ORV-PPE-20261222-075500-3").size();
  if (names[0].substr(0, stem) == names[1].substr(0, stem)) {
    EXPECT_EQ(names[0].substr(stem), "-2.APP");  // "-" sorts before "."
    EXPECT_EQ(names[1].substr(stem), ".APP");
  }
}

// ---- A line dropped ----

enum class Place { kMenu, kForm, kPrompt };

struct DropCase {
  const char* name;
  Way way;
  Place place;
};

class DroppedLines : public DoorTest, public ::testing::WithParamInterface<DropCase> {};

// The caller hangs up: the program ends at once with the status of a lost line, not by SIGPIPE,
// and leaves no application file but the one saved before, and no temporary file.
TEST_P(DroppedLines, EndTheProgramAtOnceWithNothingHalfSaved) {
  const DropCase& c = GetParam();
  ASSERT_TRUE(StartAtMenu(c.way));
  if (c.place != Place::kMenu) {
    SendKeys(&run_, "\r");
    ASSERT_TRUE(WaitForText(&run_, 4, 11, "Handle"));
    SendKeys(&run_, "Qu");
    ASSERT_TRUE(WaitForText(&run_, 14, 11, "Qu"));
  }
  if (c.place == Place::kPrompt) {
    SendKeys(&run_, "ill\r\r\r\r\r\r\r\r\r\r\r\r");
    ASSERT_TRUE(WaitForText(&run_, 1, 24, "Your Application has been saved"));
  }
  std::vector<std::string> before = SavedNames(dir_);
  HangUpTerminal(&run_);
  ASSERT_TRUE(WaitForExit(&run_, kLostWithinMs)) << "still running a second later";
  EXPECT_EQ(ExitSignal(run_), 0);
  EXPECT_EQ(ExitStatus(run_), kExitLost);
  EXPECT_EQ(SavedNames(dir_), before);
  EXPECT_EQ(before.size(), c.place == Place::kPrompt ? 1u : 0u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DroppedLines, ::testing::Values(
    DropCase{"Door32AtTheMenu",   Way::kDoor32, Place::kMenu},
    DropCase{"Door32InAForm",     Way::kDoor32, Place::kForm},
    DropCase{"Door32AtThePrompt", Way::kDoor32, Place::kPrompt},
    DropCase{"StdioAtTheMenu",    Way::kStdio,  Place::kMenu},
    DropCase{"StdioInAForm",      Way::kStdio,  Place::kForm},
    DropCase{"StdioAtThePrompt",  Way::kStdio,  Place::kPrompt},
    DropCase{"TelnetAtTheMenu",   Way::kTelnet, Place::kMenu},
    DropCase{"TelnetInAForm",     Way::kTelnet, Place::kForm},
    DropCase{"TelnetAtThePrompt", Way::kTelnet, Place::kPrompt}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A save that fails as the caller hangs up: the program still ends with the save's own code and
// its report on standard error, not as a lost line.
TEST_F(DoorTest, AFailedSaveAsTheCallerHangsUpEndsWithItsReport) {
  ASSERT_TRUE(StartAtMenu(Way::kStdio));
  SendKeys(&run_, "\r");
  ASSERT_TRUE(WaitForText(&run_, 4, 11, "Handle"));
  SendKeys(&run_, "Quill\r\r\r\r\r\r\r\r\r\r\r");
  ASSERT_TRUE(WaitFor(&run_, [&] { return CursorOf(run_).row == 20; })) << "not in the last field";
  // No directory to save in: the create fails with "no such directory".
  ASSERT_EQ(rmdir(dir_.c_str()), 0) << std::strerror(errno);
  // The last Enter is on the line and the caller gone before the program reads it: every write
  // after the failed save finds no one.
  SendSignal(&run_, SIGSTOP);
  ASSERT_TRUE(WaitFor(&run_, [&] { return ProcessState(run_.pid) == 'T'; }));
  SendKeys(&run_, "\r");
  HangUpTerminal(&run_);
  SendSignal(&run_, SIGCONT);
  ASSERT_TRUE(WaitForExit(&run_, kLostWithinMs)) << "still running a second later";
  EXPECT_EQ(ExitSignal(run_), 0);
  EXPECT_EQ(ExitStatus(run_), 3);
  EXPECT_EQ(StandardError(run_), "Runtime error 003 at 0001:0002.\r\n");
}

// A system log of the test's own: a datagram socket in a directory of its own, which the
// program is given through ORVAPP_SYSTEM_LOG in place of /dev/log.
struct TestSystemLog {
  std::string dir;
  std::string path;
  int fd = -1;

  TestSystemLog() {
    char pattern[] = "/tmp/orvapp-log-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir = pattern;
    path = dir + "/log";
    fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~TestSystemLog() {
    if (fd >= 0) close(fd);
    unlink(path.c_str());
    rmdir(dir.c_str());
  }

  // The lines that have come, one a datagram.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    char buffer[2048];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0) {
      lines.emplace_back(buffer, static_cast<size_t>(n));
    }
    return lines;
  }
};

constexpr char kSystemLogVariable[] = "ORVAPP_SYSTEM_LOG";

// Whether the process waits in poll() on the three descriptors of a wait for input (the line,
// the self-pipe, the held stop), as the program does for its next key; read through /proc.
bool WaitsForKeys(pid_t pid) {
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  unsigned long long number = 0, fds = 0, count = 0;
  call >> number >> std::hex >> fds >> count;
  return call && (number == SYS_poll || number == SYS_ppoll) && count == 3;
}

// Waits for the condition with a deadline, without reading what the program writes.
bool WaitWithDeadline(const std::function<bool()>& condition) {
  for (int slices = 0; slices < kDeadlineMs; ++slices) {
    if (condition()) return true;
    poll(nullptr, 0, 1);
  }
  return condition();
}
const std::string kHandBackEnd = "\x1b[?25h";  // DECTCEM, the cursor shown: the hand-back's end

// The one line a failed save's report gives in the system log: priority daemon.err, a time
// stamp, the program's name and process id, the node and the report without its line end.
std::string SystemLogFaults(const std::vector<std::string>& lines, pid_t pid,
                            const std::string& node, const std::string& report) {
  if (lines.size() != 1) return std::to_string(lines.size()) + " lines in the system log";
  const std::string& line = lines[0];
  std::string tail = " orvapp[" + std::to_string(pid) + "]: node " + node + ": " + report;
  const size_t stamp = std::string("<27>Dec 26 08:05:09").size();
  bool formed = line.rfind("<27>", 0) == 0 && line.size() == stamp + tail.size() &&
                line.compare(stamp, std::string::npos, tail) == 0 && line[10] == ' ' &&
                line[13] == ':' && line[16] == ':';
  return formed ? "" : "the system log has: " + line;
}

struct LogCase {
  const char* name;
  Way way;
  const char* node;  // nullptr: the process id
};
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class ErrorOnTheLine : public DoorTest, public ::testing::WithParamInterface<LogCase> {};

// Under inetd standard error is the caller's line too: the report of a failed save goes to the
// system log, one line naming the node, and nothing of it to the caller, whose stream ends with
// the hand-back after the last frame; the status is the save's.
TEST_P(ErrorOnTheLine, AFailedSaveReportsToTheSystemLogAndNotToTheCaller) {
  const LogCase& c = GetParam();
  TestSystemLog log;
  ASSERT_GE(log.fd, 0) << std::strerror(errno);
  options_.error_on_line = true;
  options_.environment[kSystemLogVariable] = log.path;
  ASSERT_TRUE(StartAtMenu(c.way));
  SendKeys(&run_, "\r");  // PPE CODER
  ASSERT_TRUE(WaitForText(&run_, 4, 11, "Handle"));
  std::vector<std::string> keys = PpeKeys(peer_.telnet);
  std::string last = keys.back();
  keys.pop_back();
  TypeKeys(keys);
  ASSERT_TRUE(WaitForText(&run_, 55, 20, "none yet"));
  // No directory to save in: the create fails with "no such directory".
  std::filesystem::remove(dir_ + "/DOOR32.SYS");
  ASSERT_EQ(rmdir(dir_.c_str()), 0) << std::strerror(errno);
  SendKeys(&run_, last);
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(ExitStatus(run_), 3) << "signal " << ExitSignal(run_);
  EXPECT_EQ(run_.output.find("Runtime error"), std::string::npos) << "the report on the line";
  ASSERT_GE(peer_.plain.size(), kHandBackEnd.size());
  EXPECT_EQ(peer_.plain.substr(peer_.plain.size() - kHandBackEnd.size()), kHandBackEnd);
  std::string node = c.node != nullptr ? c.node : std::to_string(run_.pid);
  EXPECT_EQ(SystemLogFaults(log.Lines(), run_.pid, node, "Runtime error 003 at 0001:0002."), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ways, ErrorOnTheLine, ::testing::Values(
    LogCase{"Telnet", Way::kTelnet, nullptr},
    LogCase{"Stdio",  Way::kStdio,  nullptr},
    LogCase{"Door32", Way::kDoor32, "3"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A caller that has stopped reading, with standard error on its line: a failed save still ends
// the program within the limits. The line is filled by a whole redraw (a new window size) that
// the caller does not read; then the whole form comes typed ahead, so that the failed save's
// last frame finds no room: the last frame and the hand-back are given up after their limit,
// and the report goes to the system log, not to the full line.
TEST_F(DoorTest, AFailedSaveOnALineThatNeverReadsEndsWithinTheLimits) {
  TestSystemLog log;
  ASSERT_GE(log.fd, 0) << std::strerror(errno);
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  int small = 1;  // the system makes this its smallest send buffer
  ASSERT_EQ(setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  const int limit_ms = 2000;
  ChooseWay(Way::kTelnet);
  options_.error_on_line = true;
  options_.environment[kSystemLogVariable] = log.path;
  options_.environment["ORVAPP_STALLED_CALLER_MS"] = std::to_string(limit_ms);
  ASSERT_TRUE(StartOnLineAtMenu(ends));
  ASSERT_EQ(rmdir(dir_.c_str()), 0) << std::strerror(errno);
  // The program has taken all the caller sent (the answers to its negotiation, the window's
  // size) and drawn what they call for, and waits for a key.
  ASSERT_TRUE(WaitFor(&run_, [&] {
    int unread = -1;
    return ioctl(run_.master, SIOCOUTQ, &unread) == 0 && unread == 0 && WaitsForKeys(run_.pid);
  }));

  // From here on the caller reads nothing.
  SendKeys(&run_, NawsReport(81, 25));
  int queued = 0;
  ASSERT_TRUE(WaitWithDeadline([&] {
    return ioctl(run_.master, FIONREAD, &queued) == 0 && queued > 3000 && WaitsForKeys(run_.pid);
  })) << "the redraw did not come: "
      << queued << " bytes";
  std::string form = "\r\n";  // PPE CODER
  for (const std::string& key : PpeKeys(true)) form += key;
  auto typed_at = std::chrono::steady_clock::now();
  SendKeys(&run_, form);
  ASSERT_TRUE(WaitForExitUnread(&run_)) << "still running on the full line";
  EXPECT_LT(std::chrono::steady_clock::now() - typed_at, std::chrono::milliseconds(limit_ms))
      << "the end took longer than a write on the line may";
  EXPECT_EQ(ExitStatus(run_), 3) << "signal " << ExitSignal(run_);
  EXPECT_EQ(SystemLogFaults(log.Lines(), run_.pid, std::to_string(run_.pid),
                            "Runtime error 003 at 0001:0002."),
            "");
  PumpOutput(&run_);
  EXPECT_EQ(run_.output.find("Runtime error"), std::string::npos) << "the report on the line";
}

// Standard error elsewhere than the line, on a pipe that takes nothing more (a logger that has
// stopped reading): the report is given up after a frame's limit, and the program ends with the
// save's status all the same.
TEST_F(DoorTest, AReportThatStandardErrorDoesNotTakeIsGivenUpAfterTheLimit) {
  TestSystemLog elsewhere;  // for its directory, which the save's failure leaves alone
  FullPipe pipe(elsewhere.dir + "/stderr");
  ASSERT_TRUE(pipe.made()) << std::strerror(errno);
  const std::string& fifo = pipe.path;
  options_.program = "/bin/sh";
  options_.arguments = {"-c", "exec \"$0\" --stdio 2>\"$1\"", ORVAPP_BINARY, fifo};
  options_.environment["ORVAPP_STALLED_CALLER_MS"] = std::to_string(kStalledMs);
  ASSERT_TRUE(StartOnSocket(&run_, options_));
  AttachPeer(&run_, &peer_);
  ASSERT_TRUE(MenuOnLine(1));
  SendKeys(&run_, "\r");
  ASSERT_TRUE(WaitForText(&run_, 4, 11, "Handle"));
  SendKeys(&run_, "Quill\r\r\r\r\r\r\r\r\r\r\r");
  ASSERT_TRUE(WaitFor(&run_, [&] { return CursorOf(run_).row == 20; })) << "not in the last field";
  ASSERT_EQ(rmdir(dir_.c_str()), 0) << std::strerror(errno);
  auto saved_at = std::chrono::steady_clock::now();
  SendKeys(&run_, "\r");
  ASSERT_TRUE(WaitForExit(&run_)) << "still writing the report to a pipe that takes nothing";
  EXPECT_GE(std::chrono::steady_clock::now() - saved_at, std::chrono::milliseconds(kStalledMs))
      << "given up before the limit";
  EXPECT_EQ(ExitStatus(run_), 3) << "signal " << ExitSignal(run_);
}

// A caller's TCP connection on the loopback, reset instead of closed: the program ends at once.
TEST_F(DoorTest, AResetConnectionEndsTheProgramAtOnce) {
  int caller = -1, board = -1;
  ASSERT_TRUE(ConnectOnLoopback(&caller, &board)) << std::strerror(errno);
  int line_fd = ChooseWay(Way::kDoor32);
  const int ends[2] = {caller, board};
  ASSERT_TRUE(StartOnLineAtMenu(ends, line_fd));
  linger reset{1, 0};  // closed with no linger: the connection is reset
  ASSERT_EQ(setsockopt(run_.master, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
  HangUpTerminal(&run_);
  ASSERT_TRUE(WaitForExit(&run_, kLostWithinMs)) << "still running a second later";
  EXPECT_EQ(ExitSignal(run_), 0);
  EXPECT_EQ(ExitStatus(run_), kExitLost);
}

// A caller whose side stops taking the program's bytes: once a frame has waited for room on the
// line for the limit, the caller counts as gone. The test's side reads nothing more, and the
// program's end of the line holds little, so that a few large frames fill it.
TEST_F(DoorTest, ACallerThatTakesNothingForTheLimitIsGone) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  int small = 1;  // the system makes this its smallest send buffer
  ASSERT_EQ(setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  ChooseWay(Way::kStdio);
  options_.environment["ORVAPP_STALLED_CALLER_MS"] = std::to_string(kStalledMs);
  ASSERT_TRUE(StartOnLineAtMenu(ends));
  auto stalled_at = std::chrono::steady_clock::now();
  // CREDITS, then back to the menu and CREDITS again, and again: each a whole screen, which the
  // line cannot hold.
  SendKeys(&run_, "\x1b[B\x1b[B\r");
  for (int i = 0; i < 8; ++i) SendKeys(&run_, " \r");
  ASSERT_TRUE(WaitForExitUnread(&run_)) << "still running with the line full";
  EXPECT_GE(std::chrono::steady_clock::now() - stalled_at, std::chrono::milliseconds(kStalledMs))
      << "gone before the limit";
  EXPECT_EQ(ExitSignal(run_), 0);
  EXPECT_EQ(ExitStatus(run_), kExitLost);
  EXPECT_EQ(SavedNames(dir_), std::vector<std::string>{});
}

// A caller that reads slowly but steadily is not gone: the limit counts from the last byte the
// line took, not from the start of a frame. On a TCP line with small buffers, the caller reads
// 20 bytes every 10 ms with the limit at 1 s (two minutes and 20 bytes a second, scaled), while it
// goes from the credits to the menu and back; each of those frames takes longer than the limit.
TEST_F(DoorTest, ACallerThatReadsSlowlyIsNotGone) {
  constexpr int kSlowLimitMs = 1000;
  constexpr size_t kBite = 20;
  constexpr int kPaceMs = 10;
  int small = 1;  // the system makes these its smallest buffers
  int caller = -1, board = -1;
  ASSERT_TRUE(ConnectOnLoopback(&caller, &board, small)) << std::strerror(errno);
  ASSERT_EQ(setsockopt(board, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  options_.arguments = {"--stdio", "--utf8"};
  options_.environment["ORVAPP_STALLED_CALLER_MS"] = std::to_string(kSlowLimitMs);
  const int ends[2] = {caller, board};
  ASSERT_TRUE(StartOnLine(&run_, options_, ends));
  auto start = std::chrono::steady_clock::now();
  auto next_key = start;
  const std::string first_key = "\x1b[B\x1b[B\r";  // to the credits; then Enter, back and forth
  size_t taken = 0;
  bool gone = false;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(8) && !gone) {
    if (std::chrono::steady_clock::now() >= next_key) {
      SendKeys(&run_, taken == 0 ? first_key : "\r");
      next_key += std::chrono::milliseconds(500);
    }
    char bite[kBite];
    ssize_t n = read(run_.master, bite, sizeof bite);
    if (n > 0) taken += static_cast<size_t>(n);
    gone = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
    poll(nullptr, 0, kPaceMs);  // the caller's pace
  }
  EXPECT_FALSE(gone) << "the line ended after " << taken << " bytes";
  EXPECT_FALSE(WaitForExitUnread(&run_, 0)) << "status " << ExitStatus(run_);
  EXPECT_GT(taken, 10000u) << "a few whole screens";
}

// ---- The idle limit ----

TEST_F(DoorTest, NoKeyForTheIdleTimeEndsWithTheReasonOnRow25) {
  ASSERT_TRUE(StartAtMenu(Way::kTelnet, {"--idle-seconds", "1"}));
  SendKeys(&run_, "\r");
  ASSERT_TRUE(WaitForText(&run_, 4, 11, "Handle"));
  SendKeys(&run_, "Qu");
  ASSERT_TRUE(WaitForExit(&run_, 3000));
  EXPECT_EQ(ExitStatus(run_), kExitTimeUp) << "signal " << ExitSignal(run_);
  EXPECT_EQ(TextAt(run_, 1, 25, 33), "No key for 1 second: orvapp ends.");
  EXPECT_EQ(TextAt(run_, 14, 11, 2), "Qu") << "the form stays on the screen";
  EXPECT_EQ(SavedNames(dir_), std::vector<std::string>{}) << "the form is not saved";
}

// Only keys keep the idle limit away: a terminal's cursor reports, focus and mouse reports and
// telnet commands every 2 s do not hold off a 5 s limit.
TEST_F(DoorTest, BytesThatAreNoKeysDoNotHoldOffTheIdleLimit) {
  ASSERT_TRUE(StartAtMenu(Way::kTelnet, {"--idle-seconds", "5"}));
  auto started = std::chrono::steady_clock::now();
  const std::string no_keys[] = {kIacNop,  "\x1b[999;999R", kIacNop,
                                 "\x1b[I", "\x1b[<0;3;4M",  "\x1b[O"};
  for (const std::string& bytes : no_keys) {
    if (WaitForExit(&run_, 2000)) break;
    SendKeys(&run_, bytes);
  }
  ASSERT_TRUE(WaitForExit(&run_, 3000)) << "still running after 12 s";
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(7000));
  EXPECT_EQ(ExitStatus(run_), kExitTimeUp) << "signal " << ExitSignal(run_);
  EXPECT_EQ(TextAt(run_, 1, 25, 34), "No key for 5 seconds: orvapp ends.");
}

// While the caller's window is too small for the screen, the idle limit's line shows in place of
// the line that says so.
TEST_F(DoorTest, AWindowTooSmallGetsTheIdleLine) {
  ASSERT_TRUE(StartAtMenu(Way::kTelnet, {"--idle-seconds", "1"}));
  ResizeCallerWindow(&run_, &peer_, 60, 20);
  ASSERT_TRUE(WaitForText(&run_, 1, 1, "orvapp needs 80x18; this terminal is 60x20."));
  ASSERT_TRUE(WaitForExit(&run_, 3000));
  EXPECT_EQ(ExitStatus(run_), kExitTimeUp) << "signal " << ExitSignal(run_);
  EXPECT_EQ(RowText(run_, 1), "No key for 1 second: orvapp ends." + std::string(27, ' '));
  for (int row = 2; row <= 20; ++row) EXPECT_EQ(RowText(run_, row), std::string(60, ' ')) << row;
  EXPECT_EQ(StreamFaults(peer_.plain), "");
}

// The same on a terminal too small, where the door runs on the controlling terminal.
TEST_F(DoorTest, ATerminalTooSmallGetsTheIdleLine) {
  options_.arguments = {"--stdio", "--idle-seconds", "1"};
  ASSERT_TRUE(StartProgram(&run_, options_));
  ASSERT_TRUE(WaitForMenu(&run_, 1)) << MenuDifferences(run_, 1);
  ResizeTerminal(&run_, 60, 20);
  ASSERT_TRUE(WaitForText(&run_, 1, 1, "orvapp needs 80x18; this terminal is 60x20."));
  ASSERT_TRUE(WaitForExit(&run_, 3000));
  EXPECT_EQ(ExitStatus(run_), kExitTimeUp) << "signal " << ExitSignal(run_);
  EXPECT_EQ(TextAt(run_, 1, 1, 33), "No key for 1 second: orvapp ends.");
  EXPECT_EQ(ModesChanged(run_), "");
}

struct LocalCase {
  const char* name;
  const char* file;  // the drop file written, or nullptr
  std::string text;
  std::vector<std::string> arguments;  // DROP stands for the drop file's path
};

class LocalDoors : public DoorTest, public ::testing::WithParamInterface<LocalCase> {};

// Where the line is the terminal, the program runs on it as it does from a shell (the sixteen
// colours of its terminal, its modes given back), with the limits of a door.
TEST_P(LocalDoors, RunOnTheTerminalWithTheLimitsOfADoor) {
  const LocalCase& c = GetParam();
  if (c.file != nullptr) WriteDropFile(c.file, c.text);
  for (std::string a : c.arguments) {
    options_.arguments.push_back(a == "DROP" ? dir_ + "/" + c.file : a);
  }
  options_.arguments.insert(options_.arguments.end(), {"--idle-seconds", "1"});
  ASSERT_TRUE(StartProgram(&run_, options_));
  ASSERT_TRUE(WaitForMenu(&run_, 1)) << MenuDifferences(run_, 1);
  ASSERT_TRUE(WaitForExit(&run_, 3000));
  EXPECT_EQ(ExitStatus(run_), kExitTimeUp) << "signal " << ExitSignal(run_);
  EXPECT_EQ(TextAt(run_, 1, 25, 33), "No key for 1 second: orvapp ends.");
  EXPECT_EQ(ModesChanged(run_), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, LocalDoors, ::testing::Values(
    LocalCase{"Door32Local",  "DOOR32.SYS", Door32Sys(0, "0"), {"--door", "DROP"}},
    LocalCase{"DoorSysCom0",  "DOOR.SYS",   DoorSys("COM0:"),  {"--door", "DROP"}},
    LocalCase{"DorinfoCom0",  "DORINFO1.DEF", Dorinfo("COM0"), {"--door", "DROP"}},
    LocalCase{"StdioOnATty",  nullptr,      "",                {"--stdio"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A lone Esc on the line counts after its delay, and erases the field.
TEST_F(DoorTest, ALoneEscOnTheLineCounts) {
  ASSERT_TRUE(StartAtMenu(Way::kTelnet));
  SendKeys(&run_, "\r\0"s);
  ASSERT_TRUE(WaitForText(&run_, 4, 11, "Handle"));
  SendKeys(&run_, "Quill");
  ASSERT_TRUE(WaitForText(&run_, 14, 11, "Quill"));
  SendKeys(&run_, "\x1b");
  ASSERT_TRUE(WaitForText(&run_, 14, 11, "     ")) << RowText(run_, 11);
  EXPECT_TRUE(CursorAt(run_, 14, 11));
}

// A service set up to hand over its listening socket instead of each connection (inetd's
// "wait", a socket unit without Accept=yes) has no caller: one line says so, status 1.
TEST_F(DoorTest, AListeningSocketIsNoCallersLine) {
  int listening = socket(AF_UNIX, SOCK_STREAM, 0);  // no close-on-exec: the program gets it
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;  // no name: the system binds it to an abstract one of its own
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(sa_family_t)), 0);
  ASSERT_EQ(listen(listening, 1), 0);
  std::string fd = std::to_string(listening);
  options_.program = "/bin/sh";
  options_.arguments = {"-c", "exec \"$0\" --telnet <&" + fd + " >&" + fd, ORVAPP_BINARY};
  DetachedResult result = RunWithoutTerminal(options_);
  close(listening);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(ExitStatus(result), 1) << "signal " << ExitSignal(result);
  EXPECT_EQ(result.standard_error.rfind("orvapp: the connection is a listening socket", 0), 0u)
      << result.standard_error;
  EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1);
}

// A DOOR32.SYS that names a socket never connected to a caller: one line says so, status 1.
TEST_F(DoorTest, AnUnconnectedSocketIsNoCallersLine) {
  int unconnected = socket(AF_INET, SOCK_STREAM, 0);  // no close-on-exec: the program gets it
  ASSERT_GE(unconnected, 0);
  WriteDropFile("DOOR32.SYS", Door32Sys(2, std::to_string(unconnected)));
  options_.arguments = {"--door", dir_ + "/DOOR32.SYS"};
  DetachedResult result = RunWithoutTerminal(options_);
  close(unconnected);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(ExitStatus(result), 1) << "signal " << ExitSignal(result);
  EXPECT_EQ(result.standard_error, "orvapp: " + dir_ + "/DOOR32.SYS, line 2: descriptor " +
                                       std::to_string(unconnected) +
                                       " is a socket with no caller on it\n");
}

// A --socket that names no caller's socket is refused as a drop file's is: one line, status 1.
TEST_F(DoorTest, ASocketArgumentThatIsNoSocketIsRefused) {
  options_.arguments = {"--socket", "0", "--node", "2"};  // standard input: /dev/null
  ASSERT_TRUE(StartOnSocket(&run_, options_, kLineFd));
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(ExitStatus(run_), 1) << "signal " << ExitSignal(run_);
  EXPECT_EQ(StandardError(run_), "orvapp: --socket 0: descriptor 0 is not an open socket\n");
  EXPECT_EQ(run_.output, "") << "bytes sent on the line";
  EXPECT_EQ(StandardOutput(run_), "");
}

// ---- What the board gets back ----

// How a door session ends.
enum class End { kQuit, kIdle, kLineLost, kTerminated };

struct EndCase {
  const char* name;
  End end;
  int status;  // the exit status, or -1 for a death by signal
  int signal;  // the signal, or 0
};

class DoorEnds : public DoorTest, public ::testing::WithParamInterface<EndCase> {
 protected:
  int board_ = -1;  // the board's own descriptor for the program's end of the line

  ~DoorEnds() override {
    if (board_ >= 0) close(board_);
  }

  // The line's file status flags as the board sees them.
  int BoardFlags() const { return fcntl(board_, F_GETFL); }
};

// The board shares the line's open file with the door and goes on using it after the door: the
// flags the program changed (non-blocking) are put back however it ends, a fatal signal included.
TEST_P(DoorEnds, PutTheDescriptorsFlagsBackForTheBoard) {
  const EndCase& c = GetParam();
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  board_ = fcntl(ends[1], F_DUPFD_CLOEXEC, 0);
  ASSERT_GE(board_, 0);
  const int before = BoardFlags();
  ASSERT_EQ(before & O_NONBLOCK, 0);
  std::vector<std::string> extra;
  if (c.end == End::kIdle) extra = {"--idle-seconds", "1"};
  int line_fd = ChooseWay(Way::kDoor32, extra);
  ASSERT_TRUE(StartOnLineAtMenu(ends, line_fd));
  EXPECT_NE(BoardFlags() & O_NONBLOCK, 0) << "the program's writes are bounded in time";
  if (c.end != End::kQuit) {
    SendKeys(&run_, "\r\n");  // PPE CODER
    ASSERT_TRUE(WaitForText(&run_, 4, 11, "Handle"));
  }
  switch (c.end) {
    case End::kQuit:
      TypeKeys({"\x1b[A", "\r\0"s});  // Up to QUIT, Enter
      break;
    case End::kIdle:
      break;
    case End::kLineLost:
      HangUpTerminal(&run_);
      break;
    case End::kTerminated:
      SendSignal(&run_, c.signal);
      break;
  }
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(ExitStatus(run_), c.status);
  EXPECT_EQ(ExitSignal(run_), c.signal);
  EXPECT_EQ(BoardFlags(), before);
  EXPECT_EQ(SavedNames(dir_), std::vector<std::string>{}) << "the form is not saved";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DoorEnds, ::testing::Values(
    EndCase{"Quit",       End::kQuit,       0,           0},
    EndCase{"IdleLimit",  End::kIdle,       kExitTimeUp, 0},
    EndCase{"LineLost",   End::kLineLost,   kExitLost,   0},
    EndCase{"Terminated", End::kTerminated, -1,          SIGTERM},
    EndCase{"Usr1",       End::kTerminated, -1,          SIGUSR1},
    EndCase{"CpuLimit",   End::kTerminated, -1,          SIGXCPU},
    EndCase{"RealTime",   End::kTerminated, -1,          SIGRTMIN}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class EndingSignalsOnALine : public DoorTest, public ::testing::WithParamInterface<int> {};

// A fatal signal during a session: the program dies by it, after it has handed the caller's
// screen back (colours reset, the cursor shown) with the picture left on it.
TEST_P(EndingSignalsOnALine, HandTheCallersScreenBackAndEndTheProgramWithTheSignal) {
  ASSERT_TRUE(StartAtMenu(Way::kTelnet));  // the cursor hidden
  SendSignal(&run_, GetParam());
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(ExitSignal(run_), GetParam());
  EXPECT_TRUE(run_.cursor_visible) << "the cursor handed back";
  EXPECT_EQ(MenuFaults(1), "") << "the picture stays";
  // What the board writes next comes in its own colours, not the program's last.
  ShowAsOtherOutput(&run_, "\x1b[1;1Hx");  // CUP home, then a letter
  ShownCell next = CellAt(run_, 1, 1);
  EXPECT_EQ(next.text, "x");
  EXPECT_EQ(next.fg, 7);
  EXPECT_EQ(next.bg, 0);
  EXPECT_FALSE(next.bold);
  EXPECT_EQ(StreamFaults(peer_.plain), "");
  EXPECT_EQ(StandardError(run_), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalsOnALine,
                         ::testing::Values(SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGPWR,
                                           SIGRTMIN, SIGRTMAX),
                         [](const auto& info) {
                           int sig = info.param;
                           if (sig >= SIGRTMIN) return "RTMIN" + std::to_string(sig - SIGRTMIN);
                           return std::string(sigabbrev_np(sig));
                         });

// ---- Drop files refused ----

struct BadDropFile {
  const char* name;
  const char* file;  // written in the directory; nullptr: none
  std::string text;
  std::string says;  // what the line on standard error holds after "orvapp: DIR/"
};

class BadDropFiles : public DoorTest, public ::testing::WithParamInterface<BadDropFile> {};

TEST_P(BadDropFiles, GiveOneLineAndStatusOneAndSendNothing) {
  const BadDropFile& c = GetParam();
  std::string name = c.file != nullptr ? c.file : "missing.sys";
  if (c.file != nullptr) WriteDropFile(name, c.text);
  options_.arguments = {"--door", dir_ + "/" + name};
  ASSERT_TRUE(StartOnSocket(&run_, options_, kLineFd));
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(ExitStatus(run_), 1) << "signal " << ExitSignal(run_);
  std::string err = StandardError(run_);
  EXPECT_EQ(err.rfind("orvapp: " + dir_ + "/" + c.says, 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(run_.output, "") << "bytes sent on the line";
  EXPECT_EQ(StandardOutput(run_), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, BadDropFiles, ::testing::Values(
    BadDropFile{"Missing",         nullptr,      "",                        "missing.sys: cannot read the drop file: No such file"},
    BadDropFile{"Empty",           "DOOR32.SYS", "",                        "DOOR32.SYS, line 1: neither a DOOR32.SYS nor a DOOR.SYS"},
    BadDropFile{"NotADropFile",    "DOOR32.SYS", "<html>\r\n",              "DOOR32.SYS, line 1: neither a DOOR32.SYS nor a DOOR.SYS"},
    BadDropFile{"Serial",          "DOOR32.SYS", Door32Sys(1, "1"),         "DOOR32.SYS, line 1: comm type 1 (serial) is not supported"},
    BadDropFile{"UnknownCommType", "DOOR32.SYS", Door32Sys(5, "7"),         "DOOR32.SYS, line 1: comm type '5'"},
    BadDropFile{"HandleNotANumber", "DOOR32.SYS", Door32Sys(2, "seven"),    "DOOR32.SYS, line 2: 'seven' is not a socket descriptor"},
    BadDropFile{"HandleNotASocket", "DOOR32.SYS", Door32Sys(2, "0"),        "DOOR32.SYS, line 2: descriptor 0 is not an open socket"},
    BadDropFile{"HandleClosed",    "DOOR32.SYS", Door32Sys(2, "99"),        "DOOR32.SYS, line 2: descriptor 99 is not an open socket"},
    BadDropFile{"DorinfoNoPort",   "DORINFO1.DEF", Dorinfo("LOCAL"),        "DORINFO1.DEF, line 4: port 'LOCAL' is none of COM0 (local), COM1"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
