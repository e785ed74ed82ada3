// A fuzz target for the telnet filter: arbitrary bytes from a caller, split into reads at chosen
// points. It checks that the caller's bytes and the answers do not depend on how the bytes were
// split, that nothing grows (no more bytes out than in, the subnegotiation within its bound, the
// answers whole commands), and that every state ends: in bytes, and in time.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/door/telnet.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "telnet filter: %s\n", what);
  std::abort();
}

struct Fed {
  TelnetFilter filter;
  std::string data;
  std::string replies;
  size_t in = 0;
  Fed(bool commands, bool opened) {
    ResetTelnetFilter(&filter, commands);
    if (opened) OpenTelnetNegotiation(&filter);
  }
  void Feed(const std::string& bytes, long long at) {
    FeedTelnetBytes(&filter, reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()), at, &data, &replies);
    in += bytes.size();
    Check();
  }
  void Check() const {
    if (data.size() > in) Fail("more of the caller's bytes out than came in");
    if (filter.sub_length < 0 || filter.sub_length > kTelnetSubnegotiationLimit) {
      Fail("a subnegotiation beyond its bound");
    }
    if (replies.size() % 3 != 0) Fail("an answer that is not a whole command");
    for (size_t i = 0; i < replies.size(); i += 3) {
      unsigned char iac = replies[i], verb = replies[i + 1];
      if (iac != kTelnetIac || verb < kTelnetWill || verb > kTelnetDont) Fail("a bad answer");
    }
    if (filter.window_columns < 0 || filter.window_columns > 65535 || filter.window_rows < 0 ||
        filter.window_rows > 65535) {
      Fail("a window size out of range");
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  bool commands = in.ConsumeBool();
  bool opened = in.ConsumeBool();
  std::vector<size_t> cuts;
  for (int i = in.ConsumeIntegralInRange(0, 8); i > 0; --i)
    cuts.push_back(in.ConsumeIntegral<uint16_t>());
  std::string bytes = in.ConsumeRemainingBytesAsString();

  Fed whole(commands, opened);
  whole.Feed(bytes, 0);

  // The same bytes in pieces, all within the time a command may take.
  Fed pieces(commands, opened);
  size_t from = 0;
  for (size_t cut : cuts) {
    size_t to = bytes.empty() ? 0 : from + cut % (bytes.size() - from + 1);
    pieces.Feed(bytes.substr(from, to - from), 0);
    from = to;
  }
  pieces.Feed(bytes.substr(from), 0);
  if (pieces.data != whole.data) Fail("the caller's bytes depend on the split");
  if (pieces.replies != whole.replies) Fail("the answers depend on the split");
  if (pieces.filter.window_reports != whole.filter.window_reports) Fail("reports depend on it");

  // In time: a byte that comes after the longest wait is the caller's, whatever came before.
  Fed late = whole;
  late.Feed("x", kTelnetCommandMs);
  if (late.data.empty() || late.data.back() != 'x') Fail("a state did not end in time");

  // In bytes: after the bounds of a subnegotiation (kept, then dropped) and a little more, the
  // next byte is data.
  Fed bounded = whole;
  bounded.Feed(std::string(kTelnetSubnegotiationLimit + kTelnetSubnegotiationDropLimit + 3, 'y'),
               0);
  bounded.Feed("x", 0);
  if (bounded.data.empty() || bounded.data.back() != 'x') Fail("a state did not end in bytes");
  return 0;
}
