// A fuzz target for the key parser: arbitrary terminal bytes, split into reads at chosen points
// and arriving at chosen times, with ticks of the clock between them. It checks that the DOS key
// bytes that come out are well formed and do not depend on how the bytes were split, that the
// parser's deadline tells truly when it ends a sequence, and that its counters stay bounded.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/keys.h"

namespace {

// One read from the terminal, or a tick of the clock with no bytes when `bytes` is empty.
struct Arrival {
  long long at;
  std::string bytes;
};

// The scan codes that may follow a 0 byte: Shift-Tab, Alt with the character keys, Enter,
// Backspace and Tab, the function keys plain and modified, the cursor and editing keys plain,
// with Ctrl and with Alt, the Alt digits.
bool KnownScanCode(unsigned char b) {
  return (b >= 14 && b <= 28) || (b >= 30 && b <= 41) || (b >= 43 && b <= 53) || b == 165 ||
         (b >= 59 && b <= 68) || b == 71 || b == 72 || b == 73 || b == 75 || b == 77 ||
         (b >= 79 && b <= 83) || (b >= 84 && b <= 113) || (b >= 115 && b <= 119) ||
         (b >= 120 && b <= 131) || b == 132 || (b >= 133 && b <= 140) || b == 141 ||
         (b >= 145 && b <= 147) || b == 151 || b == 152 || b == 153 || b == 155 || b == 157 ||
         (b >= 159 && b <= 163);
}

[[noreturn]] void Fail(const char* what, const std::string& keys) {
  std::fprintf(stderr, "key parser: %s; keys:", what);
  for (unsigned char c : keys) std::fprintf(stderr, " %d", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

// Checks the parser's counters against what it holds and what it was fed: `fed` bytes so far.
void CheckBounded(const KeyParser& p, size_t fed, const std::string& keys) {
  if (p.length < 0 || p.length > kKeySequenceCapacity) Fail("sequence length out of bounds", keys);
  if (p.utf8_left < 0 || p.utf8_left > 3) Fail("UTF-8 bytes to come out of bounds", keys);
  if (p.mouse_left < 0 || p.mouse_left > 3) Fail("mouse bytes to come out of bounds", keys);
  if (p.reports < 0 || p.reports > kMaxKeyReports || static_cast<size_t>(p.reports) > fed / 4) {
    Fail("more reports than the bytes could hold", keys);
  }
  if (p.reports > 0 && (p.report_row < 1 || p.report_row > kMaxKeyParameter ||
                        p.report_column < 1 || p.report_column > kMaxKeyParameter)) {
    Fail("a report out of bounds", keys);
  }
}

// Checks that the parser's deadline says truly when it will act: a millisecond before it nothing
// happens, at it the parser stops waiting; with no deadline the clock does nothing.
void CheckDeadline(const KeyParser& parser, long long now, long long end) {
  int deadline = KeyParserDeadline(&parser, now);
  // No state waits longer than the Esc delay, but for a character cut between reads.
  if (deadline > std::max(parser.esc_delay_ms, kCharacterWaitMs)) {
    Fail("a deadline beyond the longest wait", "");
  }
  std::string due;
  if (deadline < 0) {
    KeyParser later = parser;
    FeedKeyTime(&later, end, &due);
    if (!due.empty()) Fail("a key came from the clock when the parser waited for nothing", due);
    return;
  }
  KeyParser at_deadline = parser;
  FeedKeyTime(&at_deadline, now + deadline, &due);
  if (KeyParserDeadline(&at_deadline, now + deadline) != -1) {
    Fail("the deadline came and the parser still waits", due);
  }
  if (deadline > 0) {
    KeyParser before = parser;
    due.clear();
    FeedKeyTime(&before, now + deadline - 1, &due);
    if (!due.empty()) Fail("the clock gave keys before the deadline", due);
    if (KeyParserDeadline(&before, now + deadline - 1) != 1) Fail("the wait ended early", due);
  }
}

// Feeds each arrival as one read (a tick as FeedKeyTime), then a tick long after the last.
// Before each arrival it checks the parser's deadline, after each its counters.
std::string FeedArrivals(const std::vector<Arrival>& arrivals, int esc_delay_ms, bool utf8,
                         bool strings, long long end) {
  KeyParser parser;
  ResetKeyParser(&parser, esc_delay_ms, utf8 ? GlyphEncoding::kUtf8 : GlyphEncoding::kAscii);
  AwaitStringAnswer(&parser, strings);
  std::string keys;
  long long now = 0;
  size_t fed = 0;
  for (const Arrival& a : arrivals) {
    CheckDeadline(parser, now, end);
    now = a.at;
    fed += a.bytes.size();
    if (a.bytes.empty()) {
      FeedKeyTime(&parser, now, &keys);
    } else {
      FeedKeyBytes(&parser, reinterpret_cast<const unsigned char*>(a.bytes.data()),
                   static_cast<int>(a.bytes.size()), now, &keys);
    }
    CheckBounded(parser, fed, keys);
  }
  FeedKeyTime(&parser, end, &keys);
  if (KeyParserDeadline(&parser, end) != -1) Fail("still waiting after the last tick", keys);
  return keys;
}

// The same bytes at the same times, one read per byte.
std::vector<Arrival> ByteByByte(const std::vector<Arrival>& arrivals) {
  std::vector<Arrival> split;
  for (const Arrival& a : arrivals) {
    if (a.bytes.empty()) split.push_back(a);
    for (char c : a.bytes) split.push_back({a.at, std::string(1, c)});
  }
  return split;
}

// The same bytes at the same times with no ticks, and the reads that arrive at the same moment
// joined into one.
std::vector<Arrival> Joined(const std::vector<Arrival>& arrivals) {
  std::vector<Arrival> joined;
  for (const Arrival& a : arrivals) {
    if (a.bytes.empty()) continue;
    if (!joined.empty() && joined.back().at == a.at) {
      joined.back().bytes += a.bytes;
    } else {
      joined.push_back(a);
    }
  }
  return joined;
}

// Checks the DOS key bytes: a 0 only as the first byte of an extended key with a known scan
// code; without UTF-8, no other byte above 127.
void CheckWellFormed(const std::string& keys, bool utf8) {
  for (size_t i = 0; i < keys.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(keys[i]);
    if (b == 0) {
      if (i + 1 == keys.size()) Fail("a 0 byte with no scan code after it", keys);
      if (!KnownScanCode(static_cast<unsigned char>(keys[++i]))) Fail("an unknown scan code", keys);
    } else if (b >= 0x80 && !utf8) {
      Fail("a byte above 127 with UTF-8 off", keys);
    }
  }
}

// Without an Esc in the input no sequence can begin, so every ASCII byte stands for itself
// (DEL for Backspace; NUL, Ctrl+Space, for the blank the PC gives for it) and only UTF-8
// characters may add bytes above 127.
void CheckPlainBytes(const std::string& input, const std::string& keys) {
  std::string ascii_in;
  for (unsigned char b : input) {
    if (b == 0x7f) {
      ascii_in.push_back(8);
    } else if (b == 0) {
      ascii_in.push_back(' ');
    } else if (b < 0x80) {
      ascii_in.push_back(static_cast<char>(b));
    }
  }
  std::string ascii_out;
  for (unsigned char b : keys) {
    if (b < 0x80) ascii_out.push_back(static_cast<char>(b));
  }
  if (ascii_in != ascii_out) Fail("plain bytes with no Esc did not come through as they are", keys);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider fuzz(data, size);
  bool utf8 = fuzz.ConsumeBool();
  bool strings = fuzz.ConsumeBool();  // an answer that is a control string awaited
  int esc_delay_ms = fuzz.ConsumeIntegralInRange<int>(1, 120);
  std::vector<Arrival> arrivals;
  std::string input;
  long long at = 0;
  while (fuzz.remaining_bytes() > 0) {
    at += fuzz.ConsumeIntegralInRange<int>(0, 150);
    std::string bytes = fuzz.ConsumeBytesAsString(fuzz.ConsumeIntegralInRange<size_t>(0, 24));
    input += bytes;
    arrivals.push_back({at, bytes});
  }
  long long end = at + 1000000;

  std::string keys = FeedArrivals(arrivals, esc_delay_ms, utf8, strings, end);
  CheckWellFormed(keys, utf8);
  if (keys.size() > input.size()) Fail("more key bytes than terminal bytes", keys);
  if (input.find('\x1b') == std::string::npos) CheckPlainBytes(input, keys);
  if (FeedArrivals(ByteByByte(arrivals), esc_delay_ms, utf8, strings, end) != keys) {
    Fail("one read per byte gave other keys", keys);
  }
  if (FeedArrivals(Joined(arrivals), esc_delay_ms, utf8, strings, end) != keys) {
    Fail("joined reads, without the ticks, gave other keys", keys);
  }
  return 0;
}
