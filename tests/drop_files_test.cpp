// The drop files a board hands a door: what each form of DOOR32.SYS, DOOR.SYS and DORINFO1.DEF
// gives, the one line that refuses a file the door cannot run by, naming its line, and the check
// of a socket named on the command line.
#include "console/door/drop_files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/test_helpers.h"

namespace {

// Replaced in a drop file's text: the descriptor of an open socket, of a pipe, of nothing.
constexpr char kSocketMark[] = "{SOCKET}";
// The descriptors' numbers are known only once SetUp has opened them, while the test cases are
// built before that, so the cases carry these marks and Filled puts the numbers in.
constexpr char kPipeMark[] = "{PIPE}";
constexpr char kClosedMark[] = "{CLOSED}";
// The last two are open sockets that no caller is on: one listens, the other was never connected.
constexpr char kListeningMark[] = "{LISTENING}";
constexpr char kUnconnectedMark[] = "{UNCONNECTED}";

// A DOOR32.SYS with the given comm type and handle, in CR LF lines.
std::string Door32(const std::string& comm, const std::string& handle,
                   const std::string& emulation = "1", const std::string& node = "3") {
  return comm + "\r\n" + handle + "\r\n38400\r\nBoard 1.0\r\n17\r\nSam Sample\r\nQuill\r\n" +
         "100\r\n45\r\n" + emulation + "\r\n" + node + "\r\n";
}

// A DOOR.SYS of the 52-line form, in CR LF lines; a shorter form when lines is less.
std::string DoorSys(const std::string& port, int lines = 52, const std::string& graphics = "GR") {
  std::vector<std::string> fields(52, "");
  fields[0] = port;
  fields[3] = "7";  // node
  fields[9] = "Sam Sample";
  // 1500 seconds and 25 minutes are the same limit, so the form cut to 18 lines, which ends with
  // this field, gives the same time as the longer forms.
  fields[17] = "1500";  // seconds left
  fields[18] = "25";    // minutes left
  fields[19] = graphics;
  fields[35] = "Quill";
  std::string text;
  // The fields are indexed without a check, so lines must be at most 52. With 31 lines the text
  // stops before the alias at fields[35] but still has both time fields and the graphics.
  for (int i = 0; i < lines; ++i) text += fields[i] + "\r\n";
  return text;
}

// A DORINFO1.DEF of 13 lines with the given port, graphics and minutes; fewer lines when lines
// is less.
std::string Dorinfo(const std::string& port, const std::string& graphics = "1",
                    const std::string& minutes = "42", int lines = 13) {
  const std::vector<std::string> fields = {
      "The Test Board", "Sysop", "Sample", port, "38400 BAUD,N,8,1", "0", "Sam", "Sample", "Quebec",
      graphics,         "100",   minutes,  "-1"};
  std::string text;
  // As in DoorSys the index is not checked: lines must be at most 13.
  for (int i = 0; i < lines; ++i) text += fields[i] + "\r\n";
  return text;
}

struct DropCase {
  const char* name;
  // May hold descriptor marks, which Write replaces when the file is made.
  std::string text;
  // What it gives when it is taken.
  Connection connection;
  // True in the cases of DOOR32.SYS with comm type 2, false for a local session and for the two
  // other forms.
  bool telnet;
  // kAscii comes from emulation or graphics "0", "NG" and "7E". The other values in the table,
  // even junk such as "ANSI", and a missing line give kCp437.
  GlyphEncoding glyphs;
  // In seconds, though the files mostly give minutes: 42 in a DORINFO1.DEF is 42 * 60 = 2520. It
  // is 0 where the line is missing or is no usable number, such as "-5".
  long long time_left_s;
  // -1 where the file gives no usable node: the line is missing, is not a number ("x9") or is too
  // large ("12345678").
  int node;
};

// Opens one descriptor of each kind a board could name, anew for each test, and writes the drop
// files under bare names, so they land in the current directory.
class DropFileTest : public ::testing::Test {
 protected:
  TempCurrentDir dir;
  // The descriptors start at -1 because googletest runs TearDown even when an ASSERT ends SetUp
  // early; closing -1 merely fails.
  int sockets[2] = {-1, -1};
  int pipe_ends[2] = {-1, -1};
  // A number that was a descriptor and is one no more, for a handle that names nothing.
  int closed = -1;
  int listening = -1;
  int unconnected = -1;  // a socket never connected to anything

  void SetUp() override {
    // A connected pair: sockets[1] is the caller's socket that the door is given, and sockets[0]
    // stays open as its other end.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;  // no name: the system binds it to an abstract one of its own
    // The length covers the family alone, which is what asks Linux to choose a name. With
    // sizeof(address) the name would be a fixed run of zero bytes, and two test processes running
    // at once would collide on it.
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(sa_family_t)), 0);
    // Without this call the socket would be merely unconnected, which is refused with another
    // reason.
    ASSERT_EQ(listen(listening, 1), 0);
    unconnected = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(unconnected, 0);
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    unconnected = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(unconnected, 0);
    // Taken last, so that nothing else SetUp opens gets the freed number. The drop file itself may
    // get it later, which changes nothing: a file is not an open socket either. Descriptor 0 must
    // be open for dup to give a number.
    closed = dup(0);
    close(closed);
  }
  void TearDown() override {
    // The closed number is left out: it may belong to something else by now.
    for (int fd : {sockets[0], sockets[1], pipe_ends[0], pipe_ends[1], listening, unconnected}) {
      close(fd);
    }
  }

  // The text with its descriptor marks replaced.
  std::string Filled(std::string text) const {
    // Each pair is deduced as a const char* and an int, so marks of different lengths can stand in
    // one list. With sockets[1] at 5, the lines "2" and "{SOCKET}" become "2" and "5".
    for (auto [mark, fd] : {std::pair{kSocketMark, sockets[1]}, std::pair{kPipeMark, pipe_ends[0]},
                            std::pair{kClosedMark, closed}, std::pair{kListeningMark, listening},
                            std::pair{kUnconnectedMark, unconnected}}) {
      // Searches from the start again after each replacement until the mark is gone; it ends
      // because the digits put in never form a mark.
      for (size_t at; (at = text.find(mark)) != std::string::npos;) {
        text.replace(at, std::strlen(mark), std::to_string(fd));
      }
    }
    return text;
  }

  void Write(const std::string& name, const std::string& text) {
    // Binary mode keeps the CR LF or LF line ends just as the case gives them. The stream is a
    // temporary, so the file is flushed and closed before the test reads it.
    std::ofstream(name, std::ios::binary) << Filled(text);
  }
};

// DropFileTest is a googletest fixture already, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class DropFilesTaken : public DropFileTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropFilesTaken, GiveTheConnectionAndTheCallersLimits) {
  const DropCase& c = GetParam();
  Write("drop", c.text);
  DoorSettings settings;
  std::string error;
  ASSERT_TRUE(ReadDropFile("drop", &settings, &error)) << error;
  EXPECT_EQ(settings.connection, c.connection);
  // The descriptor is compared only where the connection is a socket; for the others the table
  // says nothing of it.
  if (c.connection == Connection::kSocket) {
    EXPECT_EQ(settings.socket, sockets[1]);
  }
  EXPECT_EQ(settings.telnet, c.telnet);
  EXPECT_FALSE(settings.negotiate) << "the board has negotiated already";
  EXPECT_EQ(settings.glyphs, c.glyphs);
  EXPECT_EQ(settings.time_left_s, c.time_left_s);
  EXPECT_EQ(settings.node, c.node);
}

constexpr Connection kSock = Connection::kSocket;
// A local session, comm type 0 or port COM0, gives the terminal. A port such as COM1 or COM2 gives
// standard input and output, and comm type 2 gives the socket itself.
constexpr Connection kTty = Connection::kTerminal, kStdio = Connection::kStandardIo;
constexpr GlyphEncoding kCp437 = GlyphEncoding::kCp437, kAscii = GlyphEncoding::kAscii;

std::string Lf(std::string text) {
  // Each round shortens the text by one CR, so the loop ends when no CR LF pair is left.
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
  return text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DropFilesTaken, ::testing::Values(
    DropCase{"Door32Telnet",          Door32("2", kSocketMark),              kSock,  true,  kCp437, 45 * 60, 3},
    DropCase{"Door32Local",           Door32("0", "0"),                      kTty,   false, kCp437, 45 * 60, 3},
    DropCase{"Door32LocalAnyHandle",  Door32("0", "junk"),                   kTty,   false, kCp437, 45 * 60, 3},
    DropCase{"Door32LfLines",         Lf(Door32("2", kSocketMark)),          kSock,  true,  kCp437, 45 * 60, 3},
    DropCase{"Door32ByteOrderMark",   "\xEF\xBB\xBF" + Door32("2", kSocketMark), kSock, true,  kCp437, 45 * 60, 3},
    DropCase{"Door32TrailingBlanks",  "2  \r\n" + std::string(kSocketMark) + " \t\r\n38400\r\nB\r\n1\r\nS\r\nQuill  \r\n1\r\n45 \r\n1\r\n3  \r\n\x1a",
                                                                             kSock,  true,  kCp437, 45 * 60, 3},
    DropCase{"Door32Ascii",           Door32("2", kSocketMark, "0"),         kSock,  true,  kAscii, 45 * 60, 3},
    DropCase{"Door32Avatar",          Door32("2", kSocketMark, "2"),         kSock,  true,  kCp437, 45 * 60, 3},
    DropCase{"Door32NodeMissing",     "2\r\n" + std::string(kSocketMark) + "\r\n", kSock, true, kCp437, 0, -1},
    DropCase{"Door32NodeNotANumber",  Door32("2", kSocketMark, "1", "x9"),   kSock,  true,  kCp437, 45 * 60, -1},
    DropCase{"Door32NodeTooLarge",    Door32("2", kSocketMark, "1", "12345678"), kSock, true, kCp437, 45 * 60, -1},
    DropCase{"DoorSysRemote",         DoorSys("COM1:"),                      kStdio, false, kCp437, 25 * 60, 7},
    DropCase{"DoorSysLocal",          DoorSys("COM0:"),                      kTty,   false, kCp437, 25 * 60, 7},
    DropCase{"DoorSysWithoutColon",   DoorSys("COM2"),                       kStdio, false, kCp437, 25 * 60, 7},
    DropCase{"DoorSysShortForm",      DoorSys("COM1:", 31),                  kStdio, false, kCp437, 25 * 60, 7},
    DropCase{"DoorSysSecondsOnly",    DoorSys("COM1:", 18),                  kStdio, false, kCp437, 1500, 7},
    DropCase{"DoorSysNoGraphics",     DoorSys("COM1:", 52, "NG"),            kStdio, false, kAscii, 25 * 60, 7},
    DropCase{"DoorSysSevenBit",       DoorSys("COM1:", 52, "7E"),            kStdio, false, kAscii, 25 * 60, 7},
    DropCase{"DoorSysLfLines",        Lf(DoorSys("COM1:")),                  kStdio, false, kCp437, 25 * 60, 7},
    DropCase{"DoorSysPortOnly",       "COM1:\r\n",                           kStdio, false, kCp437, 0, -1},
    DropCase{"DorinfoRemote",         Dorinfo("COM1"),                       kStdio, false, kCp437, 42 * 60, -1},
    DropCase{"DorinfoLocal",          Dorinfo("COM0"),                       kTty,   false, kCp437, 42 * 60, -1},
    DropCase{"DorinfoPortWithColon",  Dorinfo("COM2:"),                      kStdio, false, kCp437, 42 * 60, -1},
    DropCase{"DorinfoLowerCasePort",  Dorinfo("com1"),                       kStdio, false, kCp437, 42 * 60, -1},
    DropCase{"DorinfoAscii",          Dorinfo("COM1", "0"),                  kStdio, false, kAscii, 42 * 60, -1},
    DropCase{"DorinfoAvatar",         Dorinfo("COM1", "2"),                  kStdio, false, kCp437, 42 * 60, -1},
    DropCase{"DorinfoGraphicsJunk",   Dorinfo("COM1", "ANSI"),               kStdio, false, kCp437, 42 * 60, -1},
    DropCase{"DorinfoMinutesJunk",    Dorinfo("COM1", "1", "-5"),            kStdio, false, kCp437, 0, -1},
    DropCase{"DorinfoNoFossilLine",   Dorinfo("COM1", "1", "42", 12),        kStdio, false, kCp437, 42 * 60, -1},
    DropCase{"DorinfoPortOnly",       Dorinfo("COM1", "1", "42", 4),         kStdio, false, kCp437, 0, -1},
    DropCase{"DorinfoLfLines",        Lf(Dorinfo("COM0", "0")),              kTty,   false, kAscii, 42 * 60, -1},
    DropCase{"DorinfoNumberedBoard",  "2\r\n" + Dorinfo("COM1").substr(Dorinfo("COM1").find('\n') + 1),
                                                                             kStdio, false, kCp437, 42 * 60, -1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct BadDropCase {
  const char* name;
  // Marks may stand here and in the expected line alike; both are filled with the same
  // descriptors.
  std::string text;
  std::string says;  // the part of the line after the file's name
};

class DropFilesRefused : public DropFileTest, public ::testing::WithParamInterface<BadDropCase> {};

TEST_P(DropFilesRefused, InOneLineNamingTheFileAndTheLine) {
  Write("node1.sys", GetParam().text);
  DoorSettings settings;
  std::string error;
  ASSERT_FALSE(ReadDropFile("node1.sys", &settings, &error));
  EXPECT_EQ(error.rfind("node1.sys, " + Filled(GetParam().says), 0), 0u) << error;
  // Text quoted from the file must not break the line. The ControlBytes case shows how: its escape
  // byte comes out as '?'.
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DropFilesRefused, ::testing::Values(
    BadDropCase{"Empty",            "",                                 "line 1: neither a DOOR32.SYS nor a DOOR.SYS"},
    BadDropCase{"BlankLines",       "\r\n\r\n",                         "line 1: neither"},
    BadDropCase{"Text",             "hello\r\nworld\r\n",               "line 1: neither a DOOR32.SYS nor a DOOR.SYS nor a DORINFO1.DEF drop file: it begins 'hello'"},
    BadDropCase{"DorinfoPortMissing", Dorinfo("COM1", "1", "42", 3),    "line 1: neither a DOOR32.SYS nor a DOOR.SYS nor a DORINFO1.DEF drop file: it begins 'The Test Board'"},
    BadDropCase{"ControlBytes",     "\x1b[2J\r\n",                      "line 1: neither a DOOR32.SYS nor a DOOR.SYS nor a DORINFO1.DEF drop file: it begins '?[2J'"},
    BadDropCase{"CommTypeSerial",   Door32("1", "3"),                   "line 1: comm type 1 (serial) is not supported"},
    BadDropCase{"CommTypeUnknown",  Door32("3", kSocketMark),           "line 1: comm type '3' is none of"},
    BadDropCase{"HandleMissing",    "2\r\n",                            "line 2: '' is not a socket descriptor"},
    BadDropCase{"HandleNotANumber", Door32("2", "sock"),                "line 2: 'sock' is not a socket descriptor"},
    BadDropCase{"HandleNegative",   Door32("2", "-1"),                  "line 2: '-1' is not a socket descriptor"},
    BadDropCase{"HandleClosed",     Door32("2", kClosedMark),           "line 2: descriptor {CLOSED} is not an open socket"},
    BadDropCase{"HandleAPipe",      Door32("2", kPipeMark),             "line 2: descriptor {PIPE} is not an open socket"},
    BadDropCase{"HandleHuge",       Door32("2", "99999999"),            "line 2: descriptor 99999999 is not an open socket"},
    BadDropCase{"HandleListening",  Door32("2", kListeningMark),        "line 2: descriptor {LISTENING} is a listening socket, not a caller's"},
    BadDropCase{"HandleUnconnected", Door32("2", kUnconnectedMark),     "line 2: descriptor {UNCONNECTED} is a socket with no caller on it"},
    BadDropCase{"HandleTooLong",    Door32("2", "99999999999999"),      "line 2: '99999999999999' is not a socket descriptor"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct NamedDropCase {
  const char* name;
  // A DORINFO name counts in lower case and with another digit, as dorinfo3.def shows, but not
  // with another extension, as DORINFO1.TXT shows.
  const char* file;  // the file's name in the directory
  std::string text;
  // Starts with the comma, as it is joined straight to the file's name; empty when the file must
  // be taken.
  std::string says;  // the whole line after the file's name
};

class DropFilesByName : public DropFileTest, public ::testing::WithParamInterface<NamedDropCase> {};

// A DORINFO file whose content tells nothing is known by its name, and refused for its port;
// content that tells the form wins over the name.
TEST_P(DropFilesByName, AreToldByTheirContentFirst) {
  const NamedDropCase& c = GetParam();
  Write(c.file, c.text);
  DoorSettings settings;
  std::string error;
  bool read = ReadDropFile(c.file, &settings, &error);
  EXPECT_EQ(read, c.says.empty()) << error;
  if (!read) {
    // The whole line is compared here, not just its beginning as in DropFilesRefused.
    EXPECT_EQ(error, c.file + Filled(c.says));
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, DropFilesByName, ::testing::Values(
    NamedDropCase{"DorinfoPortMissing", "DORINFO1.DEF", Dorinfo("COM1", "1", "42", 3), ", line 4: port '' is none of COM0 (local), COM1, COM2 ... (a caller)"},
    NamedDropCase{"DorinfoPortLocal",   "DORINFO1.DEF", Dorinfo("LOCAL"),              ", line 4: port 'LOCAL' is none of COM0 (local), COM1, COM2 ... (a caller)"},
    NamedDropCase{"DorinfoPortNoDigit", "dorinfo3.def", Dorinfo("COM"),                ", line 4: port 'COM' is none of COM0 (local), COM1, COM2 ... (a caller)"},
    NamedDropCase{"DorinfoPortBlank",   "DORINFO1.DEF", Dorinfo("COM 1"),              ", line 4: port 'COM 1' is none of COM0 (local), COM1, COM2 ... (a caller)"},
    NamedDropCase{"DorinfoEmpty",       "DORINFO1.DEF", "",                            ", line 4: port '' is none of COM0 (local), COM1, COM2 ... (a caller)"},
    NamedDropCase{"Door32NamedDorinfo", "DORINFO1.DEF", Door32("2", kSocketMark),      ""},
    NamedDropCase{"DorinfoNamedDoor32", "DOOR32.SYS",   Dorinfo("COM1"),               ""},
    NamedDropCase{"OtherNameNoForm",    "DORINFO1.TXT", Dorinfo("LOCAL"),              ", line 1: neither a DOOR32.SYS nor a DOOR.SYS nor a DORINFO1.DEF drop file: it begins 'The Test Board'"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The node from --node is in the settings before the file is read: a file that names a node
// replaces it, one that names none (DORINFO1.DEF, a DOOR32.SYS without line 11) keeps it.
TEST_F(DropFileTest, ANodeGivenBeforeStaysWhereTheFileGivesNone) {
  // The number is the node expected after reading, with 8 set before. The -1 in the DropFilesTaken
  // table is likewise the default that a file without a node leaves as it was.
  const std::pair<std::string, int> cases[] = {{Dorinfo("COM1"), 8},
                                               {"2\r\n" + std::string(kSocketMark) + "\r\n", 8},
                                               {Door32("2", kSocketMark, "1", "x"), 8},
                                               {Door32("2", kSocketMark), 3},
                                               {DoorSys("COM1:"), 7}};
  for (const auto& [text, node] : cases) {
    Write("drop", text);
    DoorSettings settings;
    // Settings are made anew for each case; otherwise a node read from one file could pass for the
    // one given before the next.
    settings.node = 8;
    std::string error;
    ASSERT_TRUE(ReadDropFile("drop", &settings, &error)) << error;
    EXPECT_EQ(settings.node, node) << Printable(text);
  }
}

struct SocketCase {
  const char* name;
  // Kept as text so that it can be a mark; it becomes a number only after Filled.
  std::string descriptor;  // a mark or a number
  std::string says;        // the reason, or "" for a caller's socket
};

class CallersSockets : public DropFileTest, public ::testing::WithParamInterface<SocketCase> {};

// The socket a board names on the command line: open, a socket, not listening, connected.
TEST_P(CallersSockets, AreOpenConnectedSocketsOnly) {
  const SocketCase& c = GetParam();
  std::string why;
  // Parsed as long long because the Huge case does not fit an int: cut to 32 bits, 99999999999
  // would become 1215752191, and the reason must name the number as given.
  bool callers = IsCallersSocket(std::stoll(Filled(c.descriptor)), &why);
  EXPECT_EQ(callers, c.says.empty()) << why;
  // Compared in full, so for a caller's socket the reason must also stay empty.
  EXPECT_EQ(why, Filled(c.says));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, CallersSockets, ::testing::Values(
    SocketCase{"Connected",   kSocketMark,      ""},
    SocketCase{"Pipe",        kPipeMark,        "descriptor {PIPE} is not an open socket"},
    SocketCase{"Closed",      kClosedMark,      "descriptor {CLOSED} is not an open socket"},
    SocketCase{"Negative",    "-1",             "descriptor -1 is not an open socket"},
    SocketCase{"Huge",        "99999999999",    "descriptor 99999999999 is not an open socket"},
    SocketCase{"Listening",   kListeningMark,   "descriptor {LISTENING} is a listening socket, not a caller's"},
    SocketCase{"Unconnected", kUnconnectedMark, "descriptor {UNCONNECTED} is a socket with no caller on it"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(DropFileTest, AMissingDirectoryOrFifoIsUnreadable) {
  ASSERT_EQ(mkdir("dir", 0755), 0);
  // Nothing ever writes to this FIFO. A plain blocking open for reading would wait for a writer
  // forever, so the reader has to refuse it without waiting.
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  for (const char* name : {"missing", "dir", "fifo"}) {
    DoorSettings settings;
    std::string error;
    EXPECT_FALSE(ReadDropFile(name, &settings, &error)) << name;
    // What follows the prefix is left open, since the reason differs between a missing file, a
    // directory and a FIFO.
    EXPECT_EQ(error.rfind(std::string(name) + ": cannot read the drop file: ", 0), 0u) << error;
  }
}

// A file the user may not read, in a child that has given up root so that the mode binds.
TEST_F(DropFileTest, AFileThatMayNotBeReadIsRefused) {
  // The content is one that DropFilesTaken accepts, so a refusal can come only from the file's
  // mode.
  Write("DOOR32.SYS", Door32("0", "0"));
  ASSERT_EQ(chmod("DOOR32.SYS", 0), 0);
  // The child opens the file by a relative name, which needs search permission on the directory.
  // Without it the open would fail with the same "Permission denied", and the test would pass
  // without the file's mode being tried.
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  // A child, because giving up root cannot be undone: the test process still has to clean up and
  // run the tests after this one.
  pid_t pid = fork();
  if (pid == 0) {
    constexpr uid_t kNobody = 65534;
    // Root reads a file whatever its mode, so it has to go first. The order matters: once setuid
    // has succeeded the process may no longer change its groups. An ordinary user skips this, as
    // mode 0 binds the owner too.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      // Leaves by _exit so that the child neither goes on with the test run nor flushes output
      // buffers copied from the parent. Status 2 tells a failure to drop root from a wrong result,
      // which is 1.
      _exit(2);
    }
    DoorSettings settings;
    std::string error;
    // No EXPECT is used in the child: a failure noted there would stay in its own memory, so the
    // result goes back as the exit status.
    bool read = ReadDropFile("DOOR32.SYS", &settings, &error);
    _exit(!read && error.find("DOOR32.SYS: cannot read the drop file: Permission denied") == 0 ? 0
                                                                                               : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal fails here as well. The number printed is the raw wait status, on
  // Linux 256 for exit status 1 and 512 for 2.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
