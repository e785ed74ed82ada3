// The console on a plain descriptor, driven through its edges on one end of a real socket pair
// with a realisation's sides that count what they are asked: the read loop (room for no keys,
// the input filter, keys held, a line lost, a wake-up), the bounded writes, and the stop (the
// last frame and the hand-back bytes, then the restore).
#include "console/posix/descriptor_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "console/console_state.h"

namespace {

// What the sides were asked, for the test to read.
struct Asked {
  int reads_seen = 0;  // act_on_read
  int signals_seen = 0;
  int restores = 0;
  int restores_in_haste = 0;
  bool read_ends_wait = false;  // what act_on_read answers
};
Asked TheSides;

// Thrown by the sides' lose_line, which must not return.
struct LineLost {};

// An input filter that takes every 'x' out, as a protocol's commands are.
int DropX(unsigned char* bytes, int count, void*) {
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    if (bytes[i] != 'x') bytes[kept++] = bytes[i];
  }
  return kept;
}

DescriptorSides CountingSides(bool read_while_held) {
  DescriptorSides sides;
  sides.user = &TheSides;
  sides.filter_input = DropX;
  sides.read_while_held = read_while_held;
  sides.act_on_signals = [](void* user) { ++static_cast<Asked*>(user)->signals_seen; };
  sides.act_on_read = [](void* user) {
    ++static_cast<Asked*>(user)->reads_seen;
    return static_cast<Asked*>(user)->read_ends_wait;
  };
  sides.write_within_ms = 50;
  sides.end_within_ms = 50;
  sides.end_gives_up_quietly = true;
  sides.lose_line = [](void*) { throw LineLost{}; };
  sides.restore_in_haste = [](void* user) { ++static_cast<Asked*>(user)->restores_in_haste; };
  sides.restore = [](void* user) { ++static_cast<Asked*>(user)->restores; };
  return sides;
}

// The console on our end of a socket pair (non-blocking, as a realisation makes it); the test
// plays the other side on `peer`.
class DescriptorConsoleTest : public ::testing::Test {
 protected:
  void Start(bool read_while_held = false) {
    TheSides = Asked{};
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ours_ = pair[0];
    peer_ = pair[1];
    fcntl(ours_, F_SETFL, fcntl(ours_, F_GETFL) | O_NONBLOCK);
    RenderOptions options{};
    options.glyphs = GlyphEncoding::kCp437;  // no width probe
    options.colors = ColorMode::kAnsiBbs;
    DescriptorSetup setup{ours_,
                          ours_,
                          options,
                          TakeOver::kEraseOnly,
                          100,
                          GlyphEncoding::kCp437,
                          SessionLimits{0, 0}};
    std::string error;
    ASSERT_TRUE(StartDescriptorConsole(&console_, CountingSides(read_while_held), setup, &error))
        << error;
    console_.active = 1;
  }
  void TearDown() override {
    if (ours_ >= 0) close(ours_);
    if (peer_ >= 0) close(peer_);
    ours_ = peer_ = -1;
  }

  // One read through the console's edges.
  std::string Read(int capacity, int timeout_ms) {
    unsigned char buffer[64];
    const ConsoleEdges& edges = CurrentEdges();
    int n = edges.read_input(buffer, capacity, timeout_ms, edges.user);
    return std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(peer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the peer has been sent so far.
  std::string Received() {
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
      got.append(buffer, n);
    return got;
  }

  DescriptorConsole console_;
  int ours_ = -1;
  int peer_ = -1;
};

TEST_F(DescriptorConsoleTest, WithNoRoomForKeysTheLineIsLeftUnreadUntilTheDeadline) {
  Start();
  Type("abc");
  long long before = MonotonicMs();
  EXPECT_EQ(Read(0, 40), "");
  EXPECT_GE(MonotonicMs() - before, 40) << "the wait runs to its end with a line to read";
  EXPECT_EQ(Read(16, 0), "abc") << "the bytes waited on the line";
}

TEST_F(DescriptorConsoleTest, WithNoRoomForKeysAWakeUpIsActedOnAllTheSame) {
  Start();
  WakeMainLoop();
  EXPECT_EQ(Read(0, 20), "");
  EXPECT_EQ(TheSides.signals_seen, 1);
}

TEST_F(DescriptorConsoleTest, BytesReadGoThroughTheFilterAndTheReadIsActedOn) {
  Start();
  Type("axbxc");
  EXPECT_EQ(Read(16, 1000), "abc");
  EXPECT_EQ(TheSides.reads_seen, 1);
  Type("xx");  // bytes that make nothing typed: the wait goes on to its deadline
  EXPECT_EQ(Read(16, 30), "");
  EXPECT_EQ(TheSides.reads_seen, 2);
}

// A read that brought what the realisation must look at at once (a window's size) ends the wait
// though nothing was typed.
TEST_F(DescriptorConsoleTest, AReadThatTheSidesSayEndsTheWaitEndsItWithNothingTyped) {
  Start();
  TheSides.read_ends_wait = true;
  Type("xx");
  long long before = MonotonicMs();
  EXPECT_EQ(Read(16, 5000), "");
  EXPECT_LT(MonotonicMs() - before, 5000) << "the wait ran to its deadline";
  EXPECT_EQ(TheSides.reads_seen, 1);
}

TEST_F(DescriptorConsoleTest, AReadTakesNoMoreThanItsRoom) {
  Start();
  Type("abcdef");
  EXPECT_EQ(Read(4, 1000), "abcd");
  EXPECT_EQ(Read(4, 1000), "ef");
}

// While keys are held, a line whose window size comes over it is read; another is not.
TEST_F(DescriptorConsoleTest, WhileKeysAreHeldTheLineIsReadOnlyWhereTheSidesSaySo) {
  for (bool read_while_held : {false, true}) {
    SCOPED_TRACE(read_while_held ? "read while held" : "left unread while held");
    Start(read_while_held);
    console_.display.too_small = true;
    Type("ab");
    EXPECT_EQ(Read(16, 30), read_while_held ? "ab" : "");
    console_.display.too_small = false;
    EXPECT_EQ(Read(16, 30), read_while_held ? "" : "ab");
    TearDown();
  }
}

TEST_F(DescriptorConsoleTest, ALineClosedIsLostAtTheRead) {
  Start();
  close(peer_);
  peer_ = -1;
  EXPECT_THROW(Read(16, 1000), LineLost);
}

TEST_F(DescriptorConsoleTest, AWriteThatTheOtherSideDoesNotTakeInTimeLosesTheLine) {
  Start();
  std::string flood(8 << 20, 'a');  // more than the socket holds
  EXPECT_THROW(SendToDescriptor(&console_, flood), LineLost);
}

// The normal end: the last frame, then the hand-back bytes as the last on the line, then the
// restore once; the line is no longer the console's, and a second stop does nothing.
TEST_F(DescriptorConsoleTest, TheStopSendsTheLastFrameAndTheHandBackThenRestores) {
  Start();
  PutRow(1, "Goodbye", kStartAttr);
  StopConsole();
  std::string sent = Received();
  EXPECT_NE(sent.find("Goodbye"), std::string::npos);
  const std::string& hand_back = console_.display.hand_back;
  ASSERT_FALSE(hand_back.empty());
  ASSERT_GE(sent.size(), hand_back.size());
  EXPECT_EQ(sent.substr(sent.size() - hand_back.size()), hand_back);
  EXPECT_EQ(TheSides.restores, 1);
  EXPECT_EQ(console_.active, 0);
  StopConsole();
  EXPECT_EQ(Received(), "");
  EXPECT_EQ(TheSides.restores, 1);
  EXPECT_EQ(TheSides.restores_in_haste, 0);
}

// At the end a line that takes nothing is given up quietly, where the sides say so: the stop
// returns, and the line is given back.
TEST_F(DescriptorConsoleTest, AtTheEndALineThatTakesNothingIsGivenUpQuietly) {
  Start();
  std::string flood(8 << 20, 'a');
  EXPECT_THROW(SendToDescriptor(&console_, flood), LineLost);  // the socket is full now
  StopConsole();
  EXPECT_EQ(TheSides.restores, 1);
}

}  // namespace
