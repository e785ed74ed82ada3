// The key parser: terminal bytes and the times they come against the DOS key bytes they give,
// the table of escape sequences, modified and Alt keys, the keypad, the sequences dropped whole,
// the end of every sequence in bytes and in time, cursor position reports, the lone Esc, UTF-8.
#include "console/keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/test_helpers.h"

using namespace std::string_literals;

namespace {

constexpr int kEscDelay = 25;
// A control string ends after this many bytes, as the README says.
constexpr size_t kStringBound = 64;

// The DOS key bytes of an extended key: 0, then its scan code.
std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

const std::string kUp = Ext(72), kDown = Ext(80), kLeft = Ext(75), kRight = Ext(77);
const std::string kHome = Ext(71), kEnd = Ext(79), kPgUp = Ext(73), kPgDn = Ext(81);
const std::string kIns = Ext(82), kDel = Ext(83);
std::string F(int n) { return Ext(n <= 10 ? 58 + n : 122 + n); }

// Feeds bytes to a parser in one go at time 0 (no Esc delay runs out); returns the key bytes.
// `strings`: an answer that is a control string is awaited.
std::string Parse(const std::string& bytes, GlyphEncoding typed = GlyphEncoding::kUtf8,
                  bool strings = false) {
  KeyParser parser;
  ResetKeyParser(&parser, kEscDelay, typed);
  AwaitStringAnswer(&parser, strings);
  std::string keys;
  FeedKeyBytes(&parser, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<int>(bytes.size()), 0, &keys);
  return keys;
}

// A parser with its clock, for the cases where time matters.
struct TimedParser {
  KeyParser parser;
  std::string keys;
  explicit TimedParser(int esc_delay = kEscDelay, bool strings = false) {
    ResetKeyParser(&parser, esc_delay, GlyphEncoding::kUtf8);
    AwaitStringAnswer(&parser, strings);
  }
  void Feed(const std::string& bytes, long long at) {
    FeedKeyBytes(&parser, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<int>(bytes.size()), at, &keys);
  }
  void Time(long long at) { FeedKeyTime(&parser, at, &keys); }
  int Deadline(long long at) const { return KeyParserDeadline(&parser, at); }
};

struct KeyCase {
  std::string bytes;
  std::string keys;
};

template <size_t N>
void ExpectKeys(const KeyCase (&cases)[N], GlyphEncoding typed = GlyphEncoding::kUtf8) {
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Printable(Parse(c.bytes, typed)), Printable(c.keys))
        << "bytes: " << Printable(c.bytes);
  }
}

TEST(KeyTable, EscapeSequencesGiveExtendedKeys) {
  // clang-format off
  const KeyCase cases[] = {
      // cursor keys: normal and application mode
      {"\x1b[A", kUp},        {"\x1bOA", kUp},
      {"\x1b[B", kDown},      {"\x1bOB", kDown},
      {"\x1b[C", kRight},     {"\x1bOC", kRight},
      {"\x1b[D", kLeft},      {"\x1bOD", kLeft},
      // the editing block: xterm, VT220, rxvt
      {"\x1b[H", kHome},      {"\x1bOH", kHome},      {"\x1b[1~", kHome},     {"\x1b[7~", kHome},
      {"\x1b[F", kEnd},       {"\x1bOF", kEnd},       {"\x1b[4~", kEnd},      {"\x1b[8~", kEnd},
      {"\x1b[5~", kPgUp},     {"\x1b[6~", kPgDn},     {"\x1b[2~", kIns},      {"\x1b[3~", kDel},
      // function keys: SS3, VT220 numbers, the Linux console
      {"\x1bOP", F(1)},       {"\x1b[11~", F(1)},     {"\x1b[[A", F(1)},
      {"\x1bOQ", F(2)},       {"\x1b[12~", F(2)},     {"\x1b[[B", F(2)},
      {"\x1bOR", F(3)},       {"\x1b[13~", F(3)},     {"\x1b[[C", F(3)},
      {"\x1bOS", F(4)},       {"\x1b[14~", F(4)},     {"\x1b[[D", F(4)},
      {"\x1b[15~", F(5)},     {"\x1b[[E", F(5)},
      {"\x1b[17~", F(6)},     {"\x1b[18~", F(7)},     {"\x1b[19~", F(8)},     {"\x1b[20~", F(9)},
      {"\x1b[21~", F(10)},    {"\x1b[23~", F(11)},    {"\x1b[24~", F(12)},
      {"\x1b[Z", Ext(15)},    // Shift-Tab
      {"\x1bOM", "\r"},       // the keypad's Enter in application mode
  };
  // clang-format on
  ExpectKeys(cases);
  EXPECT_EQ(F(1), Ext(59));
  EXPECT_EQ(F(10), Ext(68));
  EXPECT_EQ(F(11), Ext(133));
  EXPECT_EQ(F(12), Ext(134));
}

TEST(KeyTable, PlainBytes) {
  const KeyCase cases[] = {
      {"\r", "\r"},      // Enter
      {"\x7f", "\b"},    // the Backspace key as DEL
      {"\b", "\b"},      // and as BS
      {"\t", "\t"},      //
      {"\0"s, " "},      // NUL (Ctrl-Space, Ctrl-@): the PC's Ctrl+Space, a blank
      {"a\0b"s, "a b"},  //
      {"\0\0"s, "  "},   // each a key
      {"\x1b", ""},      // a lone Esc waits for its delay
  };
  ExpectKeys(cases);
  for (int c = 1; c <= 26; ++c) {
    std::string ctrl(1, static_cast<char>(c));
    EXPECT_EQ(Parse(ctrl), ctrl) << "Ctrl-" << static_cast<char>('@' + c);
  }
  for (int c = 0x20; c < 0x7f; ++c) {
    std::string ch(1, static_cast<char>(c));
    EXPECT_EQ(Parse(ch), ch);
  }
}

// Between "a" and "b": whatever is not a key leaves not one byte behind.
TEST(KeyTable, SequencesNotInTheTableAreDroppedWhole) {
  const std::string dropped[] = {
      "\x1b[99~",                            // unknown CSI
      "\x1b[1;5X",                           //
      "\x1b[12;40R",                         // a cursor position report
      "\x1b[?1;2c",                          // a device attributes report
      "\x1b[97;5u",                          // another keyboard protocol
      "\x1b[" + std::string(40, '1') + "A",  // far too long to be a key
      "\x1bOz",                              // unknown SS3
      "\x1bO2z",                             //
      "\x1b[[Z",                             // unknown Linux console key
      "\x1b[12;40;1R",                       // a report with a third parameter
      "\x1b[?12;40R",                        // a private one
      "\x1b[2026;2$y",                       // a mode report, whose $ is no rxvt key
      "\x1b[1;5;2A",                         // more parameters than a key has
      "\x1b[1;99A",                          // a modifier that is none
      "\x1b[3;99~",                          //
      "\x1bO1;5A",                           //
      "\x1b[" + std::string(kKeySequenceCapacity + 10, '1') + "~",  // overlong, dropped whole
      "\x1b[1:5A",                                                  // sub-parameters
      "\x1b]0;window title\x07",                                    // OSC ended by BEL
      "\x1b]11;rgb:0000/0000/0000\x1b\\",                           // OSC ended by ST
      "\x1b]0;caf\xc3\xa9\x07",                                     // OSC with UTF-8 in it
      "\x1bPq#0;2;0;0;0#0~~\x1b\\",                                 // DCS
      "\x1b_Gi=1;OK\x1b\\",                                         // APC
      "\x1bXsos\x1b\\",                                             // SOS
      "\x1b^pm\x1b\\",                                              // PM
      "\x1b[M !!",                                                  // X10 mouse report
      "\x1b[M#\xff\xfe",   // X10 mouse report, far right and down
      "\x1b[<0;10;5M",     // SGR mouse press
      "\x1b[<0;10;5m",     // and release
      "\x1b[<35;120;40M",  // and motion
      "\x1b[200~",         // bracketed paste begins
      "\x1b[201~",         // and ends
      "\x1b[I",            // focus in
      "\x1b[O",            // focus out
  };
  for (const std::string& seq : dropped) {
    bool string = seq[1] == ']' || seq[1] == 'P' || seq[1] == '_' || seq[1] == 'X' || seq[1] == '^';
    EXPECT_EQ(Printable(Parse("a" + seq + "b", GlyphEncoding::kUtf8, string)), "ab")
        << "bytes: " << Printable(seq);
  }
}

TEST(KeyTable, PastedTextBetweenTheMarkersIsTyped) {
  EXPECT_EQ(Parse("\x1b[200~hi\r\x1b[201~"), "hi\r");
}

TEST(KeyTable, SequenceAfterAnUnfinishedStringIsTaken) {
  EXPECT_EQ(Parse("\x1b]0;tit\x1b[A", GlyphEncoding::kUtf8, true), kUp);
}

// Feeds `stream` to a fresh parser in parts cut at `cuts`, each part `gap` ms after the one
// before, then lets the Esc delay run out; returns the key bytes.
std::string ParseInParts(const std::string& stream, const std::vector<size_t>& cuts, int gap,
                         KeyParser* parser, bool strings = false) {
  ResetKeyParser(parser, kEscDelay, GlyphEncoding::kUtf8);
  AwaitStringAnswer(parser, strings);
  std::string keys;
  size_t from = 0;
  long long at = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(stream.size());
  for (size_t to : ends) {
    if (to == from) continue;  // no read: the clock does not move for it
    FeedKeyBytes(parser, reinterpret_cast<const unsigned char*>(stream.data()) + from,
                 static_cast<int>(to - from), at, &keys);
    from = to;
    at += gap;
  }
  FeedKeyTime(parser, at + kEscDelay, &keys);
  return keys;
}

// Checks that every cut of the stream into three parts, and one byte a feed, give `want`, with the
// parts at the same moment and with the parts just within the Esc delay of each other. Returns the
// parser after the last of them, for a look at what it recorded.
KeyParser ExpectKeysHoweverSplit(const std::string& stream, const std::string& want,
                                 bool strings = false) {
  KeyParser parser;
  for (int gap : {0, kEscDelay - 1}) {
    for (size_t i = 0; i <= stream.size(); ++i) {
      for (size_t j = i; j <= stream.size(); ++j) {
        std::string keys = ParseInParts(stream, {i, j}, gap, &parser, strings);
        if (keys != want) {
          ADD_FAILURE() << "split at " << i << " and " << j << ", " << gap << " ms apart: got "
                        << Printable(keys) << ", want " << Printable(want);
          return parser;
        }
      }
    }
    std::vector<size_t> every_byte;
    for (size_t i = 1; i < stream.size(); ++i) every_byte.push_back(i);
    EXPECT_EQ(Printable(ParseInParts(stream, every_byte, gap, &parser, strings)), Printable(want))
        << "one byte a feed, " << gap << " ms apart";
  }
  return parser;
}

// Keys and the bytes that make them, with a name to tell the case by.
struct NamedKeys {
  const char* name;
  std::string bytes;
  std::string keys;
  bool string_awaited = false;  // an answer that is a control string is awaited
};
void PrintTo(const NamedKeys& c, std::ostream* os) { *os << c.name; }
std::string NameOf(const ::testing::TestParamInfo<NamedKeys>& info) { return info.param.name; }

class KeySplits : public ::testing::TestWithParam<NamedKeys> {};

TEST_P(KeySplits, SameKeysHoweverTheBytesAreSplit) {
  KeyParser parser;
  const NamedKeys& c = GetParam();
  ASSERT_EQ(Printable(ParseInParts(c.bytes, {}, 0, &parser, c.string_awaited)), Printable(c.keys))
      << "in one feed";
  ExpectKeysHoweverSplit(c.bytes, c.keys, c.string_awaited);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Streams, KeySplits, ::testing::Values(
    NamedKeys{"BitOfEverything",
              "a\x1b[A\x1bOB\x1b[1;5C\x1b[[A\x1b[15~\x1b]0;t\x07\x1b]1;x\x1b\\\x1b[M !!"
              "\x1b[<0;1;2M\x1b[200~p\x1b[201~\xc3\xa9\xe2\x96\x91\x1b[99~\r\x7f\x1bPx\x1b\\"
              "\xf0\x9f\x98\x80\x1b\x1b[3~\x1bOMz",
              "a" + kUp + kDown + Ext(116) + F(1) + F(5) + "p\x82\xb0\r\b" + Ext(163) + "\rz", true},
    NamedKeys{"AltKeys",           "\x1bq\x1bp\x1b" "1\x1b=\x1b,\x1b\r\x1b", Ext(16) + Ext(25) + Ext(120) + Ext(131) + Ext(51) + Ext(28) + "\x1b"},
    NamedKeys{"AltPunctuation",    "\x1b[\x1b]\x1b;\x1b'\x1b`\x1b\\\x1b,\x1b.\x1b/", Ext(26) + Ext(27) + Ext(39) + Ext(40) + Ext(41) + Ext(43) + Ext(51) + Ext(52) + Ext(53)},
    NamedKeys{"AltShiftPunctuation", "\x1b{\x1b}\x1b:\x1b\"\x1b~\x1b|\x1b<\x1b>\x1b?\x1b_\x1b+\x1b!", Ext(26) + Ext(27) + Ext(39) + Ext(40) + Ext(41) + Ext(43) + Ext(51) + Ext(52) + Ext(53) + Ext(130) + Ext(131) + Ext(120)},
    NamedKeys{"AltControlKeys",    "\x1b\r\x1b\x7f\x1b\b\x1b\t", Ext(28) + Ext(14) + Ext(14) + Ext(165)},
    NamedKeys{"AltWithNoPcCode",   "a\x1b\x01\x1b\xc3\xa9" "b"s, "ab"},
    NamedKeys{"NulsAndAltNul",     "a\0\x1b\0\0" "b"s, "a   b"},
    NamedKeys{"AltCsiIntroducerLast", "a\x1b[", "a" + Ext(26)},
    NamedKeys{"AltSs3IntroducerLast", "a\x1bO", "a" + Ext(24)},
    NamedKeys{"StringIntroducersAreAltKeys", "\x1bPxyz\x1bXa\x1b]b\x1b^c\x1b_d", Ext(25) + "xyz" + Ext(45) + "a" + Ext(27) + "b" + Ext(125) + "c" + Ext(130) + "d"},
    NamedKeys{"XtermModifiedKeys", "\x1b[1;5A\x1b[1;3B\x1b[5;5~\x1b[24;7~\x1b[1;2P", Ext(141) + Ext(160) + Ext(132) + Ext(138) + Ext(84)},
    NamedKeys{"Ss3ModifiedKeys",   "\x1bO5D\x1bO3P", Ext(115) + Ext(104)},
    NamedKeys{"RxvtModifiedKeys",  "\x1b[a\x1bOb\x1b[5^\x1b[2$\x1b\x1b[A\x1b[25~", kUp + Ext(145) + Ext(132) + kIns + Ext(152) + Ext(86)},
    NamedKeys{"ApplicationKeypad", "\x1bOp\x1bOy\x1bOM\x1bOj\x1bOX", "09\r*="},
    NamedKeys{"PositionReports",   "a\x1b[12;40Rb\x1b[1;5R\x1b[25;80R\r", "ab" + Ext(96) + "\r"},
    NamedKeys{"CancelAndCut",      "\x1b[1;\x18" "a\x1b[2\r\x1b]0;x\x1a" "b\x1bO\x03", "a\rb" + Ext(24) + "\x03", true},
    NamedKeys{"StringsWithin",     "\x1bPq\x1b\\\x1bXs\x07\x1b]0;t\x1b\\\x1b^p\x1b\\\x1b_a\x1b\\" "c", "c", true},
    NamedKeys{"StringsIfNotAwaited", "\x1bPq\x1b\\\x1b]0;t\x07" "c", Ext(25) + "q" + Ext(43) + Ext(27) + "0;t\x07" "c"}),
    NameOf);
// clang-format on

// ---- Modified keys ----

class ModifiedKeys : public ::testing::TestWithParam<NamedKeys> {};

TEST_P(ModifiedKeys, GiveThePcCodes) {
  const NamedKeys& c = GetParam();
  EXPECT_EQ(Printable(Parse("a" + c.bytes + "b", GlyphEncoding::kUtf8, c.string_awaited)),
            Printable("a" + c.keys + "b"))
      << "bytes: " << Printable(c.bytes);
}

// xterm: CSI 1;m X, CSI n;m ~, SS3 m X. m is 2 Shift, 3 Alt, 4 Shift+Alt, 5 Ctrl, 6 Shift+Ctrl,
// 7 Alt+Ctrl, 8 all three. rxvt: CSI a-d Shift, SS3 a-d Ctrl, CSI n ^ Ctrl, CSI n $ Shift,
// CSI n @ Ctrl+Shift, Esc before a key for Alt.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Xterm, ModifiedKeys, ::testing::Values(
    NamedKeys{"CtrlLeft",        "\x1b[1;5D",  Ext(115)},
    NamedKeys{"CtrlRight",       "\x1b[1;5C",  Ext(116)},
    NamedKeys{"CtrlEnd",         "\x1b[1;5F",  Ext(117)},
    NamedKeys{"CtrlPgDn",        "\x1b[6;5~",  Ext(118)},
    NamedKeys{"CtrlHome",        "\x1b[1;5H",  Ext(119)},
    NamedKeys{"CtrlPgUp",        "\x1b[5;5~",  Ext(132)},
    NamedKeys{"CtrlUp",          "\x1b[1;5A",  Ext(141)},
    NamedKeys{"CtrlDown",        "\x1b[1;5B",  Ext(145)},
    NamedKeys{"CtrlInsert",      "\x1b[2;5~",  Ext(146)},
    NamedKeys{"CtrlDelete",      "\x1b[3;5~",  Ext(147)},
    NamedKeys{"AltUp",           "\x1b[1;3A",  Ext(152)},
    NamedKeys{"AltDown",         "\x1b[1;3B",  Ext(160)},
    NamedKeys{"AltLeft",         "\x1b[1;3D",  Ext(155)},
    NamedKeys{"AltRight",        "\x1b[1;3C",  Ext(157)},
    NamedKeys{"AltHome",         "\x1b[1;3H",  Ext(151)},
    NamedKeys{"AltEnd",          "\x1b[1;3F",  Ext(159)},
    NamedKeys{"AltPgUp",         "\x1b[5;3~",  Ext(153)},
    NamedKeys{"AltPgDn",         "\x1b[6;3~",  Ext(161)},
    NamedKeys{"AltInsert",       "\x1b[2;3~",  Ext(162)},
    NamedKeys{"AltDelete",       "\x1b[3;3~",  Ext(163)},
    NamedKeys{"AltVt220Home",    "\x1b[1;3~",  Ext(151)},
    NamedKeys{"ShiftUpIsUp",     "\x1b[1;2A",  kUp},
    NamedKeys{"ShiftDownIsDown", "\x1b[1;2B",  kDown},
    NamedKeys{"ShiftHomeIsHome", "\x1b[1;2H",  kHome},
    NamedKeys{"ShiftPgDnIsPgDn", "\x1b[6;2~",  kPgDn},
    NamedKeys{"ShiftDelIsDel",   "\x1b[3;2~",  kDel},
    NamedKeys{"ShiftF1",         "\x1b[1;2P",  Ext(84)},
    NamedKeys{"ShiftF3",         "\x1b[1;2R",  Ext(86)},
    NamedKeys{"ShiftF5",         "\x1b[15;2~", Ext(88)},
    NamedKeys{"ShiftF10",        "\x1b[21;2~", Ext(93)},
    NamedKeys{"CtrlF2",          "\x1b[1;5Q",  Ext(95)},
    NamedKeys{"CtrlF3",          "\x1b[1;5R",  Ext(96)},
    NamedKeys{"CtrlF10",         "\x1b[21;5~", Ext(103)},
    NamedKeys{"AltF1",           "\x1b[1;3P",  Ext(104)},
    NamedKeys{"AltF4",           "\x1b[1;3S",  Ext(107)},
    NamedKeys{"AltF10",          "\x1b[21;3~", Ext(113)},
    NamedKeys{"ShiftF11",        "\x1b[23;2~", Ext(135)},
    NamedKeys{"ShiftF12",        "\x1b[24;2~", Ext(136)},
    NamedKeys{"CtrlF11",         "\x1b[23;5~", Ext(137)},
    NamedKeys{"CtrlF12",         "\x1b[24;5~", Ext(138)},
    NamedKeys{"AltF11",          "\x1b[23;3~", Ext(139)},
    NamedKeys{"AltF12",          "\x1b[24;3~", Ext(140)},
    NamedKeys{"ShiftTab",        "\x1b[Z",     Ext(15)},
    NamedKeys{"CtrlShiftTab",    "\x1b[1;6Z",  Ext(15)},
    NamedKeys{"PlainModifier",   "\x1b[1;1A",  kUp},
    NamedKeys{"MetaIsAlt",       "\x1b[1;9A",  Ext(152)},
    NamedKeys{"Ss3CtrlUp",       "\x1bO5A",    Ext(141)},
    NamedKeys{"Ss3ShiftF1",      "\x1bO2P",    Ext(84)},
    NamedKeys{"Ss3AltF4",        "\x1bO3S",    Ext(107)}),
    NameOf);

// Where the PC has no code for a combination, the strongest modifier held decides.
INSTANTIATE_TEST_SUITE_P(Combined, ModifiedKeys, ::testing::Values(
    NamedKeys{"ShiftAltUpIsAltUp",     "\x1b[1;4A",  Ext(152)},
    NamedKeys{"ShiftCtrlRightIsCtrl",  "\x1b[1;6C",  Ext(116)},
    NamedKeys{"AltCtrlDownIsCtrl",     "\x1b[1;7B",  Ext(145)},
    NamedKeys{"AllThreeOnDelIsCtrl",   "\x1b[3;8~",  Ext(147)},
    NamedKeys{"ShiftAltF5IsAltF5",     "\x1b[15;4~", Ext(108)},
    NamedKeys{"ShiftCtrlF1IsCtrlF1",   "\x1b[1;6P",  Ext(94)},
    NamedKeys{"AltCtrlF12IsCtrlF12",   "\x1b[24;7~", Ext(138)}),
    NameOf);

INSTANTIATE_TEST_SUITE_P(Rxvt, ModifiedKeys, ::testing::Values(
    NamedKeys{"ShiftUp",         "\x1b[a",       kUp},
    NamedKeys{"ShiftLeft",       "\x1b[d",       kLeft},
    NamedKeys{"CtrlUp",          "\x1bOa",       Ext(141)},
    NamedKeys{"CtrlDown",        "\x1bOb",       Ext(145)},
    NamedKeys{"CtrlRight",       "\x1bOc",       Ext(116)},
    NamedKeys{"CtrlLeft",        "\x1bOd",       Ext(115)},
    NamedKeys{"CtrlPgUp",        "\x1b[5^",      Ext(132)},
    NamedKeys{"CtrlHome",        "\x1b[7^",      Ext(119)},
    NamedKeys{"CtrlF1",          "\x1b[11^",     Ext(94)},
    NamedKeys{"ShiftInsert",     "\x1b[2$",      kIns},
    NamedKeys{"ShiftF11",        "\x1b[23$",     Ext(135)},
    NamedKeys{"CtrlShiftF12",    "\x1b[24@",     Ext(138)},
    NamedKeys{"ShiftF3AsF13",    "\x1b[25~",     Ext(86)},
    NamedKeys{"ShiftF10AsF20",   "\x1b[34~",     Ext(93)},
    NamedKeys{"CtrlShiftF3",     "\x1b[25^",     Ext(96)},
    NamedKeys{"AltUp",           "\x1b\x1b[A",   Ext(152)},
    NamedKeys{"AltDown",         "\x1b\x1bOB",   Ext(160)},
    NamedKeys{"AltPgDn",         "\x1b\x1b[6~",  Ext(161)},
    NamedKeys{"AltF1",           "\x1b\x1b[11~", Ext(104)},
    NamedKeys{"AltCtrlUp",       "\x1b\x1bOa",   Ext(141)},
    NamedKeys{"AltShiftIns",     "\x1b\x1b[2$",  Ext(162)},
    NamedKeys{"AltLinuxF1",      "\x1b\x1b[[A",  Ext(104)},
    NamedKeys{"EscBeforeNoKey",  "\x1b\x1b[99~", "\x1b"},
    NamedKeys{"EscBeforeReport", "\x1b\x1b[5;9R", "\x1b"}),
    NameOf);

// ---- Alt with a character key ----

INSTANTIATE_TEST_SUITE_P(Alt, ModifiedKeys, ::testing::Values(
    NamedKeys{"AltQ",           "\x1bq",   Ext(16)},
    NamedKeys{"AltShiftQ",      "\x1bQ",   Ext(16)},
    NamedKeys{"AltP",           "\x1bp",   Ext(25)},
    NamedKeys{"AltA",           "\x1b" "a", Ext(30)},
    NamedKeys{"AltH",           "\x1bh",   Ext(35)},
    NamedKeys{"AltShiftH",      "\x1bH",   Ext(35)},
    NamedKeys{"AltL",           "\x1bl",   Ext(38)},
    NamedKeys{"AltZ",           "\x1bz",   Ext(44)},
    NamedKeys{"AltShiftM",      "\x1bM",   Ext(50)},
    NamedKeys{"AltO",           "\x1bo",   Ext(24)},
    NamedKeys{"AltX",           "\x1bx",   Ext(45)},
    NamedKeys{"Alt1",           "\x1b" "1", Ext(120)},
    NamedKeys{"Alt9",           "\x1b" "9", Ext(128)},
    NamedKeys{"Alt0",           "\x1b" "0", Ext(129)},
    NamedKeys{"AltMinus",       "\x1b-",   Ext(130)},
    NamedKeys{"AltEquals",      "\x1b=",   Ext(131)},
    NamedKeys{"AltBracketRight", "\x1b]",  Ext(27)},
    NamedKeys{"AltSemicolon",   "\x1b;",   Ext(39)},
    NamedKeys{"AltQuote",       "\x1b'",   Ext(40)},
    NamedKeys{"AltBackquote",   "\x1b`",   Ext(41)},
    NamedKeys{"AltBackslash",   "\x1b\\",  Ext(43)},
    NamedKeys{"AltComma",       "\x1b,",   Ext(51)},
    NamedKeys{"AltPeriod",      "\x1b.",   Ext(52)},
    NamedKeys{"AltSlash",       "\x1b/",   Ext(53)},
    NamedKeys{"AltShiftSlash",  "\x1b?",   Ext(53)},
    NamedKeys{"AltShiftSix",    "\x1b^",   Ext(125)},
    NamedKeys{"AltShiftMinus",  "\x1b_",   Ext(130)},
    NamedKeys{"AltShiftP",      "\x1bP",   Ext(25)},
    NamedKeys{"AltShiftX",      "\x1bX",   Ext(45)},
    NamedKeys{"AltSpace",       "\x1b ",   " "},
    NamedKeys{"AltEnter",       "\x1b\r",  Ext(28)},
    NamedKeys{"AltTab",         "\x1b\t",  Ext(165)},
    NamedKeys{"AltBackspace",   "\x1b\x7f", Ext(14)},
    NamedKeys{"AltBackspaceAsBs", "\x1b\b", Ext(14)},
    NamedKeys{"AltCtrlC",       "\x1b\x03", ""},
    NamedKeys{"AltNul",         "\x1b\0"s, " "},
    NamedKeys{"AltEAcute",      "\x1b\xc3\xa9", ""},
    NamedKeys{"AltLineFeed",    "\x1b\n",  ""}),
    NameOf);

// ---- The keypad in application mode ----

INSTANTIATE_TEST_SUITE_P(Keypad, ModifiedKeys, ::testing::Values(
    NamedKeys{"Digits",   "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy", "0123456789"},
    NamedKeys{"Enter",    "\x1bOM", "\r"},
    NamedKeys{"Times",    "\x1bOj", "*"},
    NamedKeys{"Plus",     "\x1bOk", "+"},
    NamedKeys{"Minus",    "\x1bOm", "-"},
    NamedKeys{"Point",    "\x1bOn", "."},
    NamedKeys{"Divide",   "\x1bOo", "/"},
    NamedKeys{"Equals",   "\x1bOX", "="},
    NamedKeys{"Modified", "\x1bO5p\x1bO2M", "0\r"}),
    NameOf);
// clang-format on

// ---- The end of every sequence, in bytes ----

// CAN and SUB cancel what they cut; any other control byte, DEL or character cuts the sequence
// and counts on its own. An introducer alone is what a person typed: Alt with its key.
INSTANTIATE_TEST_SUITE_P(
    Cut, ModifiedKeys,
    ::testing::Values(
        NamedKeys{"CanInCsi", "\x1b[1;5\x18", ""}, NamedKeys{"SubInCsi", "\x1b[1\x1a", ""},
        NamedKeys{"CanInSs3", "\x1bO\x18", ""}, NamedKeys{"CanInLinuxKey", "\x1b[[\x18", ""},
        NamedKeys{"CanInString", "\x1b]0;ti\x18", "", true},
        NamedKeys{"SubInDcs", "\x1bPq#\x1a", "", true},
        NamedKeys{"CanAfterIntroducer", "\x1bP\x18", "", true},
        NamedKeys{"EnterCutsCsi", "\x1b[1;5\r", "\r"}, NamedKeys{"EnterCutsSs3", "\x1bO2\r", "\r"},
        NamedKeys{"EnterCutsLinuxKey", "\x1b[[\r", "\r"},
        NamedKeys{"EnterAfterCsiStart", "\x1b[\r", Ext(26) + "\r"},
        NamedKeys{"EnterAfterSs3Start", "\x1bO\r", Ext(24) + "\r"},
        NamedKeys{"EnterAfterDcsStart", "\x1bP\r", Ext(25) + "\r"},
        NamedKeys{"EnterAfterOscStart", "\x1b]\r", Ext(27) + "\r", true},
        NamedKeys{"EnterAfterAltBracketRight", "\x1b]\r", Ext(27) + "\r"},
        NamedKeys{"CanAfterAltShiftP", "\x1bP\x18", Ext(25) + "\x18"},
        NamedKeys{"CtrlCCutsString", "\x1b]0;ti\x03", "\x03", true},
        NamedKeys{"BackspaceCutsCsi", "\x1b[2\x7f", "\b"},
        NamedKeys{"BackspaceCutsOsc", "\x1b]0;t\x7f", "\b", true},
        NamedKeys{"CharacterCutsCsi", "\x1b[2\xc3\xa9", "\x82"},
        NamedKeys{"EscCutsCsi", "\x1b[2\x1b[A", kUp},
        NamedKeys{"EscAfterCsiStart", "\x1b[\x1b[B", Ext(26) + kDown},
        NamedKeys{"EscCutsString", "\x1b]0;t\x1b[A", kUp, true},
        NamedKeys{"StringMayHoldTabs", "\x1b]0;a\tb\r\n\x07", "", true},
        NamedKeys{"OverlongThenKey",
                  "\x1b[" + std::string(3 * kKeySequenceCapacity, ';') + "A\x1b[A", kUp},
        NamedKeys{"OverlongCutByEnter", "\x1b[" + std::string(3 * kKeySequenceCapacity, '9') + "\r",
                  "\r"}),
    NameOf);
// clang-format on

// However long a sequence runs, the parser keeps no more of it than it holds, and gives the key
// after it.
TEST(KeyEnds, EndlessParametersStayBounded) {
  KeyParser parser;
  ResetKeyParser(&parser, kEscDelay, GlyphEncoding::kUtf8);
  std::string keys;
  const std::string start = "\x1b[", chunk(4096, '5');
  FeedKeyBytes(&parser, reinterpret_cast<const unsigned char*>(start.data()), 2, 0, &keys);
  for (int i = 0; i < 1000; ++i) {
    FeedKeyBytes(&parser, reinterpret_cast<const unsigned char*>(chunk.data()), 4096, 0, &keys);
    ASSERT_LE(parser.length, kKeySequenceCapacity);
  }
  const std::string end = "~x";
  FeedKeyBytes(&parser, reinterpret_cast<const unsigned char*>(end.data()), 2, 0, &keys);
  EXPECT_EQ(keys, "x");
}

// ---- The end of every sequence, in time ----

struct TimedCase {
  const char* name;
  std::string first;  // fed at time 0
  std::string keys;   // what the Esc delay's end gives
  bool string_awaited = false;
};
void PrintTo(const TimedCase& c, std::ostream* os) { *os << c.name; }

class KeyTimeouts : public ::testing::TestWithParam<TimedCase> {};

// The parser names its deadline, gives nothing a millisecond before it, and at it ends the
// sequence with the keys it could have been; afterwards a key is a key again.
TEST_P(KeyTimeouts, AnUnfinishedSequenceEndsAfterTheEscDelay) {
  TimedParser p(kEscDelay, GetParam().string_awaited);
  p.Feed(GetParam().first, 0);
  EXPECT_EQ(p.Deadline(0), kEscDelay);
  p.Time(kEscDelay - 1);
  EXPECT_EQ(Printable(p.keys), "") << "not a millisecond early";
  EXPECT_EQ(p.Deadline(kEscDelay - 1), 1);
  p.Time(kEscDelay);
  EXPECT_EQ(Printable(p.keys), Printable(GetParam().keys));
  EXPECT_EQ(p.Deadline(kEscDelay), -1) << "nothing more to wait for";
  p.keys.clear();
  p.Feed("P\r", 1000);
  EXPECT_EQ(Printable(p.keys), "P\\x0d") << "the keys after it";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Hanging, KeyTimeouts, ::testing::Values(
    TimedCase{"LoneEsc",          "\x1b",              "\x1b"},
    TimedCase{"EscEsc",           "\x1b\x1b",          "\x1b\x1b"},
    TimedCase{"CsiIsAltBracket",  "\x1b[",             Ext(26)},
    TimedCase{"Ss3IsAltO",        "\x1bO",             Ext(24)},
    TimedCase{"DcsIsAltShiftP",   "\x1bP",             Ext(25),         true},
    TimedCase{"SosIsAltShiftX",   "\x1bX",             Ext(45),         true},
    TimedCase{"OscIntroducer",    "\x1b]",             Ext(27),         true},
    TimedCase{"PmIntroducer",     "\x1b^",             Ext(125),        true},
    TimedCase{"ApcIntroducer",    "\x1b_",             Ext(130),        true},
    TimedCase{"AltCsiIntroducer", "\x1b\x1b[",         "\x1b" + Ext(26)},
    TimedCase{"AltSs3Introducer", "\x1b\x1bO",         "\x1b" + Ext(24)},
    TimedCase{"CsiCutShort",      "\x1b[1;5",          ""},
    TimedCase{"Ss3CutShort",      "\x1bO5",            ""},
    TimedCase{"LinuxKeyCutShort", "\x1b[[",            ""},
    TimedCase{"OverlongCsi",      "\x1b[" + std::string(2 * kKeySequenceCapacity, '1'), ""},
    TimedCase{"SilentOsc",        "\x1b]0;title",      "",              true},
    TimedCase{"SilentDcs",        "\x1bPq#0",          "",              true},
    TimedCase{"StEscAlone",       "\x1b]0;title\x1b",  "\x1b",          true},
    TimedCase{"MouseCutShort",    "\x1b[M ",           ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Alt+Shift+P, then letters typed at a person's pace: the letters are keys, not a string.
TEST(KeyTimeouts, KeysTypedAfterAltShiftPCount) {
  TimedParser p;
  p.Feed("ab", 0);
  p.Feed("\x1bP", 100);
  const std::string typed = "cdef\r";
  for (size_t i = 0; i < typed.size(); ++i) p.Feed(typed.substr(i, 1), 200 + 100 * i);
  EXPECT_EQ(Printable(p.keys), Printable("ab" + Ext(25) + "cdef\r"));
}

// Each byte of a string resets its wait: a string that keeps coming stays a string.
TEST(KeyTimeouts, AStringThatKeepsComingIsDroppedWhole) {
  TimedParser p(kEscDelay, true);
  const std::string reply = "\x1b]11;rgb:0000/0000/0000\x1b\\";
  for (size_t i = 0; i < reply.size(); ++i) p.Feed(reply.substr(i, 1), (kEscDelay - 1) * i);
  p.Feed("x", 5000);
  EXPECT_EQ(p.keys, "x");
}

// A string that falls silent ends: the keys after it count, however it began.
TEST(KeyTimeouts, KeysAfterASilentStringCount) {
  TimedParser p(kEscDelay, true);
  p.Feed("\x1bPq", 0);
  EXPECT_EQ(p.Deadline(0), kEscDelay) << "the console must wake to end it";
  p.Feed("ab\r", kEscDelay);
  EXPECT_EQ(p.keys, "ab\r");
}

// Typing straight after Alt+Shift+P, without a pause: while no string is awaited every typed
// key counts.
TEST(KeyTimeouts, TypingRightAfterAltShiftPCounts) {
  TimedParser p;
  p.Feed("\x1bP", 0);
  p.Feed("xyz", 1);
  EXPECT_EQ(Printable(p.keys), Printable(Ext(25) + "xyz"));
  EXPECT_EQ(p.Deadline(1), -1) << "nothing waits";
}

// Typing that follows an Alt key opening a string at once, while a string is awaited: the
// string ends after as many bytes as any terminal's answer holds, and the rest is typed.
TEST(KeyTimeouts, TypingRightAfterAStringIntroducerIsLostOnlyUpToTheBound) {
  TimedParser p(kEscDelay, true);
  p.Feed("\x1bP", 0);
  std::string typed(200, 'a');
  for (size_t i = 0; i < typed.size(); ++i) p.Feed(typed.substr(i, 1), (kEscDelay - 1) * (i + 1));
  EXPECT_EQ(p.keys.size(), typed.size() - kStringBound);
  EXPECT_EQ(p.keys, std::string(p.keys.size(), 'a'));
}

// ---- Cursor position reports ----

// An earlier, longer sequence leaves its bytes in the parser's buffer; they never count for
// the next one (rxvt's Shift-Delete after a report of row 25).
TEST(KeyReports, ALongerSequenceBeforeLeavesNothingBehind) {
  EXPECT_EQ(Printable(Parse("\x1b[25;2R\x1b[3$a")), Printable(std::string("\0\x53"
                                                                          "a",
                                                                          3)));
}

struct ReportCase {
  const char* name;
  std::string bytes;
  std::string keys;
  int reports, row, column;
  bool string_awaited = false;
};
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class KeyReports : public ::testing::TestWithParam<ReportCase> {};

// Typed keys around the reports, in any split: every key and every report, none invented.
TEST_P(KeyReports, AreRecordedAndGiveNoKeys) {
  const ReportCase& c = GetParam();
  KeyParser parser = ExpectKeysHoweverSplit(c.bytes, c.keys, c.string_awaited);
  EXPECT_EQ(parser.reports, c.reports);
  if (c.reports > 0) {
    EXPECT_EQ(parser.report_row, c.row);
    EXPECT_EQ(parser.report_column, c.column);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Position, KeyReports, ::testing::Values(
    ReportCase{"Alone",            "\x1b[12;40R",                    "",                  1, 12, 40},
    ReportCase{"BetweenKeys",      "ab\x1b[12;40Rcd",                "abcd",              1, 12, 40},
    ReportCase{"AfterAnArrow",     "\x1b[A\x1b[25;80R\r",            kUp + "\r",          1, 25, 80},
    ReportCase{"TwoInARow",        "x\x1b[3;4R\x1b[5;6Ry",           "xy",                2, 5, 6},
    ReportCase{"ColumnLeftOut",    "\x1b[7R",                        "",                  0, 0, 0},
    ReportCase{"RowOneIsCtrlF3",   "\x1b[1;5R",                      Ext(96),             0, 0, 0},
    ReportCase{"RowOneFarRight",   "\x1b[1;40R",                     "",                  1, 1, 40},
    ReportCase{"HugeNumbers",      "\x1b[99999999;123456789R",       "",                  1, kMaxKeyParameter, kMaxKeyParameter},
    ReportCase{"AmongAltKeys",     "\x1bq\x1b[9;9R\x1b" "1",         Ext(16) + Ext(120),  1, 9, 9},
    ReportCase{"CutByEnter",       "\x1b[12;4\r\x1b[12;40R",         "\r",                1, 12, 40},
    ReportCase{"AfterAString",     "\x1b]0;x\x07\x1b[2;2R" "P",      "P",                 1, 2, 2, true},
    ReportCase{"AfterAltBracketRight", "\x1b]0;x\x07\x1b[2;2R" "P", Ext(27) + "0;x\x07P", 1, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Two answers read at once: the one before the last is kept beside it, however split.
TEST(KeyReports, TheOneBeforeTheLastIsKept) {
  KeyParser parser =
      ExpectKeysHoweverSplit("a\x1b[24;3Rb\x1b[24;80R\x1b[1;5Rc", "ab" + Ext(96) + "c");
  EXPECT_EQ(parser.reports, 2);
  EXPECT_EQ(parser.previous_report_row, 24);
  EXPECT_EQ(parser.previous_report_column, 3);
  EXPECT_EQ(parser.report_row, 24);
  EXPECT_EQ(parser.report_column, 80);
}

// ---- The lone Esc ----

TEST(KeyEsc, LoneEscComesAfterItsDelayAndNotBefore) {
  TimedParser p;
  p.Feed("\x1b", 100);
  EXPECT_EQ(p.keys, "");
  EXPECT_EQ(p.Deadline(100), kEscDelay);
  p.Time(124);
  EXPECT_EQ(p.keys, "") << "not a millisecond early";
  EXPECT_EQ(p.Deadline(124), 1);
  p.Time(125);
  EXPECT_EQ(p.keys, "\x1b");
  EXPECT_EQ(p.Deadline(125), -1) << "nothing more to wait for";
  p.Time(1000);
  EXPECT_EQ(p.keys, "\x1b") << "one Esc gives one 27";
}

TEST(KeyEsc, TheDelayIsTheParsers) {
  TimedParser p(100);
  p.Feed("\x1b", 0);
  p.Time(99);
  EXPECT_EQ(p.keys, "");
  p.Time(100);
  EXPECT_EQ(p.keys, "\x1b");
}

TEST(KeyEsc, DeadlinePassedIsZero) {
  TimedParser p;
  p.Feed("\x1b", 0);
  EXPECT_EQ(p.Deadline(40), 0);
}

TEST(KeyEsc, NoDeadlineWithoutAnEsc) {
  TimedParser p;
  EXPECT_EQ(p.Deadline(0), -1);
  p.Feed("abc", 0);
  EXPECT_EQ(p.Deadline(0), -1);
}

TEST(KeyEsc, EscEsc) {
  TimedParser p;
  p.Feed("\x1b\x1b", 0);
  EXPECT_EQ(p.keys, "") << "an Alt key may follow";
  p.Feed("x", 1);
  EXPECT_EQ(Printable(p.keys), Printable("\x1b" + Ext(45))) << "the first stood alone";
}

TEST(KeyEsc, EscThenTheRestWithinTheDelayIsOneKey) {
  TimedParser p;
  p.Feed("\x1b", 0);
  p.Feed("[A", kEscDelay - 1);
  EXPECT_EQ(p.keys, kUp);
}

TEST(KeyEsc, EscThenAKeyAfterTheDelayIsTwoKeys) {
  TimedParser p;
  p.Feed("\x1b", 0);
  p.Feed("x", kEscDelay);
  EXPECT_EQ(p.keys, "\x1bx");
}

// A sequence whose bytes come within the Esc delay of each other is one key however long it
// takes in all; a gap of the delay ends it.
TEST(KeyEsc, EachByteOfASequenceWaitsTheEscDelay) {
  struct SplitCase {
    std::string first, rest, joined, apart;
  };
  const SplitCase cases[] = {
      {"\x1b[", "A", kUp, Ext(26) + "A"},                               //
      {"\x1b[1;", "5A", Ext(141), "5A"},                                //
      {"\x1b[2", "4~", F(12), "4~"},                                    //
      {"\x1bO", "P", F(1), Ext(24) + "P"},                              //
      {"\x1b[[", "A", F(1), "A"},                                       //
      {"\x1b]0;ti", "tle\x07x", "x", "tle\x07x"},                       //
      {"\x1b]0;t\x1b", "\\x", "x", "\x1b\\x"},                          // the ESC of an ST
      {"\x1bP", "data\x1b\\x", "x", Ext(25) + "data" + Ext(43) + "x"},  //
      {"\x1b[M ", "!!x", "x", "!!x"},                                   // a mouse report
  };
  for (const SplitCase& c : cases) {
    for (bool apart : {false, true}) {
      TimedParser p(kEscDelay, true);  // a string is awaited: strings are sequences too
      p.Feed(c.first, 0);
      long long later = apart ? kEscDelay : kEscDelay - 1;
      p.Time(later);
      p.Feed(c.rest, later);
      EXPECT_EQ(Printable(p.keys), Printable(apart ? c.apart : c.joined))
          << Printable(c.first) << " and " << Printable(c.rest) << " " << later << " ms apart";
    }
  }
}

// ---- Characters beyond ASCII ----

TEST(KeyUtf8, CharactersOfCodePage437GiveTheirByte) {
  const KeyCase cases[] = {
      {"\xc3\x87", "\x80"},      // Ç
      {"\xc3\xa9", "\x82"},      // é
      {"\xc3\x9f", "\xe1"},      // ß
      {"\xce\xb1", "\xe0"},      // α
      {"\xc2\xa0", "\xff"},      // no-break space
      {"\xe2\x96\x91", "\xb0"},  // ░
      {"\xe2\x95\x94", "\xc9"},  // ╔
      {"\xe2\x96\x88", "\xdb"},  // █
      {"a\xc3\xa9"
       "b",
       "a\x82"
       "b"},  //
  };
  ExpectKeys(cases);
}

// A character cut between reads waits for the rest of its bytes far longer than an escape
// sequence does (a slow link, a client that passes bytes on one at a time): whole however long
// its bytes lie apart within the limit, dropped at the limit, and ended at once by a byte that
// cannot continue it.
TEST(KeyUtf8, ACharacterCutBetweenReadsWaitsForItsBytes) {
  struct CutCase {
    std::vector<std::string> parts;  // fed `gap` ms apart
    int gap;
    std::string keys;
  };
  const CutCase cases[] = {
      {{"\xc3", "\xa9"}, 110, "\x82"},                           // é
      {{"\xc3", "\xa9"}, 300, "\x82"},                           //
      {{"\xc3", "\xa9"}, kCharacterWaitMs - 1, "\x82"},          //
      {{"\xc3", "\xa9"}, kCharacterWaitMs, ""},                  // dropped, and a stray byte
      {{"\xe2", "\x96", "\x91"}, kCharacterWaitMs - 1, "\xb0"},  // ░, its wait from each byte
      {{"a\xe2\x96",
        "\x91"
        "b"},
       1000,
       "a\xb0"
       "b"},                              //
      {{"\xc3", "A"}, 1, "A"},            // no continuation: ended
      {{"\x1b\xc3", "\xa9x"}, 300, "x"},  // Alt with é: no key
  };
  for (const CutCase& c : cases) {
    TimedParser p(kEscDelay);
    long long at = 0;
    for (const std::string& part : c.parts) {
      p.Time(at);
      p.Feed(part, at);
      at += c.gap;
    }
    EXPECT_EQ(Printable(p.keys), Printable(c.keys)) << Printable(c.parts[0]) << " " << c.gap;
  }
  TimedParser p(kEscDelay);
  p.Feed("\xc3", 0);
  EXPECT_EQ(p.Deadline(0), kCharacterWaitMs) << "woken only when the character is given up";
  p.Time(kCharacterWaitMs);
  EXPECT_EQ(p.Deadline(kCharacterWaitMs), -1);
  EXPECT_EQ(p.keys, "");
}

// The glyphs of the control bytes are on the PC screen but are never typed as control bytes.
TEST(KeyUtf8, OtherCharactersAreDropped) {
  const KeyCase cases[] = {
      {"\xe2\x82\xac", ""},      // €, not in code page 437
      {"\xf0\x9f\x98\x80", ""},  // an emoji
      {"\xe2\x98\xba", ""},      // ☺, the glyph of byte 1
      {"\xe2\x99\xa5", ""},      // ♥, byte 3: never a Ctrl-Break
      {"\xe2\x86\x90", ""},      // ←, byte 27: never an Esc
      {"\xe2\x99\xaa", ""},      // ♪, byte 13: never an Enter
      {"\xe2\x97\x98", ""},      // ◘, byte 8: never a Backspace
      {"\xe2\x8c\x82", ""},      // ⌂, byte 127
  };
  ExpectKeys(cases);
}

TEST(KeyUtf8, InvalidUtf8IsDropped) {
  const KeyCase cases[] = {
      {"\x80", ""},      // a continuation byte alone
      {"\xbf\xbf", ""},  //
      {"\xc3"
       "A",
       "A"},  // a character cut short; the next byte counts
      {"\xe2\x96"
       "A",
       "A"},                     //
      {"\xc3\xc3\xa9", "\x82"},  //
      {"\xc3\x1b[A", kUp},       //
      {"\xc0\x80", ""},          // overlong NUL
      {"\xc1\xbf", ""},          // overlong DEL
      {"\xe0\x83\x87", ""},      // Ç in three bytes
      {"\xf0\x80\x83\x87", ""},  // and in four
      {"\xf0\x82\x95\x94", ""},  // ╔ in four bytes
      {"\xe0\x80\x8d", ""},      // Enter in three bytes
      {"\xed\xa0\x80", ""},      // a surrogate
      {"\xf4\x90\x80\x80", ""},  // beyond U+10FFFF
      {"\xf5\x80\x80\x80", ""},  //
      {"\xfe\xff", ""},          //
      {"\xe0\x83\x87"
       "a",
       "a"},  // what follows still counts
  };
  ExpectKeys(cases);
}

TEST(KeyUtf8, WithoutUtf8BytesAbove127AreDropped) {
  const KeyCase cases[] = {
      {"\x82", ""},  //
      {"a\xe9"
       "b",
       "ab"},                //
      {"\xc3\xa9", ""},      //
      {"\xb0\xdb\xff", ""},  //
      {"\x1b[A\xc3", kUp},   //
  };
  ExpectKeys(cases, GlyphEncoding::kAscii);
}

// A caller's line carries code page 437 bytes as they are: each byte above 127 is its own key,
// and escape sequences are still keys.
TEST(KeyCp437, BytesAbove127AreTheirOwnKeys) {
  KeyParser parser;
  ResetKeyParser(&parser, kEscDelay, GlyphEncoding::kCp437);
  const std::string bytes =
      "a\x82\xc3\xa9\x1b[A\xb0\xdb\xff\x9b"
      "b";
  std::string keys;
  FeedKeyBytes(&parser, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<int>(bytes.size()), 0, &keys);
  EXPECT_EQ(Printable(keys), Printable("a\x82\xc3\xa9" + kUp +
                                       "\xb0\xdb\xff\x9b"
                                       "b"));
}

}  // namespace
