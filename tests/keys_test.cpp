// The key parser: terminal bytes and the times they come against the DOS key bytes they give,
// the table of escape sequences, the sequences dropped whole, the lone Esc and UTF-8.
#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

constexpr int kEscDelay = 25;

// The DOS key bytes of an extended key: 0, then its scan code.
std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

const std::string kUp = Ext(72), kDown = Ext(80), kLeft = Ext(75), kRight = Ext(77);
const std::string kHome = Ext(71), kEnd = Ext(79), kPgUp = Ext(73), kPgDn = Ext(81);
const std::string kIns = Ext(82), kDel = Ext(83);
std::string F(int n) { return Ext(n <= 10 ? 58 + n : 122 + n); }

// Bytes as a reader wants them in a failure message: ESC and other controls by name or code.
std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == 0x1b) {
      out += "ESC ";
    } else if (c < 0x20 || c >= 0x7f) {
      out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Feeds bytes to a parser in one go at time 0 (no Esc delay runs out); returns the key bytes.
std::string Parse(const std::string& bytes, bool utf8 = true) {
  KeyParser parser;
  ResetKeyParser(&parser, kEscDelay, utf8);
  std::string keys;
  FeedKeyBytes(&parser, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<int>(bytes.size()), 0, &keys);
  return keys;
}

// A parser with its clock, for the cases where time matters.
struct TimedParser {
  KeyParser parser;
  std::string keys;
  explicit TimedParser(int esc_delay = kEscDelay) { ResetKeyParser(&parser, esc_delay, true); }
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
void ExpectKeys(const KeyCase (&cases)[N], bool utf8 = true) {
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Printable(Parse(c.bytes, utf8)), Printable(c.keys))
        << "bytes: " << Printable(c.bytes);
  }
}

TEST(KeyTable, EscapeSequencesGiveExtendedKeys) {
  // clang-format off
  const KeyCase cases[] = {
      // cursor keys: normal, application mode, with modifiers
      {"\x1b[A", kUp},        {"\x1bOA", kUp},        {"\x1b[1;5A", kUp},     {"\x1b[1;2A", kUp},
      {"\x1b[B", kDown},      {"\x1bOB", kDown},      {"\x1b[1;3B", kDown},   {"\x1bO5B", kDown},
      {"\x1b[C", kRight},     {"\x1bOC", kRight},     {"\x1b[1;6C", kRight},
      {"\x1b[D", kLeft},      {"\x1bOD", kLeft},      {"\x1b[1;2D", kLeft},
      // the editing block: xterm, VT220, rxvt
      {"\x1b[H", kHome},      {"\x1bOH", kHome},      {"\x1b[1~", kHome},     {"\x1b[7~", kHome},
      {"\x1b[1;5H", kHome},
      {"\x1b[F", kEnd},       {"\x1bOF", kEnd},       {"\x1b[4~", kEnd},      {"\x1b[8~", kEnd},
      {"\x1b[1;2F", kEnd},
      {"\x1b[5~", kPgUp},     {"\x1b[5;5~", kPgUp},
      {"\x1b[6~", kPgDn},     {"\x1b[6;2~", kPgDn},
      {"\x1b[2~", kIns},      {"\x1b[2;3~", kIns},
      {"\x1b[3~", kDel},      {"\x1b[3;5~", kDel},
      // function keys: SS3, VT220 numbers, the Linux console, with modifiers
      {"\x1bOP", F(1)},       {"\x1b[11~", F(1)},     {"\x1b[[A", F(1)},      {"\x1b[1;2P", F(1)},
      {"\x1bO2P", F(1)},
      {"\x1bOQ", F(2)},       {"\x1b[12~", F(2)},     {"\x1b[[B", F(2)},      {"\x1b[1;5Q", F(2)},
      {"\x1bOR", F(3)},       {"\x1b[13~", F(3)},     {"\x1b[[C", F(3)},      {"\x1b[1;2R", F(3)},
      {"\x1bOS", F(4)},       {"\x1b[14~", F(4)},     {"\x1b[[D", F(4)},      {"\x1b[1;3S", F(4)},
      {"\x1b[15~", F(5)},     {"\x1b[[E", F(5)},      {"\x1b[15;2~", F(5)},
      {"\x1b[17~", F(6)},     {"\x1b[18~", F(7)},     {"\x1b[19~", F(8)},     {"\x1b[20~", F(9)},
      {"\x1b[21~", F(10)},    {"\x1b[23~", F(11)},    {"\x1b[24~", F(12)},    {"\x1b[24;5~", F(12)},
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
      {"\r", "\r"},     // Enter
      {"\x7f", "\b"},   // the Backspace key as DEL
      {"\b", "\b"},     // and as BS
      {"\t", "\t"},     //
      {"\0"s, ""},      // NUL (Ctrl-Space) would read as the start of an extended key
      {"a\0b"s, "ab"},  //
      {"\x1b", ""},     // a lone Esc waits for its delay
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
      "\x1bx",                               // Alt-x: no such DOS byte
      "\x1b]0;window title\x07",             // OSC ended by BEL
      "\x1b]11;rgb:0000/0000/0000\x1b\\",    // OSC ended by ST
      "\x1b]0;caf\xc3\xa9\x07",              // OSC with UTF-8 in it
      "\x1bPq#0;2;0;0;0#0~~\x1b\\",          // DCS
      "\x1b_Gi=1;OK\x1b\\",                  // APC
      "\x1bXsos\x1b\\",                      // SOS
      "\x1b^pm\x1b\\",                       // PM
      "\x1b[M !!",                           // X10 mouse report
      "\x1b[M#\xff\xfe",                     // X10 mouse report, far right and down
      "\x1b[<0;10;5M",                       // SGR mouse press
      "\x1b[<0;10;5m",                       // and release
      "\x1b[<35;120;40M",                    // and motion
      "\x1b[200~",                           // bracketed paste begins
      "\x1b[201~",                           // and ends
      "\x1b[I",                              // focus in
      "\x1b[O",                              // focus out
  };
  for (const std::string& seq : dropped) {
    EXPECT_EQ(Printable(Parse("a" + seq + "b")), "ab") << "bytes: " << Printable(seq);
  }
}

TEST(KeyTable, PastedTextBetweenTheMarkersIsTyped) {
  EXPECT_EQ(Parse("\x1b[200~hi\r\x1b[201~"), "hi\r");
}

TEST(KeyTable, SequenceAfterAnUnfinishedStringIsTaken) {
  EXPECT_EQ(Parse("\x1b]0;tit\x1b[A"), kUp);
}

// A stream with a bit of everything, parsed the same however it is split across feeds.
TEST(KeySplits, SameKeysHoweverTheBytesAreSplit) {
  const std::string stream =
      "a\x1b[A\x1bOB\x1b[1;5C\x1b[[A\x1b[15~\x1b]0;t\x07\x1b]1;x\x1b\\\x1b[M !!"
      "\x1b[<0;1;2M\x1b[200~p\x1b[201~\xc3\xa9\xe2\x96\x91\x1b[99~\r\x7f\x1bPx\x1b\\"
      "\xf0\x9f\x98\x80\x1b\x1b[3~\x1bOMz";
  const std::string want =
      "a" + kUp + kDown + kRight + F(1) + F(5) + "p\x82\xb0\r\b\x1b" + kDel + "\rz";
  ASSERT_EQ(Printable(Parse(stream)), Printable(want));

  auto feed = [&](KeyParser* parser, size_t from, size_t to, std::string* keys) {
    FeedKeyBytes(parser, reinterpret_cast<const unsigned char*>(stream.data()) + from,
                 static_cast<int>(to - from), 0, keys);
  };
  for (size_t i = 0; i <= stream.size(); ++i) {
    for (size_t j = i; j <= stream.size(); ++j) {
      KeyParser parser;
      ResetKeyParser(&parser, kEscDelay, true);
      std::string keys;
      feed(&parser, 0, i, &keys);
      feed(&parser, i, j, &keys);
      feed(&parser, j, stream.size(), &keys);
      ASSERT_EQ(Printable(keys), Printable(want)) << "split at " << i << " and " << j;
    }
  }
  KeyParser parser;
  ResetKeyParser(&parser, kEscDelay, true);
  std::string keys;
  for (size_t i = 0; i < stream.size(); ++i) feed(&parser, i, i + 1, &keys);
  EXPECT_EQ(Printable(keys), Printable(want)) << "one byte a feed";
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
  EXPECT_EQ(p.keys, "\x1b") << "the first stood alone";
  p.Time(kEscDelay);
  EXPECT_EQ(p.keys, "\x1b\x1b");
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

// Once more than the Esc has come, no wait of any length splits the sequence.
TEST(KeyEsc, NoTimeoutSplitsABegunSequence) {
  struct SplitCase {
    std::string first, rest, keys;
  };
  const SplitCase cases[] = {
      {"\x1b[", "A", kUp},             //
      {"\x1b[1;", "5A", kUp},          //
      {"\x1b[2", "4~", F(12)},         //
      {"\x1bO", "P", F(1)},            //
      {"\x1b[[", "A", F(1)},           //
      {"\x1b]0;ti", "tle\x07x", "x"},  //
      {"\x1b]0;t\x1b", "\\x", "x"},    // the ESC of an ST
      {"\x1bP", "data\x1b\\x", "x"},   //
      {"\x1b[M ", "!!x", "x"},         // a mouse report
      {"\xe2\x96", "\x91", "\xb0"},    // a UTF-8 character
  };
  for (const SplitCase& c : cases) {
    TimedParser p;
    p.Feed(c.first, 0);
    EXPECT_EQ(p.Deadline(0), -1) << Printable(c.first);
    p.Time(60000);
    EXPECT_EQ(p.keys, "") << Printable(c.first);
    p.Feed(c.rest, 60000);
    EXPECT_EQ(Printable(p.keys), Printable(c.keys)) << Printable(c.first + c.rest);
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
  ExpectKeys(cases, false);
}

}  // namespace
