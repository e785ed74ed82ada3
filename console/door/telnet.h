// The telnet layer of a caller's connection as pure code: the input filter that takes the
// protocol's commands out of the caller's bytes and folds the network's line ends into one Enter,
// the escape of what goes out, and the opening negotiation. No descriptor and no clock here.
#pragma once

#include <string>

// Telnet's command bytes.
constexpr unsigned char kTelnetIac = 255;   // interpret as command
constexpr unsigned char kTelnetDont = 254;  // please stop using an option
constexpr unsigned char kTelnetDo = 253;    // please use an option
constexpr unsigned char kTelnetWont = 252;  // I will not use an option
constexpr unsigned char kTelnetWill = 251;  // I will use an option
constexpr unsigned char kTelnetSb = 250;    // a subnegotiation begins
constexpr unsigned char kTelnetSe = 240;    // a subnegotiation ends

// The options this program takes part in: it echoes and suppresses go-ahead itself, and asks the
// caller for the window size.
constexpr unsigned char kTelnetEcho = 1;
constexpr unsigned char kTelnetSuppressGoAhead = 3;
constexpr unsigned char kTelnetNaws = 31;  // negotiate about window size

// The longest subnegotiation kept; a longer one is dropped whole, up to its IAC SE.
constexpr int kTelnetSubnegotiationLimit = 64;
// The most bytes of a subnegotiation dropped while its IAC SE is awaited; past them the filter
// is back on the caller's bytes.
constexpr int kTelnetSubnegotiationDropLimit = 4096;
// How long a command may fall silent before it is whole: a command whose next byte has not come
// for longer is dropped, so that the bytes that come after it are the caller's again.
constexpr int kTelnetCommandMs = 2000;

// Where one side stands on an option.
enum class TelnetOptionState : unsigned char { kOff, kAsked, kOn };

struct TelnetFilter {
  bool commands;          // telnet: IAC commands are taken out; otherwise only line ends are folded
  int state;              // where in a command the filter stands (telnet.cpp)
  long long state_since;  // when the last byte of an unfinished command came
  unsigned char verb;     // WILL, WONT, DO or DONT, while its option byte is awaited
  unsigned char sub[kTelnetSubnegotiationLimit];
  int sub_length;                 // bytes kept in sub, up to the limit
  int sub_dropped;                // bytes of a subnegotiation too long to keep, dropped so far
  TelnetOptionState ours[256];    // options this side uses (WILL / DO)
  TelnetOptionState theirs[256];  // options the caller uses (DO / WILL)
  int window_columns;             // the caller's window from NAWS; 0 where it is not known
  int window_rows;
  int window_reports;  // how many NAWS reports have come
};

// A clean filter. `commands` false: a raw connection, where only the line ends are folded, and a
// LF alone is an Enter too.
void ResetTelnetFilter(TelnetFilter* filter, bool commands);

// Feeds bytes that came from the caller at now_ms: appends the caller's own bytes to `data` and
// what the protocol answers to `replies`. CR LF and CR NUL give one CR (Enter) as long as the LF
// or NUL comes within kTelnetCommandMs of the CR; after that it counts on its own. The same bytes
// give the same result however they are split across feeds, as long as no command (nor a CR's
// LF or NUL) falls silent for longer than kTelnetCommandMs.
void FeedTelnetBytes(TelnetFilter* filter, const unsigned char* bytes, int count, long long now_ms,
                     std::string* data, std::string* replies);

// The opening negotiation of a telnet service: WILL ECHO, WILL SUPPRESS-GO-AHEAD, DO NAWS. The
// filter notes them as asked, so that the caller's agreement is not answered again.
std::string OpenTelnetNegotiation(TelnetFilter* filter);

// Appends bytes as telnet sends them: 255 as IAC IAC, and a CR not followed by LF as CR NUL.
void AppendTelnetOutput(const char* bytes, size_t count, std::string* out);
