// The key parser, its table of the PC's keys and the escape sequences terminals send for them.
// Sequences follow ECMA-48: CSI up to its final byte, SS3 and one byte, and, while the program
// awaits an answer that is one, OSC, DCS and the other strings up to their terminator. A sequence
// the table does not know is dropped whole, so none of its bytes reaches the program as a key; one
// that stops short is given up after the Esc delay, since a terminal sends a sequence in one burst
// and a person does not type one.
#include "console/keys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/cp437.h"
#include "console/dos.h"
#include "console/pc_keys.h"

namespace {

// Modifiers as xterm numbers them: its parameter m is 1 plus the sum of these.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kMeta = 8;  // taken as Alt: the PC has no Meta key
constexpr int kMaxModifier = 1 + kShift + kAlt + kCtrl + kMeta;

// A key of the PC keyboard: a character key gives its byte whatever the modifiers; an extended
// key gives 0 and its scan code for the modifiers held.
struct PcKey {
  unsigned char character;        // nonzero for a character key
  const PcExtendedKey* extended;  // else the extended key
};

constexpr PcKey Character(unsigned char c) { return PcKey{c, nullptr}; }
constexpr PcKey Extended(PcExtendedKeyName name) { return PcKey{0, &PcExtendedKeys[name]}; }

// Shift-Tab has no other modified form the program could tell apart.
constexpr PcExtendedKey kShiftTab = {"Tab", kScanShiftTab, kScanShiftTab, kScanShiftTab,
                                     kScanShiftTab};

constexpr PcKey kUpKey = Extended(kPcUp), kDownKey = Extended(kPcDown);
constexpr PcKey kLeftKey = Extended(kPcLeft), kRightKey = Extended(kPcRight);
constexpr PcKey kHomeKey = Extended(kPcHome), kEndKey = Extended(kPcEnd);
constexpr PcKey kPgUpKey = Extended(kPcPgUp), kPgDnKey = Extended(kPcPgDn);
constexpr PcKey kInsertKey = Extended(kPcInsert), kDeleteKey = Extended(kPcDelete);
constexpr PcKey kF1Key = Extended(kPcF1), kF2Key = Extended(kPcF2), kF3Key = Extended(kPcF3);
constexpr PcKey kF4Key = Extended(kPcF4), kF5Key = Extended(kPcF5), kF6Key = Extended(kPcF6);
constexpr PcKey kF7Key = Extended(kPcF7), kF8Key = Extended(kPcF8), kF9Key = Extended(kPcF9);
constexpr PcKey kF10Key = Extended(kPcF10), kF11Key = Extended(kPcF11);
constexpr PcKey kF12Key = Extended(kPcF12);
constexpr PcKey kShiftTabKey = {0, &kShiftTab};
// clang-format off
// The keypad in application mode: its keys are the characters on them.
constexpr PcKey kPadEnterKey  = Character(kKeyEnter);
constexpr PcKey kPad0Key = Character('0'), kPad1Key = Character('1'), kPad2Key = Character('2');
constexpr PcKey kPad3Key = Character('3'), kPad4Key = Character('4'), kPad5Key = Character('5');
constexpr PcKey kPad6Key = Character('6'), kPad7Key = Character('7'), kPad8Key = Character('8');
constexpr PcKey kPad9Key = Character('9');
constexpr PcKey kPadTimesKey = Character('*'), kPadPlusKey = Character('+'), kPadMinusKey = Character('-');
constexpr PcKey kPadPointKey = Character('.'), kPadDivideKey = Character('/'), kPadEqualsKey = Character('=');
// clang-format on

struct KeySequence {
  const char* bytes;  // the sequence as sent with no modifier parameter
  PcKey key;          // the key it stands for
  int modifiers = 0;  // the modifiers the sequence itself means (rxvt's forms)
};

// A modifier parameter is taken out before the lookup: ESC [ 1 ; 5 A is looked up as ESC [ A
// with Ctrl, ESC [ 3 ; 2 ~ as ESC [ 3 ~ with Shift, ESC O 5 A as ESC O A with Ctrl. rxvt's
// ESC [ 3 ^ (Ctrl), ESC [ 3 $ (Shift) and ESC [ 3 @ (Ctrl and Shift) are looked up as ESC [ 3 ~.
// clang-format off
const KeySequence KeySequences[] = {
    // Cursor keys: normal and application mode, rxvt's Shift (CSI a) and Ctrl (SS3 a) forms.
    {"\x1b[A",   kUpKey},    {"\x1bOA",   kUpKey},    {"\x1b[a", kUpKey,    kShift}, {"\x1bOa", kUpKey,    kCtrl},
    {"\x1b[B",   kDownKey},  {"\x1bOB",   kDownKey},  {"\x1b[b", kDownKey,  kShift}, {"\x1bOb", kDownKey,  kCtrl},
    {"\x1b[C",   kRightKey}, {"\x1bOC",   kRightKey}, {"\x1b[c", kRightKey, kShift}, {"\x1bOc", kRightKey, kCtrl},
    {"\x1b[D",   kLeftKey},  {"\x1bOD",   kLeftKey},  {"\x1b[d", kLeftKey,  kShift}, {"\x1bOd", kLeftKey,  kCtrl},
    {"\x1b[H",   kHomeKey},  {"\x1bOH",   kHomeKey},
    {"\x1b[F",   kEndKey},   {"\x1bOF",   kEndKey},
    {"\x1b[Z",   kShiftTabKey},
    // The editing block in the VT220 form, and rxvt's Home and End.
    {"\x1b[1~",  kHomeKey},  {"\x1b[7~",  kHomeKey},
    {"\x1b[2~",  kInsertKey},
    {"\x1b[3~",  kDeleteKey},
    {"\x1b[4~",  kEndKey},   {"\x1b[8~",  kEndKey},
    {"\x1b[5~",  kPgUpKey},
    {"\x1b[6~",  kPgDnKey},
    // Function keys: SS3 (xterm F1-F4), xterm's CSI 1;m P forms, the VT220 numbers, the Linux
    // console's CSI [ forms. A CSI R with a row other than 1 is a cursor position report.
    {"\x1bOP",   kF1Key},    {"\x1b[P",   kF1Key},    {"\x1b[11~", kF1Key},  {"\x1b[[A", kF1Key},
    {"\x1bOQ",   kF2Key},    {"\x1b[Q",   kF2Key},    {"\x1b[12~", kF2Key},  {"\x1b[[B", kF2Key},
    {"\x1bOR",   kF3Key},    {"\x1b[R",   kF3Key},    {"\x1b[13~", kF3Key},  {"\x1b[[C", kF3Key},
    {"\x1bOS",   kF4Key},    {"\x1b[S",   kF4Key},    {"\x1b[14~", kF4Key},  {"\x1b[[D", kF4Key},
    {"\x1b[15~", kF5Key},    {"\x1b[[E",  kF5Key},
    {"\x1b[17~", kF6Key},
    {"\x1b[18~", kF7Key},
    {"\x1b[19~", kF8Key},
    {"\x1b[20~", kF9Key},
    {"\x1b[21~", kF10Key},
    {"\x1b[23~", kF11Key},
    {"\x1b[24~", kF12Key},
    // rxvt and the Linux console send Shift-F3 to Shift-F10 as F13 to F20.
    {"\x1b[25~", kF3Key, kShift},  {"\x1b[26~", kF4Key,  kShift},
    {"\x1b[28~", kF5Key, kShift},  {"\x1b[29~", kF6Key,  kShift},
    {"\x1b[31~", kF7Key, kShift},  {"\x1b[32~", kF8Key,  kShift},
    {"\x1b[33~", kF9Key, kShift},  {"\x1b[34~", kF10Key, kShift},
    // The keypad in application mode.
    {"\x1bOM",   kPadEnterKey},
    {"\x1bOp",   kPad0Key},  {"\x1bOq",   kPad1Key},  {"\x1bOr",   kPad2Key},  {"\x1bOs", kPad3Key},
    {"\x1bOt",   kPad4Key},  {"\x1bOu",   kPad5Key},  {"\x1bOv",   kPad6Key},  {"\x1bOw", kPad7Key},
    {"\x1bOx",   kPad8Key},  {"\x1bOy",   kPad9Key},
    {"\x1bOj",   kPadTimesKey}, {"\x1bOk", kPadPlusKey},   {"\x1bOm", kPadMinusKey},
    {"\x1bOn",   kPadPointKey}, {"\x1bOo", kPadDivideKey}, {"\x1bOX", kPadEqualsKey},
};


enum State {
  kGround,
  kEscape,       // after ESC
  kEscEsc,       // after ESC ESC: rxvt's Alt with a cursor or function key may follow
  kCsi,          // after ESC [
  kLinuxFKey,    // after ESC [ [
  kSs3,          // after ESC O
  kStringStart,  // after ESC P, ESC X, ESC ], ESC ^ or ESC _
  kString,       // inside DCS, SOS, OSC, PM or APC
  kStringEsc,    // an ESC inside a string: ST if a backslash follows
  kUtf8,         // inside a UTF-8 character
  kMouse,        // the three raw bytes of an old-style mouse report
  kStateCount,
};

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kCan = 0x18;  // cancels a sequence or string
constexpr unsigned char kSub = 0x1a;  // likewise
constexpr unsigned char kDel = 0x7f;

bool IsCancel(unsigned char b) { return b == kCan || b == kSub; }
// Parameter and intermediate bytes of a CSI or SS3.
bool IsSequenceByte(unsigned char b) { return b >= 0x20 && b <= 0x3f; }
bool IsFinalByte(unsigned char b) { return b >= 0x40 && b <= 0x7e; }
// The bytes a control string may hold besides its text: backspace to carriage return.
bool IsStringControl(unsigned char b) { return b >= 0x08 && b <= 0x0d; }

void PushExtended(std::string* keys, unsigned char scan) {
  keys->push_back(static_cast<char>(kKeyExtended));
  keys->push_back(static_cast<char>(scan));
}

void Append(KeyParser* p, unsigned char b) {
  if (p->length < kKeySequenceCapacity) {
    p->sequence[p->length++] = static_cast<char>(b);
  } else {
    p->overlong = true;
  }
}

// Starts a sequence at its ESC.
void BeginSequence(KeyParser* p, int state) {
  p->state = state;
  p->length = 0;
  p->overlong = false;
  p->alt = false;
  Append(p, kEsc);
}

// Gives the key with the modifiers held. Where the PC has no code for a combination the
// strongest modifier held decides: Ctrl over Alt, Alt over Shift.
void GiveKey(const PcKey& key, int modifiers, std::string* keys) {
  if (key.character != 0) {
    keys->push_back(static_cast<char>(key.character));
  } else if (modifiers & kCtrl) {
    PushExtended(keys, key.extended->ctrl);
  } else if (modifiers & (kAlt | kMeta)) {
    PushExtended(keys, key.extended->alt);
  } else if (modifiers & kShift) {
    PushExtended(keys, key.extended->shift);
  } else {
    PushExtended(keys, key.extended->plain);
  }
}

// Looks a sequence (without its modifier parameter) up; gives its key and true if it has one.
bool GiveSequenceKey(const char* bytes, int modifiers, std::string* keys) {
  for (const KeySequence& k : KeySequences) {
    if (std::strcmp(k.bytes, bytes) == 0) {
      GiveKey(k.key, modifiers | k.modifiers, keys);
      return true;
    }
  }
  return false;
}

// The modifiers in xterm's parameter m, or -1 if m is none.
int ModifiersOf(int m) {
  if (m == 0) return 0;  // left out
  if (m < 1 || m > kMaxModifier) return -1;
  return m - 1;
}

void FeedGround(KeyParser* p, unsigned char b, std::string* keys);
void FeedEscape(KeyParser* p, unsigned char b, std::string* keys);

// Alt with the keys that send a control byte, as the enhanced keyboard gives them.
struct AltControlKey {
  unsigned char byte;  // what the terminal sends for the key
  unsigned char alt;   // the scan code that Alt with it gives
};
// clang-format off
const AltControlKey AltControlKeys[] = {
    {'\r',  kScanAltEnter},
    {kDel,  kScanAltBackspace},
    {'\b',  kScanAltBackspace},
    {'\t',  kScanAltTab},
};
// clang-format on

// Esc and then b at once, where b begins no sequence: Alt with the key that sent b. It gives
// the PC's code for Alt with that key, or nothing where the PC has none; never the Esc key and
// then b. A character beyond ASCII typed with Alt is dropped whole.
void GiveAltKey(KeyParser* p, unsigned char b, std::string* keys) {
  p->state = kGround;
  for (const PcCharacterKey& key : PcCharacterKeys) {
    if (b == static_cast<unsigned char>(key.character) ||
        b == static_cast<unsigned char>(key.shifted)) {
      PushExtended(keys, key.alt);
      return;
    }
  }
  for (const AltControlKey& key : AltControlKeys) {
    if (b == key.byte) {
      PushExtended(keys, key.alt);
      return;
    }
  }
  if (b == ' ' || b == 0) {
    keys->push_back(' ');  // the PC gives Alt+Space as a space; Alt+Ctrl+Space sends ESC NUL
  } else if (b >= 0x80) {
    FeedGround(p, b, keys);
    p->alt = p->state == kUtf8;  // its continuation bytes follow
  }
}

// Gives an unfinished sequence up. Its introducer alone (ESC [, ESC O, ESC P and the like) is
// what a person may have typed, Alt with the introducer's key; anything longer is a terminal's
// broken sequence and is dropped. An Esc that came before it stands alone.
void AbandonSequence(KeyParser* p, std::string* keys) {
  p->state = kGround;
  if (p->alt) keys->push_back(static_cast<char>(kKeyEsc));
  if (p->length == 2 && !p->overlong)
    GiveAltKey(p, static_cast<unsigned char>(p->sequence[1]), keys);
}

// The numbers of a sequence's parameters: digits with ';' between them, an empty one as 0.
// False when there are other bytes or more than a key or a report has.
constexpr int kMaxParameters = 4;
struct Parameters {
  int count;
  int values[kMaxParameters];
};
bool ReadParameters(const char* from, const char* to, Parameters* params) {
  *params = Parameters{};
  if (from == to) return true;
  params->count = 1;
  for (const char* c = from; c < to; ++c) {
    if (*c == ';') {
      if (params->count == kMaxParameters) return false;
      ++params->count;
    } else if (*c >= '0' && *c <= '9') {
      int& v = params->values[params->count - 1];
      v = v >= kMaxKeyParameter / 10 ? kMaxKeyParameter : v * 10 + (*c - '0');
      if (v > kMaxKeyParameter) v = kMaxKeyParameter;
    } else {
      return false;
    }
  }
  return true;
}

// Takes a cursor position report, ESC [ row ; column R, into the parser.
void RecordReport(KeyParser* p, int row, int column) {
  p->previous_report_row = p->report_row;
  p->previous_report_column = p->report_column;
  p->report_row = row == 0 ? 1 : row;  // a parameter left out is 1
  p->report_column = column == 0 ? 1 : column;
  if (p->reports < kMaxKeyReports) ++p->reports;
}

// Gives the key of a finished CSI, or records a report; false when it is neither.
bool TakeCsi(KeyParser* p, std::string* keys) {
  const char* params_from = p->sequence + 2;  // after ESC [
  const char* final = p->sequence + p->length - 1;
  Parameters params;
  if (!ReadParameters(params_from, final, &params)) return false;
  int first = params.values[0];
  char lookup[16];
  if (*final == '~' || *final == '^' || *final == '$' || *final == '@') {
    if (params.count != 1 && !(params.count == 2 && *final == '~')) return false;
    int modifiers = *final == '^'   ? kCtrl
                    : *final == '$' ? kShift
                    : *final == '@' ? kCtrl | kShift
                                    : 0;
    if (params.count == 2) modifiers = ModifiersOf(params.values[1]);
    if (modifiers < 0) return false;
    std::snprintf(lookup, sizeof lookup, "\x1b[%d~", first);
    return GiveSequenceKey(lookup, modifiers | (p->alt ? kAlt : 0), keys);
  }
  // ESC [ 1 ; m R is F3 with modifiers; with any other row it is a cursor position report.
  if (*final == 'R' && params.count >= 1 &&
      (first > 1 || (params.count == 2 && ModifiersOf(params.values[1]) < 0))) {
    if (params.count != 2) return false;
    RecordReport(p, first, params.values[1]);
    return false;
  }
  int modifiers = 0;
  if (params.count == 2 && first <= 1) {
    modifiers = ModifiersOf(params.values[1]);  // xterm's ESC [ 1 ; m X
  } else if (params.count != 0) {
    return false;
  }
  if (modifiers < 0) return false;
  std::snprintf(lookup, sizeof lookup, "\x1b[%c", *final);
  return GiveSequenceKey(lookup, modifiers | (p->alt ? kAlt : 0), keys);
}

// Gives the key of a finished SS3: ESC O, a modifier as in ESC O 5 A, a final byte.
bool TakeSs3(KeyParser* p, std::string* keys) {
  const char* final = p->sequence + p->length - 1;
  Parameters params;
  if (!ReadParameters(p->sequence + 2, final, &params) || params.count > 1) return false;
  int modifiers = ModifiersOf(params.values[0]);
  if (modifiers < 0) return false;
  char lookup[4] = {static_cast<char>(kEsc), 'O', *final, '\0'};
  return GiveSequenceKey(lookup, modifiers | (p->alt ? kAlt : 0), keys);
}

// ---- One procedure a state: what the next byte does there ----

// A plain byte outside any sequence.
void FeedGround(KeyParser* p, unsigned char b, std::string* keys) {
  p->state = kGround;
  p->alt = false;
  if (b == kEsc) {
    BeginSequence(p, kEscape);
  } else if (b == kDel) {
    keys->push_back(static_cast<char>(kKeyBackspace));  // the Backspace key of most terminals
  } else if (b == 0) {
    // Ctrl-Space (and Ctrl-@) sends NUL. The PC's Ctrl+Space gives a blank; a NUL key byte
    // would be read as the start of an extended key.
    keys->push_back(' ');
  } else if (b < 0x80 || p->typed == GlyphEncoding::kCp437) {
    keys->push_back(static_cast<char>(b));
  } else if (p->typed == GlyphEncoding::kUtf8 && b >= 0xC2 && b <= 0xF4) {
    p->state = kUtf8;
    p->utf8_left = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    p->utf8_char = b & (0x3F >> p->utf8_left);
  }
  // Any other byte above 127 is not a character here: dropped.
}

void FeedEscape(KeyParser* p, unsigned char b, std::string* keys) {
  if (b == '[') {
    p->state = kCsi;
    Append(p, b);
  } else if (b == 'O') {
    p->state = kSs3;
    Append(p, b);
  } else if (p->string_awaited && (b == 'P' || b == 'X' || b == ']' || b == '^' || b == '_')) {
    p->state = kStringStart;
    Append(p, b);
  } else if (b == kEsc) {
    p->state = kEscEsc;
  } else {
    GiveAltKey(p, b, keys);
  }
}

void FeedEscEsc(KeyParser* p, unsigned char b, std::string* keys) {
  if (b == '[' || b == 'O') {
    BeginSequence(p, b == '[' ? kCsi : kSs3);
    p->alt = true;
    Append(p, b);
    return;
  }
  keys->push_back(static_cast<char>(kKeyEsc));  // the first Esc stood alone
  BeginSequence(p, kEscape);
  FeedEscape(p, b, keys);
}

// A finished CSI: a key, a report, the start of a mouse report, or nothing.
void FinishCsi(KeyParser* p, std::string* keys) {
  p->state = kGround;
  if (p->overlong) return;
  if (p->length == 3 && p->sequence[2] == 'M') {
    p->state = kMouse;  // ESC [ M and three raw bytes: a mouse report
    p->mouse_left = 3;
  } else if (TakeCsi(p, keys)) {
    return;
  }
  if (p->alt) keys->push_back(static_cast<char>(kKeyEsc));  // the first Esc stood alone
}

void FeedCsi(KeyParser* p, unsigned char b, std::string* keys) {
  if (b == '[' && p->length == 2) {
    p->state = kLinuxFKey;
    Append(p, b);
  } else if (b == '$' && p->length > 2 && !p->overlong &&
             std::all_of(p->sequence + 2, p->sequence + p->length,
                         [](char c) { return c >= '0' && c <= '9'; })) {
    Append(p, b);  // rxvt's Shift form, ESC [ 3 $, ends at the $
    FinishCsi(p, keys);
  } else if (IsSequenceByte(b)) {
    Append(p, b);
  } else if (IsFinalByte(b)) {
    Append(p, b);
    FinishCsi(p, keys);
  } else if (IsCancel(b)) {
    p->state = kGround;
  } else {
    AbandonSequence(p, keys);  // a control byte, DEL or a character cuts the sequence
    FeedGround(p, b, keys);    // and counts on its own
  }
}

void FeedLinuxFKey(KeyParser* p, unsigned char b, std::string* keys) {
  if (IsFinalByte(b)) {
    p->state = kGround;
    Append(p, b);
    p->sequence[p->length] = '\0';
    if (!GiveSequenceKey(p->sequence, p->alt ? kAlt : 0, keys) && p->alt) {
      keys->push_back(static_cast<char>(kKeyEsc));
    }
  } else if (IsCancel(b)) {
    p->state = kGround;
  } else {
    AbandonSequence(p, keys);
    FeedGround(p, b, keys);
  }
}

void FeedSs3(KeyParser* p, unsigned char b, std::string* keys) {
  if (IsSequenceByte(b)) {
    Append(p, b);  // a modifier, as in ESC O 5 A
  } else if (IsFinalByte(b)) {
    p->state = kGround;
    Append(p, b);
    if ((p->overlong || !TakeSs3(p, keys)) && p->alt) keys->push_back(static_cast<char>(kKeyEsc));
  } else if (IsCancel(b)) {
    p->state = kGround;
  } else {
    AbandonSequence(p, keys);
    FeedGround(p, b, keys);
  }
}

// The byte after a string's introducer, come within the Esc delay: the string begins, unless
// it is a control byte that a string would not start with, which a person typed after Alt.
void FeedStringStart(KeyParser* p, unsigned char b, std::string* keys) {
  if (b == kBel || IsCancel(b)) {
    p->state = kGround;  // an empty string, or one cancelled
  } else if (b == kEsc) {
    p->state = kStringEsc;
  } else if (b < 0x20 || b == kDel) {
    AbandonSequence(p, keys);
    FeedGround(p, b, keys);
  } else {
    p->state = kString;
    p->string_bytes = 1;
  }
}

void FeedString(KeyParser* p, unsigned char b, std::string* keys) {
  if (b == kBel || IsCancel(b)) {
    p->state = kGround;  // BEL ends an OSC; CAN and SUB cancel any string
  } else if (b == kEsc) {
    p->state = kStringEsc;
  } else if ((b < 0x20 && !IsStringControl(b)) || b == kDel) {
    FeedGround(p, b, keys);  // no string holds this byte: the string ends and the byte counts
  } else if (++p->string_bytes > kMaxStringBytes) {
    // Longer than any string a terminal sends unasked: typing, which counts from here on.
    p->state = kGround;
    FeedGround(p, b, keys);
  }
}

void Feed(KeyParser* p, unsigned char b, std::string* keys);

void FeedStringEsc(KeyParser* p, unsigned char b, std::string* keys) {
  p->state = kGround;
  if (b == '\\') return;  // ST
  // A new sequence begins in the middle of the string.
  BeginSequence(p, kEscape);
  Feed(p, b, keys);
}

void FeedUtf8(KeyParser* p, unsigned char b, std::string* keys) {
  if ((b & 0xC0) != 0x80) {
    FeedGround(p, b, keys);  // a broken character: dropped, and this byte counts on its own
    return;
  }
  p->utf8_char = (p->utf8_char << 6) | (b & 0x3F);
  --p->utf8_left;
  // An overlong form, a character in more bytes than it needs, is not UTF-8: with two bytes
  // to come a four-byte character must be U+10000 or more, with one byte to come a three-
  // or four-byte one U+0800 or more.
  if ((p->utf8_left == 2 && p->utf8_char < 0x10) || (p->utf8_left == 1 && p->utf8_char < 0x20)) {
    p->state = kGround;  // dropped; the bytes still to come are dropped on their own
    p->utf8_left = 0;
    return;
  }
  if (p->utf8_left == 0) {
    p->state = kGround;
    int cp437 = Cp437FromUnicode(p->utf8_char);
    if (cp437 >= 0x80 && !p->alt) keys->push_back(static_cast<char>(cp437));
  }
}

void FeedMouse(KeyParser* p, unsigned char, std::string*) {
  if (--p->mouse_left == 0) p->state = kGround;
}

// ---- What each state does when its next byte has not come within the Esc delay ----

void TimeOutEscape(KeyParser* p, std::string* keys) {
  p->state = kGround;
  keys->push_back(static_cast<char>(kKeyEsc));  // a lone Esc
}

void TimeOutEscEsc(KeyParser* p, std::string* keys) {
  p->state = kGround;
  keys->push_back(static_cast<char>(kKeyEsc));
  keys->push_back(static_cast<char>(kKeyEsc));
}

// A string that has fallen silent ends; what comes after it are keys again.
void TimeOutString(KeyParser* p, std::string*) { p->state = kGround; }

// The Esc of an ST that never came stands alone.
void TimeOutStringEsc(KeyParser* p, std::string* keys) { TimeOutEscape(p, keys); }

// A character or mouse report cut short is dropped.
void TimeOutDrop(KeyParser* p, std::string*) {
  p->state = kGround;
  p->utf8_left = 0;
  p->mouse_left = 0;
}

// How long a state waits for its next byte. An escape sequence waits the Esc delay, since Esc
// is a key of its own and must not wait long; a character cut between reads is no key until it
// is whole, so its bytes may come as slowly as a slow link passes them on.
enum class Wait { kNothing, kEscDelay, kCharacter };

struct StateProcedures {
  void (*feed)(KeyParser* p, unsigned char b, std::string* keys);
  void (*time_out)(KeyParser* p, std::string* keys);  // null: the state waits for nothing
  Wait wait;
};

// clang-format off
const StateProcedures States[] = {
    /* kGround      */ {FeedGround,      nullptr,          Wait::kNothing},
    /* kEscape      */ {FeedEscape,      TimeOutEscape,    Wait::kEscDelay},
    /* kEscEsc      */ {FeedEscEsc,      TimeOutEscEsc,    Wait::kEscDelay},
    /* kCsi         */ {FeedCsi,         AbandonSequence,  Wait::kEscDelay},
    /* kLinuxFKey   */ {FeedLinuxFKey,   AbandonSequence,  Wait::kEscDelay},
    /* kSs3         */ {FeedSs3,         AbandonSequence,  Wait::kEscDelay},
    /* kStringStart */ {FeedStringStart, AbandonSequence,  Wait::kEscDelay},
    /* kString      */ {FeedString,      TimeOutString,    Wait::kEscDelay},
    /* kStringEsc   */ {FeedStringEsc,   TimeOutStringEsc, Wait::kEscDelay},
    /* kUtf8        */ {FeedUtf8,        TimeOutDrop,      Wait::kCharacter},
    /* kMouse       */ {FeedMouse,       TimeOutDrop,      Wait::kEscDelay},
};
// clang-format on
static_assert(sizeof States / sizeof States[0] == kStateCount, "one line a state");

void Feed(KeyParser* p, unsigned char b, std::string* keys) { States[p->state].feed(p, b, keys); }

// How long the parser's state waits for its next byte, in milliseconds.
int StateWaitMs(const KeyParser* p) {
  return States[p->state].wait == Wait::kCharacter ? kCharacterWaitMs : p->esc_delay_ms;
}

}  // namespace

void ResetKeyParser(KeyParser* parser, int esc_delay_ms, GlyphEncoding typed) {
  *parser = KeyParser{};
  parser->state = kGround;
  parser->esc_delay_ms = esc_delay_ms;
  parser->typed = typed;
}

void AwaitStringAnswer(KeyParser* parser, bool awaited) { parser->string_awaited = awaited; }

void FeedKeyBytes(KeyParser* parser, const unsigned char* bytes, int count, long long now_ms,
                  std::string* keys) {
  FeedKeyTime(parser, now_ms, keys);
  for (int i = 0; i < count; ++i) Feed(parser, bytes[i], keys);
  if (count > 0) parser->byte_at = now_ms;
}

void FeedKeyTime(KeyParser* parser, long long now_ms, std::string* keys) {
  const StateProcedures& state = States[parser->state];
  if (state.time_out != nullptr && now_ms - parser->byte_at >= StateWaitMs(parser)) {
    state.time_out(parser, keys);
  }
}

int KeyParserDeadline(const KeyParser* parser, long long now_ms) {
  if (States[parser->state].time_out == nullptr) return -1;
  long long left = parser->byte_at + StateWaitMs(parser) - now_ms;
  return left < 0 ? 0 : static_cast<int>(left);
}
