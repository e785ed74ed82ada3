// The telnet peer and the code page 437 translation of the door tests, and the checks of the
// program's stream against the ANSI-BBS repertoire.
#include "tests/e2e/line_peer.h"

#include <time.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstring>

#include "console/cp437.h"

namespace e2e {

namespace {

// Plays the caller's end of a door's line. AttachPeer puts two hooks on a run: one turns each
// chunk of program output into what the terminal is shown, the other sends a held answer once it
// is due. A chunk loses its telnet layer, is recorded in plain, and only then gets the optional
// line feed change and code page 437 translation. LinePeer carries the state from chunk to chunk,
// so it and the run must outlive the hooks. StreamFaults stands apart and judges bytes from before
// the translation.
constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                        kSe = 240;
constexpr unsigned char kEcho = 1, kSuppressGoAhead = 3, kNaws = 31;

// held_until is set and compared on this clock, which a change of the system's date does not move.
long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// A short write goes on from where it stopped, and EINTR or EAGAIN is tried again. Any other error
// drops the rest without a report, and a negative fd writes nothing.
void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size() && fd >= 0) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string Command(unsigned char verb, unsigned char option) {
  return std::string{static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

// The peer's answer to one of the program's requests.
std::string Answer(const LinePeer& peer, unsigned char verb, unsigned char option) {
  if (verb == kWill && (option == kEcho || option == kSuppressGoAhead)) return Command(kDo, option);
  if (verb == kDo && option == kNaws) {
    if (peer.columns == 0) return Command(kWont, kNaws);
    if (peer.naws_later) return Command(kWill, kNaws);
    return Command(kWill, kNaws) + NawsReport(peer.columns, peer.rows);
  }
  // Other requests get no reply, not even a refusal.
  return "";
}

// Takes the telnet layer off the bytes, answering as it goes; returns the plain bytes.
std::string TakeTelnet(LinePeer* peer, int fd, std::string bytes) {
  std::string plain;
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    size_t left = bytes.size() - i;
    if (b == '\r') {
      if (left < 2) break;  // its NUL or LF may still come
      plain.push_back('\r');
      // CR NUL is telnet's bare CR, so the NUL is dropped. Of CR LF only the CR is consumed here;
      // the LF passes as a plain byte on the next round.
      i += bytes[i + 1] == '\0' ? 2 : 1;
      continue;
    }
    if (b != kIac) {
      plain.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    if (left < 2) break;
    unsigned char c = static_cast<unsigned char>(bytes[i + 1]);
    // A doubled 255 is one data byte of 255, not a command.
    if (c == kIac) {
      plain.push_back(static_cast<char>(kIac));
      i += 2;
    } else if (c >= kWill && c <= kDont) {
      if (left < 3) break;
      peer->commands += bytes.substr(i, 3);
      unsigned char option = static_cast<unsigned char>(bytes[i + 2]);
      std::string answer = Answer(*peer, c, option);
      // Only the answer to DO NAWS waits, so answers to later requests can overtake it. A second
      // DO NAWS during the wait adds to held and moves the deadline for both.
      if (c == kDo && option == kNaws && peer->naws_answer_ms > 0) {
        peer->held += answer;
        peer->held_until = NowMs() + peer->naws_answer_ms;
      } else {
        WriteAll(fd, answer);
      }
      i += 3;
    } else if (c == kSb) {
      // Without its end the whole subnegotiation stays in pending and is searched again with the
      // next chunk.
      size_t end = bytes.find(std::string{static_cast<char>(kIac), static_cast<char>(kSe)}, i);
      if (end == std::string::npos) break;
      peer->commands += bytes.substr(i, end + 2 - i);
      i = end + 2;
    } else {
      peer->commands += bytes.substr(i, 2);
      i += 2;
    }
  }
  // Each break above leaves i at the start of the unfinished piece; when nothing is left over,
  // this clears pending.
  peer->pending = bytes.substr(i);
  return plain;
}

// The bytes as a client that turns every LF without its CR into CR LF hands them to its
// terminal; cr_before: the byte before them was a CR.
std::string LfAsCrLf(const std::string& bytes, bool cr_before) {
  std::string shown;
  for (char c : bytes) {
    if (c == '\n' && !cr_before) shown.push_back('\r');
    shown.push_back(c);
    cr_before = c == '\r';
  }
  return shown;
}

bool IsAllowedSgr(const std::string& params) {
  size_t start = 0;
  for (;;) {
    size_t end = params.find(';', start);
    std::string p =
        params.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty parameter counts as 0, so "" is a plain reset and "1;;31" reads as 1, 0, 31.
    int v = p.empty() ? 0 : std::atoi(p.c_str());
    // atoi gives 0 for "?1", which would pass the range check without this test.
    bool digits = p.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || !(v == 0 || v == 1 || v == 5 || (v >= 30 && v <= 37) || (v >= 40 && v <= 47))) {
      return false;
    }
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace

std::string NawsReport(int columns, int rows) {
  std::string report = {static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kNaws)};
  // High byte first: 80 by 25 is sent as 0 80 0 25 between the header and IAC SE.
  for (int v : {columns >> 8, columns & 255, rows >> 8, rows & 255}) {
    report.push_back(static_cast<char>(v));
    // A size byte of 255 is doubled, or the program would read it as the start of a command.
    if (v == kIac) report.push_back(static_cast<char>(v));
  }
  return report + std::string{static_cast<char>(kIac), static_cast<char>(kSe)};
}

void AttachPeer(TerminalRun* run, LinePeer* peer) {
  run->on_pump = [run, peer] {
    if (peer->held.empty() || NowMs() < peer->held_until) return;
    WriteAll(run->master, peer->held);
    peer->held.clear();
  };
  run->translate = [run, peer](std::string_view bytes) {
    std::string plain = peer->telnet
                            ? TakeTelnet(peer, run->master, peer->pending + std::string(bytes))
                            : std::string(bytes);
    // Must be read before the chunk is appended, so that a CR LF split between two chunks is not
    // given a second CR.
    bool cr_before = !peer->plain.empty() && peer->plain.back() == '\r';
    peer->plain += plain;
    std::string shown = peer->lf_as_crlf ? LfAsCrLf(plain, cr_before) : plain;
    return peer->cp437 ? Cp437ToUtf8(shown) : shown;
  };
}

void ResizeCallerWindow(TerminalRun* run, LinePeer* peer, int columns, int rows) {
  PumpOutput(run);  // what was drawn for the old size lands on the old size
  vterm_set_size(run->vt, rows, columns);
  // Kept so that a later DO NAWS is answered with the new size.
  peer->columns = columns;
  peer->rows = rows;
  WriteAll(run->master, NawsReport(columns, rows));
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    // A plain char may be negative and would index outside the glyph table.
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20) {
      text.push_back(c);
    } else {
      char glyph[4];
      text.append(glyph, static_cast<size_t>(EncodeUtf8(Cp437Glyphs[b].unicode, glyph)));
    }
  }
  return text;
}

std::string StreamFaults(const std::string& plain) {
  std::string faults;
  auto fault = [&](const std::string& what) {
    if (faults.size() < 2000) faults += what + "\n";
  };
  for (size_t i = 0; i < plain.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(plain[i]);
    if (b == 0x1b) {
      if (i + 1 >= plain.size() || plain[i + 1] != '[') {
        fault("an escape sequence that is not CSI at byte " + std::to_string(i));
        // Only the ESC is skipped; the bytes after it are checked as ordinary ones.
        continue;
      }
      // For ESC [ 1 ; 3 1 m at byte 0, j runs from 2 to 6, giving the parameters "1;31" and the
      // final byte m.
      size_t j = i + 2;
      while (j < plain.size() && plain[j] >= 0x30 && plain[j] <= 0x3F) ++j;
      if (j >= plain.size()) {
        fault("a CSI sequence cut off at the end");
        break;
      }
      std::string params = plain.substr(i + 2, j - i - 2);
      char final = plain[j];
      std::string seq = "CSI " + params + final;
      bool numbers = params.find_first_not_of("0123456789;") == std::string::npos;
      bool ok = (final == 'm' && IsAllowedSgr(params)) ||
                (std::strchr("HJKABCD", final) != nullptr && numbers) ||
                ((final == 'h' || final == 'l') && params == "?25") ||
                (final == 'n' && params == "6");
      if (!ok) fault("not ANSI-BBS: " + seq);
      if (static_cast<unsigned char>(final) >= 0x80) fault("a byte above 127 in " + seq);
      i = j;
    } else if (b == '\n' && (i == 0 || plain[i - 1] != '\r')) {
      fault("a line feed without its CR at byte " + std::to_string(i));
    } else if (b < 0x20 && b != '\r' && b != '\n' && b != '\b' && b != '\a') {
      fault("control byte " + std::to_string(b) + " at byte " + std::to_string(i));
    }
  }
  // Looks for the UTF-8 form of each upper glyph anywhere in the stream, such as E2 95 94 for byte
  // 201, and reports a glyph once however often it occurs.
  for (int b = 0x80; b < 0x100; ++b) {
    char glyph[4];
    std::string utf8(glyph, static_cast<size_t>(EncodeUtf8(Cp437Glyphs[b].unicode, glyph)));
    if (plain.find(utf8) != std::string::npos) fault("glyph " + std::to_string(b) + " in UTF-8");
  }
  return faults;
}

}  // namespace e2e
