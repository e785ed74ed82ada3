// The key parser and its table of escape sequences. Sequences follow ECMA-48: CSI up to its final
// byte, SS3 and one byte, OSC, DCS and the other strings up to their terminator. A sequence the
// table does not know is dropped whole, so none of its bytes reaches the program as a key.
#include "console/keys.h"

#include <cstring>

#include "console/cp437.h"
#include "console/dos.h"

namespace {

struct KeySequence {
  const char* bytes;    // the sequence with its modifier parameter taken out
  unsigned char first;  // the DOS key bytes it gives: 0 and a scan code, or one character
  unsigned char second;
};

// clang-format off
const KeySequence KeySequences[] = {
    // Cursor keys, normal and application mode.
    {"\x1b[A",   0, kScanUp},      {"\x1bOA",   0, kScanUp},
    {"\x1b[B",   0, kScanDown},    {"\x1bOB",   0, kScanDown},
    {"\x1b[C",   0, kScanRight},   {"\x1bOC",   0, kScanRight},
    {"\x1b[D",   0, kScanLeft},    {"\x1bOD",   0, kScanLeft},
    {"\x1b[H",   0, kScanHome},    {"\x1bOH",   0, kScanHome},
    {"\x1b[F",   0, kScanEnd},     {"\x1bOF",   0, kScanEnd},
    {"\x1b[Z",   0, kScanShiftTab},
    // The editing block in the VT220 form, and rxvt's Home and End.
    {"\x1b[1~",  0, kScanHome},    {"\x1b[7~",  0, kScanHome},
    {"\x1b[2~",  0, kScanInsert},
    {"\x1b[3~",  0, kScanDelete},
    {"\x1b[4~",  0, kScanEnd},     {"\x1b[8~",  0, kScanEnd},
    {"\x1b[5~",  0, kScanPgUp},
    {"\x1b[6~",  0, kScanPgDn},
    // Function keys: SS3 (xterm F1-F4), the VT220 numbers, the Linux console's CSI [ forms.
    {"\x1bOP",   0, kScanF1},      {"\x1b[11~", 0, kScanF1},     {"\x1b[[A", 0, kScanF1},
    {"\x1bOQ",   0, kScanF2},      {"\x1b[12~", 0, kScanF2},     {"\x1b[[B", 0, kScanF2},
    {"\x1bOR",   0, kScanF3},      {"\x1b[13~", 0, kScanF3},     {"\x1b[[C", 0, kScanF3},
    {"\x1bOS",   0, kScanF4},      {"\x1b[14~", 0, kScanF4},     {"\x1b[[D", 0, kScanF4},
    // xterm's F1-F4 with a modifier, ESC [ 1 ; 2 P, are looked up without it. (A cursor position
    // report on row 1 would look the same, but the program never asks for one.)
    {"\x1b[P",   0, kScanF1},      {"\x1b[Q",   0, kScanF2},     {"\x1b[R",  0, kScanF3},    {"\x1b[S", 0, kScanF4},
    {"\x1b[15~", 0, kScanF5},      {"\x1b[[E",  0, kScanF5},
    {"\x1b[17~", 0, kScanF6},
    {"\x1b[18~", 0, kScanF7},
    {"\x1b[19~", 0, kScanF8},
    {"\x1b[20~", 0, kScanF9},
    {"\x1b[21~", 0, kScanF10},
    {"\x1b[23~", 0, kScanF11},
    {"\x1b[24~", 0, kScanF12},
    // The keypad's Enter in application mode.
    {"\x1bOM",   13, 0},
};
// clang-format on

enum State {
  kGround,
  kEscape,     // after ESC
  kCsi,        // after ESC [
  kLinuxFKey,  // after ESC [ [
  kSs3,        // after ESC O
  kString,     // inside OSC, DCS, SOS, PM or APC
  kStringEsc,  // an ESC inside a string: ST if a backslash follows
  kUtf8,       // inside a UTF-8 character
  kMouse,      // the three raw bytes of an old-style mouse report
};

void Append(KeyParser* p, unsigned char b) {
  if (p->length < static_cast<int>(sizeof p->sequence) - 1) p->sequence[p->length] = b;
  ++p->length;
}

// Drops a ";modifier" parameter ("\x1b[1;5A" is looked up as "\x1b[A", "\x1b[3;2~" as
// "\x1b[3~"), so modified keys give the plain key.
void StripModifier(char* s) {
  char* semi = std::strchr(s, ';');
  if (semi == nullptr) return;
  char* final = s + std::strlen(s) - 1;
  bool lone_one = semi - s == 3 && s[2] == '1';  // "\x1b[1;5A": the 1 is only a placeholder
  if (lone_one && *final != '~') {
    s[2] = *final;
    s[3] = '\0';
    return;
  }
  semi[0] = *final;
  semi[1] = '\0';
}

// Looks the finished sequence up and appends its key, if it has one.
void Dispatch(KeyParser* p, std::string* keys) {
  if (p->length >= static_cast<int>(sizeof p->sequence)) return;  // too long to be a key
  p->sequence[p->length] = '\0';
  StripModifier(p->sequence);
  for (const KeySequence& k : KeySequences) {
    if (std::strcmp(k.bytes, p->sequence) == 0) {
      keys->push_back(static_cast<char>(k.first));
      if (k.first == 0) keys->push_back(static_cast<char>(k.second));
      return;
    }
  }
}

// A plain byte outside any sequence.
void Ground(KeyParser* p, unsigned char b, long long now, std::string* keys) {
  if (b == 0x1b) {
    p->state = kEscape;
    p->length = 0;
    Append(p, b);
    p->esc_at = now;
  } else if (b == 0x7f) {
    keys->push_back(8);  // the Backspace key of most terminals sends DEL
  } else if (b == 0) {
    // Ctrl-Space sends NUL; as a key byte it would be read as the start of an extended key.
  } else if (b < 0x80) {
    keys->push_back(static_cast<char>(b));
  } else if (p->utf8 && b >= 0xC2 && b <= 0xF4) {
    p->state = kUtf8;
    p->utf8_left = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    p->utf8_char = b & (0x3F >> p->utf8_left);
  }
  // Any other byte above 127 is not a character here: dropped.
}

void Feed(KeyParser* p, unsigned char b, long long now, std::string* keys) {
  switch (p->state) {
    case kGround:
      Ground(p, b, now, keys);
      return;
    case kEscape:
      if (b == '[') {
        p->state = kCsi;
        Append(p, b);
      } else if (b == 'O') {
        p->state = kSs3;
        Append(p, b);
      } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
        p->state = kString;
      } else if (b == 0x1b) {
        keys->push_back(27);  // the first Esc stood alone
        p->esc_at = now;
      } else {
        p->state = kGround;  // Alt and a key: the PC has no such byte; dropped
      }
      return;
    case kCsi:
      if (b == '[' && p->length == 2) {
        p->state = kLinuxFKey;
        Append(p, b);
      } else if (b >= 0x20 && b <= 0x3F) {
        Append(p, b);
      } else if (b >= 0x40 && b <= 0x7E) {
        Append(p, b);
        p->state = kGround;
        if (b == 'M' && p->length == 3) {
          p->state = kMouse;  // ESC [ M and three raw bytes: a mouse report
          p->mouse_left = 3;
        } else {
          Dispatch(p, keys);
        }
      } else if (b < 0x20) {
        p->state = kGround;  // a control byte cancels the sequence and counts on its own
        if (b != 0x18 && b != 0x1a) Ground(p, b, now, keys);
      } else {
        p->state = kGround;  // not a sequence byte: the sequence is broken; dropped
      }
      return;
    case kLinuxFKey:
      p->state = kGround;
      if (b >= 0x40 && b <= 0x7E) {
        Append(p, b);
        Dispatch(p, keys);
      } else if (b < 0x20) {
        Ground(p, b, now, keys);
      }
      return;
    case kSs3:
      if (b >= 0x20 && b <= 0x3F) {
        Append(p, b);  // a modifier, as in ESC O 2 P
      } else if (b >= 0x40 && b <= 0x7E) {
        p->state = kGround;
        // Keep only the final byte: ESC O 5 A is Up as ESC O A is.
        p->sequence[2] = static_cast<char>(b);
        p->length = 3;
        Dispatch(p, keys);
      } else {
        p->state = kGround;
        if (b < 0x20) Ground(p, b, now, keys);
      }
      return;
    case kString:
      if (b == 0x07) {
        p->state = kGround;  // BEL ends an OSC
      } else if (b == 0x1b) {
        p->state = kStringEsc;
      } else if (b == 0x18 || b == 0x1a) {
        p->state = kGround;  // CAN and SUB cancel it
      }
      return;
    case kStringEsc:
      if (b == '\\') {
        p->state = kGround;  // ST
      } else {
        p->state = kGround;  // a new sequence begins in the middle of the string
        Ground(p, 0x1b, now, keys);
        Feed(p, b, now, keys);
      }
      return;
    case kUtf8:
      if ((b & 0xC0) != 0x80) {
        p->state = kGround;  // a broken character: dropped, and this byte counts on its own
        Ground(p, b, now, keys);
        return;
      }
      p->utf8_char = (p->utf8_char << 6) | (b & 0x3F);
      --p->utf8_left;
      // An overlong form, a character in more bytes than it needs, is not UTF-8: with two bytes
      // to come a four-byte character must be U+10000 or more, with one byte to come a three-
      // or four-byte one U+0800 or more.
      if ((p->utf8_left == 2 && p->utf8_char < 0x10) ||
          (p->utf8_left == 1 && p->utf8_char < 0x20)) {
        p->state = kGround;  // dropped; the bytes still to come are dropped on their own
        return;
      }
      if (p->utf8_left == 0) {
        p->state = kGround;
        int cp437 = Cp437FromUnicode(p->utf8_char);
        if (cp437 >= 0x80) keys->push_back(static_cast<char>(cp437));
      }
      return;
    case kMouse:
      if (--p->mouse_left == 0) p->state = kGround;
      return;
  }
}

}  // namespace

void ResetKeyParser(KeyParser* parser, int esc_delay_ms, bool utf8) {
  *parser = KeyParser{};
  parser->state = kGround;
  parser->esc_delay_ms = esc_delay_ms;
  parser->utf8 = utf8;
}

void FeedKeyBytes(KeyParser* parser, const unsigned char* bytes, int count, long long now_ms,
                  std::string* keys) {
  FeedKeyTime(parser, now_ms, keys);
  for (int i = 0; i < count; ++i) Feed(parser, bytes[i], now_ms, keys);
}

void FeedKeyTime(KeyParser* parser, long long now_ms, std::string* keys) {
  if (parser->state == kEscape && now_ms - parser->esc_at >= parser->esc_delay_ms) {
    parser->state = kGround;
    keys->push_back(27);
  }
}

int KeyParserDeadline(const KeyParser* parser, long long now_ms) {
  if (parser->state != kEscape) return -1;
  long long left = parser->esc_at + parser->esc_delay_ms - now_ms;
  return left < 0 ? 0 : static_cast<int>(left);
}
