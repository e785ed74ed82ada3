// The telnet filter, one procedure per state, the answers to the caller's option requests, and
// the escape of the output. An option is answered only when its state changes, so two sides that
// both follow this rule never loop.
#include "console/door/telnet.h"

#include <cstring>

namespace {

enum State {
  kData,     // the caller's bytes
  kAfterCr,  // a CR has been passed on: a LF or NUL next belongs to it
  kCommand,  // after IAC
  kOption,   // after IAC and WILL, WONT, DO or DONT: the option byte comes
  kSub,      // inside IAC SB ... IAC SE
  kSubIac,   // an IAC inside a subnegotiation
};

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
constexpr unsigned char kNul = 0;

void Reply(unsigned char verb, unsigned char option, std::string* replies) {
  replies->push_back(static_cast<char>(kTelnetIac));
  replies->push_back(static_cast<char>(verb));
  replies->push_back(static_cast<char>(option));
}

bool WeSupport(unsigned char option) {
  return option == kTelnetEcho || option == kTelnetSuppressGoAhead;
}

bool TheySupport(unsigned char option) { return option == kTelnetNaws; }

// Acts on IAC verb option: agrees to what this program supports, refuses the rest, and answers
// only a change of state (an agreement to our own request is not answered).
void Negotiate(TelnetFilter* f, unsigned char verb, unsigned char option, std::string* replies) {
  bool theirs = verb == kTelnetWill || verb == kTelnetWont;
  bool enable = verb == kTelnetWill || verb == kTelnetDo;
  TelnetOptionState& s = theirs ? f->theirs[option] : f->ours[option];
  unsigned char agree = theirs ? kTelnetDo : kTelnetWill;
  unsigned char refuse = theirs ? kTelnetDont : kTelnetWont;
  if (enable) {
    if (!(theirs ? TheySupport(option) : WeSupport(option))) {
      Reply(refuse, option, replies);
      return;
    }
    if (s == TelnetOptionState::kOff) Reply(agree, option, replies);
    s = TelnetOptionState::kOn;
    return;
  }
  if (s == TelnetOptionState::kOn) Reply(refuse, option, replies);
  s = TelnetOptionState::kOff;
  if (theirs && option == kTelnetNaws) {
    // No more window sizes: the window is not known, as before the first report.
    f->window_columns = 0;
    f->window_rows = 0;
    ++f->window_reports;
  }
}

// A whole subnegotiation: NAWS gives the window's width and height, two bytes each.
void FinishSubnegotiation(TelnetFilter* f) {
  if (f->sub_length == 5 && f->sub[0] == kTelnetNaws) {
    f->window_columns = f->sub[1] << 8 | f->sub[2];
    f->window_rows = f->sub[3] << 8 | f->sub[4];
    ++f->window_reports;
  }
}

void Enter(TelnetFilter* f, int state, long long now) {
  f->state = state;
  f->state_since = now;
}

void Data(TelnetFilter* f, unsigned char b, long long now, std::string* data) {
  if (b == kTelnetIac && f->commands) {
    Enter(f, kCommand, now);
    return;
  }
  if (b == kLf && !f->commands) {
    data->push_back(static_cast<char>(kCr));  // a client that ends lines with LF alone: Enter
    return;
  }
  data->push_back(static_cast<char>(b));
  if (b == kCr) Enter(f, kAfterCr, now);
}

// A LF or NUL that comes after a CR, within kTelnetCommandMs of it, is part of the same Enter.
void AfterCr(TelnetFilter* f, unsigned char b, long long now, std::string* data) {
  f->state = kData;
  if (b == kLf || b == kNul) return;  // CR LF and CR NUL are one Enter
  Data(f, b, now, data);
}

void Command(TelnetFilter* f, unsigned char b, std::string* data) {
  f->state = kData;
  if (b == kTelnetIac) {
    data->push_back(static_cast<char>(kTelnetIac));  // IAC IAC: the byte 255
  } else if (b == kTelnetWill || b == kTelnetWont || b == kTelnetDo || b == kTelnetDont) {
    f->verb = b;
    f->state = kOption;
  } else if (b == kTelnetSb) {
    f->sub_length = 0;
    f->sub_dropped = 0;
    f->state = kSub;
  }
  // Every other command (NOP, GA, AYT, BRK, IP, a stray SE...) is two bytes, dropped.
}

void Option(TelnetFilter* f, unsigned char b, std::string* replies) {
  f->state = kData;
  Negotiate(f, f->verb, b, replies);
}

// Keeps a byte of a subnegotiation. Past the limit the whole of it is dropped up to its IAC SE,
// and past the drop limit the filter gives up on it: what follows is the caller's.
void KeepSubByte(TelnetFilter* f, unsigned char b) {
  f->state = kSub;
  if (f->sub_length < kTelnetSubnegotiationLimit) {
    f->sub[f->sub_length++] = b;
  } else if (++f->sub_dropped > kTelnetSubnegotiationDropLimit) {
    f->state = kData;
  }
}

void Sub(TelnetFilter* f, unsigned char b) {
  if (b == kTelnetIac) {
    f->state = kSubIac;
    return;
  }
  KeepSubByte(f, b);
}

void SubIac(TelnetFilter* f, unsigned char b, std::string* data) {
  if (b == kTelnetSe) {
    f->state = kData;
    if (f->sub_dropped == 0) FinishSubnegotiation(f);
  } else if (b == kTelnetIac) {
    KeepSubByte(f, kTelnetIac);
  } else {
    // A command where IAC SE belongs: the subnegotiation was cut off; the command counts.
    Command(f, b, data);
  }
}

}  // namespace

void ResetTelnetFilter(TelnetFilter* filter, bool commands) {
  std::memset(filter, 0, sizeof *filter);
  filter->commands = commands;
  filter->state = kData;
}

void FeedTelnetBytes(TelnetFilter* filter, const unsigned char* bytes, int count, long long now_ms,
                     std::string* data, std::string* replies) {
  if (filter->state != kData && now_ms - filter->state_since >= kTelnetCommandMs) {
    filter->state = kData;  // the rest never came: what comes now is the caller's
  }
  for (int i = 0; i < count; ++i) {
    unsigned char b = bytes[i];
    switch (filter->state) {
      case kData:
        Data(filter, b, now_ms, data);
        break;
      case kAfterCr:
        AfterCr(filter, b, now_ms, data);
        break;
      case kCommand:
        Command(filter, b, data);
        break;
      case kOption:
        Option(filter, b, replies);
        break;
      case kSub:
        Sub(filter, b);
        break;
      case kSubIac:
        SubIac(filter, b, data);
        break;
    }
  }
  // An unfinished command is timed from its last byte: it ends when the line falls silent.
  if (filter->state != kData) filter->state_since = now_ms;
}

std::string OpenTelnetNegotiation(TelnetFilter* filter) {
  filter->ours[kTelnetEcho] = TelnetOptionState::kAsked;
  filter->ours[kTelnetSuppressGoAhead] = TelnetOptionState::kAsked;
  filter->theirs[kTelnetNaws] = TelnetOptionState::kAsked;
  std::string out;
  Reply(kTelnetWill, kTelnetEcho, &out);
  Reply(kTelnetWill, kTelnetSuppressGoAhead, &out);
  Reply(kTelnetDo, kTelnetNaws, &out);
  return out;
}

void AppendTelnetOutput(const char* bytes, size_t count, std::string* out) {
  for (size_t i = 0; i < count; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == kTelnetIac) {
      out->push_back(static_cast<char>(kTelnetIac));
      out->push_back(static_cast<char>(kTelnetIac));
    } else if (b == kCr && (i + 1 == count || bytes[i + 1] != '\n')) {
      out->push_back(static_cast<char>(kCr));  // a bare CR goes as CR NUL on a telnet line
      out->push_back(static_cast<char>(kNul));
    } else {
      out->push_back(static_cast<char>(b));
    }
  }
}
