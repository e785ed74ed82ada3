// The phone number entry: key sequences against the Text returned and the digits on the screen.
#include <gtest/gtest.h>

#include "application/application.h"
#include "tests/test_helpers.h"

namespace {

class PhoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScriptedConsole();
    // The phone template of the forms, on row 14.
    MoveCursor(14, 14);
    WriteText("[   ]    -");
    MoveCursor(15, 14);
  }
};

struct PhoneCase {
  const char* name;
  std::string keys;
  std::string result;
  std::string screen;  // columns 14 to 30 of the row afterwards
  int cursor_column;
};

void PrintTo(const PhoneCase& c, std::ostream* os) { *os << c.name; }

class PhoneEntry : public PhoneTest, public ::testing::WithParamInterface<PhoneCase> {};

TEST_P(PhoneEntry, ReturnsTheNumberAsTyped) {
  ScriptKeys(GetParam().keys);
  EXPECT_EQ(ReadPhoneNumber(), GetParam().result);
  EXPECT_EQ(RowSlice(14, 14, 17), GetParam().screen);
  EXPECT_EQ(CursorColumn(), GetParam().cursor_column);
  EXPECT_EQ(CursorRow(), 14);
}

const std::string BS = kBackspaceKey;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, PhoneEntry, ::testing::Values(
    //        name                 keys                               result            columns 14-30        cursor
    PhoneCase{"TenDigits",         "5551234567\r",                    "(555) 123-4567", "[555] 123-4567   ", 28},
    PhoneCase{"ShortSuffix",       "555123456\r",                     "(555) 123-456",  "[555] 123-456    ", 27},
    PhoneCase{"EmptySuffix",       "555123\r",                        "(555) 123-",     "[555] 123-       ", 24},
    PhoneCase{"BackspaceInArea",   "12" + BS + "345678901\r",         "(134) 567-8901", "[134] 567-8901   ", 28},
    PhoneCase{"BackspaceInPrefix", "55512" + BS + "345678\r",         "(555) 134-5678", "[555] 134-5678   ", 28},
    PhoneCase{"BackspaceAfterJumps", "555" + BS + "123" + BS + "4567\r", "(555) 123-4567", "[555] 123-4567   ", 28},
    PhoneCase{"SixSuffixDigits",   "555123456789\r",                  "(555) 123-4567", "[555] 123-456789 ", 30},
    PhoneCase{"OthersIgnored",     "a5 5\t5x1" + kUpKey + "23!4567\r", "(555) 123-4567", "[555] 123-4567   ", 28},
    PhoneCase{"EnterFirst",        "\r",                              "",               "[   ]    -       ", 15},
    PhoneCase{"EnterInArea",       "55\r",                            "(55)",           "[55 ]    -       ", 17},
    PhoneCase{"EnterAfterArea",    "555\r",                           "(555)",          "[555]    -       ", 20},
    PhoneCase{"EnterInPrefix",     "5551\r",                          "(555) 1",        "[555] 1  -       ", 21}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Six digits in the suffix are all echoed and the first four stored; two Backspaces erase the
// digits that were not stored, the third erases the fourth from both.
TEST_F(PhoneTest, DigitsPastTheFourthAreEchoedNotStored) {
  ScriptKeys("555123456789");
  ScriptKeys(BS + BS);
  ScriptKeys("\r");
  EXPECT_EQ(ReadPhoneNumber(), "(555) 123-4567");

  EXPECT_EQ(RowSlice(14, 24, 6), "4567  ");

  SetUp();
  ScriptKeys("555123456789" + BS + BS + BS + "\r");
  EXPECT_EQ(ReadPhoneNumber(), "(555) 123-456");
  EXPECT_EQ(RowSlice(14, 24, 6), "456   ");
}

TEST_F(PhoneTest, EscapeIsIgnored) {
  ScriptKeys("55");
  ScriptEsc();
  ScriptKeys("51234567\r");
  EXPECT_EQ(ReadPhoneNumber(), "(555) 123-4567");
}

TEST_F(PhoneTest, EchoUsesTheColoursInForce) {
  SetTextColor(7);
  ScriptKeys("5551234567\r");
  ReadPhoneNumber();
  for (int column : {15, 17, 20, 22, 24, 27}) EXPECT_EQ(CellAttr(column, 14), 0x07) << column;
}

}  // namespace
