// The key parser: turns the bytes a terminal sends into DOS key bytes. It is fed bytes and the
// time they came, never reads a clock, and keeps every partial sequence across feeds, so the
// result is the same however the bytes are split.
#pragma once

#include <string>

struct KeyParser {
  int state;           // where in a sequence the parser stands (keys.cpp)
  char sequence[32];   // the escape sequence so far
  int length;          // bytes in sequence; more than fit are counted, then dropped
  long long esc_at;    // when a lone Esc came, to time it out
  int esc_delay_ms;    // how long a lone Esc waits for the rest of a sequence
  bool utf8;           // typed bytes above 127 are UTF-8 (else they are dropped)
  char32_t utf8_char;  // the UTF-8 character so far
  int utf8_left;       // its continuation bytes still to come
  int mouse_left;      // raw bytes of an old-style mouse report still to drop
};

// A clean parser; a lone Esc waits esc_delay_ms.
void ResetKeyParser(KeyParser* parser, int esc_delay_ms, bool utf8);
// Feeds bytes that arrived at now_ms; appends the DOS key bytes they make to keys.
void FeedKeyBytes(KeyParser* parser, const unsigned char* bytes, int count, long long now_ms,
                  std::string* keys);
// Tells the parser that now_ms has come with no more bytes: a lone Esc that has waited its
// delay becomes key 27.
void FeedKeyTime(KeyParser* parser, long long now_ms, std::string* keys);
// Milliseconds from now_ms until the parser wants FeedKeyTime, or -1 when it waits for nothing.
int KeyParserDeadline(const KeyParser* parser, long long now_ms);
