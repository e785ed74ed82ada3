// The drop files. A drop file is read as boards write them: CR LF or LF line ends, trailing
// blanks (and a DOS end-of-file byte) not part of a value, lines missing at the end, empty fields
// and values out of range taken as not given.
#include "console/door/drop_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "console/posix/fd_edges.h"

namespace {

// More than any drop file holds; the rest of a larger file is not read.
constexpr size_t kDropFileLimit = 64 * 1024;
// A value quoted in a message is cut to this many characters.
constexpr size_t kQuotedLimit = 40;
// The largest number a field is read as; a longer one is out of range.
constexpr long long kMaxFieldNumber = 999999999;

// DOOR32.SYS's lines.
constexpr int kDoor32CommType = 1;
constexpr int kDoor32Handle = 2;
constexpr int kDoor32MinutesLeft = 9;
constexpr int kDoor32Emulation = 10;
constexpr int kDoor32Node = 11;
// Its comm types and the emulation that has no ANSI.
constexpr long long kCommLocal = 0;
constexpr long long kCommSerial = 1;
constexpr long long kCommTelnet = 2;
constexpr long long kEmulationAscii = 0;

// DOOR.SYS's lines.
constexpr int kDoorSysPort = 1;
constexpr int kDoorSysNode = 4;
constexpr int kDoorSysSecondsLeft = 18;
constexpr int kDoorSysMinutesLeft = 19;
constexpr int kDoorSysGraphics = 20;

// DORINFO1.DEF's lines, and the graphics value that has no ANSI.
constexpr int kDorinfoPort = 4;
constexpr int kDorinfoGraphics = 10;
constexpr int kDorinfoMinutesLeft = 12;
constexpr long long kDorinfoAscii = 0;
// A DORINFO file's name: DORINFO1.DEF, or DORINFOn.DEF for node n on some boards.
constexpr char kDorinfoPrefix[] = "DORINFO";
constexpr char kDorinfoSuffix[] = ".DEF";

struct DropFile {
  std::string path;
  std::vector<std::string> lines;  // line N at index N - 1

  // Line n's value, or "" where the file is shorter.
  const std::string& Line(int n) const {
    static const std::string none;
    return n <= static_cast<int>(lines.size()) ? lines[n - 1] : none;
  }
};

std::string Quoted(const std::string& text) {
  std::string shown = PrintableText(text);
  if (shown.size() > kQuotedLimit) shown = shown.substr(0, kQuotedLimit) + "...";
  return "'" + shown + "'";
}

// The one line of a refusal: the file, the line, and why.
bool Refuse(const DropFile& file, int line, const std::string& why, std::string* error) {
  *error = PrintableText(file.path) + ", line " + std::to_string(line) + ": " + why;
  return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\x1a'; }

// A number of decimal digits with leading blanks allowed, as a field holds it; false for anything
// else or a number too large for any field.
bool ReadFieldNumber(const std::string& text, long long* value) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    if (v > kMaxFieldNumber) return false;
  }
  *value = v;
  return true;
}

// Splits the text at LF; each line without its trailing blanks, CR and end-of-file byte.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  // A byte-order mark, which an editor may put before the first line, is no part of it.
  const std::string bom = "\xEF\xBB\xBF";
  size_t start = text.compare(0, bom.size(), bom) == 0 ? bom.size() : 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && IsBlank(line.back())) line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  // Blank lines at the very end (a last CR LF, an end-of-file byte) are no fields.
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Reads the file whole (up to the limit); false with the reason when it cannot be read.
bool ReadWhole(const std::string& path, std::string* text, std::string* error) {
  // Not blocking: a FIFO without a writer must not hold the door up.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *error = PrintableText(path) + ": cannot read the drop file: " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = PrintableText(path) + ": cannot read the drop file: not a regular file";
    close(fd);
    return false;
  }
  char buffer[4096];
  while (text->size() < kDropFileLimit) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = PrintableText(path) + ": cannot read the drop file: " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    text->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// DOOR.SYS opens with the caller's port, "COM0:" for a local caller.
bool IsComPort(const std::string& line, long long* port) {
  if (line.size() < 4 || (line[0] != 'C' && line[0] != 'c') || (line[1] != 'O' && line[1] != 'o') ||
      (line[2] != 'M' && line[2] != 'm')) {
    return false;
  }
  std::string digits = line.substr(3);
  if (!digits.empty() && digits.back() == ':') digits.pop_back();
  return !digits.empty() && digits[0] != ' ' && ReadFieldNumber(digits, port);
}

// The node, where the line gives one that fits a file name.
void ReadNode(const std::string& line, DoorSettings* settings) {
  long long node;
  if (ReadFieldNumber(line, &node) && node <= kMaxNode) settings->node = static_cast<int>(node);
}

bool ReadDoor32(const DropFile& file, DoorSettings* settings, std::string* error) {
  long long comm;
  if (!ReadFieldNumber(file.Line(kDoor32CommType), &comm) || comm > kCommTelnet) {
    return Refuse(file, kDoor32CommType,
                  "comm type " + Quoted(file.Line(kDoor32CommType)) +
                      " is none of 0 (local), 1 (serial), 2 (telnet)",
                  error);
  }
  if (comm == kCommSerial) {
    return Refuse(file, kDoor32CommType, "comm type 1 (serial) is not supported", error);
  }
  if (comm == kCommLocal) {
    settings->connection = Connection::kTerminal;
  } else {
    const std::string& handle = file.Line(kDoor32Handle);
    long long fd;
    if (!ReadFieldNumber(handle, &fd)) {
      return Refuse(file, kDoor32Handle, Quoted(handle) + " is not a socket descriptor", error);
    }
    struct stat st {};
    if (fd > INT32_MAX || fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) {
      return Refuse(file, kDoor32Handle,
                    "descriptor " + std::to_string(fd) + " is not an open socket", error);
    }
    if (IsListeningSocket(static_cast<int>(fd))) {
      return Refuse(file, kDoor32Handle,
                    "descriptor " + std::to_string(fd) + " is a listening socket, not a caller's",
                    error);
    }
    // A socket that was never connected, or whose connection has not been made, has no caller.
    sockaddr_storage peer{};
    socklen_t peer_size = sizeof peer;
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 &&
        errno == ENOTCONN) {
      return Refuse(file, kDoor32Handle,
                    "descriptor " + std::to_string(fd) + " is a socket with no caller on it",
                    error);
    }
    settings->connection = Connection::kSocket;
    settings->socket = static_cast<int>(fd);
    settings->telnet = true;  // the board has negotiated already: no opening of ours
  }
  long long minutes;
  if (ReadFieldNumber(file.Line(kDoor32MinutesLeft), &minutes)) {
    settings->time_left_s = minutes * kSecondsPerMinute;
  }
  long long emulation;
  if (ReadFieldNumber(file.Line(kDoor32Emulation), &emulation) && emulation == kEmulationAscii) {
    settings->glyphs = GlyphEncoding::kAscii;
  }
  ReadNode(file.Line(kDoor32Node), settings);
  return true;
}

void ReadDoorSys(const DropFile& file, long long port, DoorSettings* settings) {
  settings->connection = port == 0 ? Connection::kTerminal : Connection::kStandardIo;
  ReadNode(file.Line(kDoorSysNode), settings);
  long long left;
  if (ReadFieldNumber(file.Line(kDoorSysMinutesLeft), &left)) {
    settings->time_left_s = left * kSecondsPerMinute;
  } else if (ReadFieldNumber(file.Line(kDoorSysSecondsLeft), &left)) {
    settings->time_left_s = left;
  }
  const std::string& graphics = file.Line(kDoorSysGraphics);
  if (graphics == "NG" || graphics == "ng" || graphics == "7E" || graphics == "7e") {
    settings->glyphs = GlyphEncoding::kAscii;  // no graphics, or a 7-bit caller
  }
}

// DORINFO1.DEF: its port on line 4 (COM0 local), the graphics, the minutes left; no node.
void ReadDorinfo(const DropFile& file, long long port, DoorSettings* settings) {
  settings->connection = port == 0 ? Connection::kTerminal : Connection::kStandardIo;
  long long graphics;
  if (ReadFieldNumber(file.Line(kDorinfoGraphics), &graphics) && graphics == kDorinfoAscii) {
    settings->glyphs = GlyphEncoding::kAscii;
  }
  long long minutes;
  if (ReadFieldNumber(file.Line(kDorinfoMinutesLeft), &minutes)) {
    settings->time_left_s = minutes * kSecondsPerMinute;
  }
}

// Whether the file is named as a DORINFO file is, in any case: DORINFO*.DEF.
bool IsDorinfoName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  const std::string prefix = kDorinfoPrefix, suffix = kDorinfoSuffix;
  return name.size() >= prefix.size() + suffix.size() &&
         name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

bool IsCallersSocket(long long fd, std::string* why) {
  const std::string descriptor = "descriptor " + std::to_string(fd);
  struct stat st {};
  if (fd < 0 || fd > INT32_MAX || fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) {
    *why = descriptor + " is not an open socket";
    return false;
  }
  if (IsListeningSocket(static_cast<int>(fd))) {
    *why = descriptor + " is a listening socket, not a caller's";
    return false;
  }
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &size) != 0 &&
      errno == ENOTCONN) {
    *why = descriptor + " is a socket with no caller on it";
    return false;
  }
  return true;
}

bool ReadDropFile(const std::string& path, DoorSettings* settings, std::string* error) {
  std::string text;
  if (!ReadWhole(path, &text, error)) return false;
  DropFile file{path, SplitLines(text)};
  long long port;
  if (IsComPort(file.Line(kDoorSysPort), &port)) {
    ReadDoorSys(file, port, settings);
    return true;
  }
  if (IsComPort(file.Line(kDorinfoPort), &port)) {
    ReadDorinfo(file, port, settings);
    return true;
  }
  long long comm;
  if (ReadFieldNumber(file.Line(kDoor32CommType), &comm)) return ReadDoor32(file, settings, error);
  if (IsDorinfoName(path)) {
    return Refuse(file, kDorinfoPort,
                  "port " + Quoted(file.Line(kDorinfoPort)) +
                      " is none of COM0 (local), COM1, COM2 ... (a caller)",
                  error);
  }
  return Refuse(file, 1,
                "neither a DOOR32.SYS nor a DOOR.SYS nor a DORINFO1.DEF drop file: it begins " +
                    Quoted(file.Line(1)),
                error);
}
