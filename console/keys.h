// The key parser: turns the bytes a terminal sends into DOS key bytes. It is fed bytes and the
// time they came, never reads a clock, and keeps every partial sequence across feeds, so the
// result is the same however the bytes are split, as long as no gap exceeds the Esc delay (a
// UTF-8 character's bytes may lie further apart: kCharacterWaitMs).
#pragma once

#include <string>

#include "console/cp437.h"

// The most bytes of one escape sequence the parser keeps; a longer one is no key and is dropped.
constexpr int kKeySequenceCapacity = 64;

struct KeyParser {
  int state;                            // where in a sequence the parser stands (keys.cpp)
  char sequence[kKeySequenceCapacity];  // the escape sequence so far, from its ESC
  int length;                           // bytes in sequence, at most kKeySequenceCapacity
  bool overlong;                        // more bytes came than sequence holds
  bool alt;           // an Esc came before the sequence (Alt with its key), or before the character
  long long byte_at;  // when the last byte came, to time a sequence out
  int esc_delay_ms;   // how long an unfinished sequence waits for its next byte
  GlyphEncoding typed;  // how typed bytes above 127 read (ASCII: dropped)
  char32_t utf8_char;   // the UTF-8 character so far
  int utf8_left;        // its continuation bytes still to come
  int mouse_left;       // raw bytes of an old-style mouse report still to drop
  int string_bytes;     // bytes of the control string so far, up to kMaxStringBytes
  // An answer that is a control string (DCS, SOS, OSC, PM, APC) is awaited: only then do ESC P,
  // X, ], ^ and _ begin a string; otherwise they are Alt keys at once.
  bool string_awaited;
  int report_row;  // the last cursor position report the terminal sent
  int report_column;
  int previous_report_row;  // the one before it, for two answers that come in one read
  int previous_report_column;
  int reports;  // cursor position reports so far; stops counting at kMaxKeyReports
};

// The longest control string (OSC, DCS and the like) the parser drops whole: a terminal's
// answers are shorter, and what follows a longer one is typing.
constexpr int kMaxStringBytes = kKeySequenceCapacity;
// Where the count of cursor position reports stops.
constexpr int kMaxKeyReports = 1 << 30;
// How long a UTF-8 character cut between reads waits for its next byte before it is dropped:
// as long as a telnet line waits for the LF of its CR. Only a byte that cannot continue it ends
// it sooner.
constexpr int kCharacterWaitMs = 2000;
// Larger parameters of a sequence are taken as this one.
constexpr int kMaxKeyParameter = 9999;

// A clean parser; an unfinished sequence waits esc_delay_ms for its next byte.
void ResetKeyParser(KeyParser* parser, int esc_delay_ms, GlyphEncoding typed);
// Says whether the program awaits an answer that is a control string (it asks none today).
void AwaitStringAnswer(KeyParser* parser, bool awaited);
// Feeds bytes that arrived at now_ms; appends the DOS key bytes they make to keys.
void FeedKeyBytes(KeyParser* parser, const unsigned char* bytes, int count, long long now_ms,
                  std::string* keys);
// Tells the parser that now_ms has come with no more bytes: a sequence whose next byte has not
// come within the Esc delay ends (a lone Esc becomes key 27, a lone ESC O is Alt+O).
void FeedKeyTime(KeyParser* parser, long long now_ms, std::string* keys);
// Milliseconds from now_ms until the parser wants FeedKeyTime, or -1 when it waits for nothing.
int KeyParserDeadline(const KeyParser* parser, long long now_ms);
