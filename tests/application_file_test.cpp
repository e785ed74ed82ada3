// The application file as it lands on disk, byte for byte, for both kinds; the buffer's writes
// to the system; the temporary file behind a save; the saved message and the prompt on the
// screen; and the error report's form.
#include "application/application_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "application/application.h"
#include "application/file_calls.h"
#include "console/console_state.h"
#include "tests/test_helpers.h"

namespace {

// The worked example: a PPE coder application saved at 9:05 on the 7th of March 1995.
const std::string kWorkedExample =
    "\xDA"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\r\n"
    "\xB3          Quill filled this to be a PPE CODER\r\n"
    "\xB3           on 3-7-1995 at 9:5.....\r\n"
    "\xC0\xC4\xC4\xC4\xC4\xC4[ORVANTE Application]"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4"
    "[\xFAto\xFA]\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\r\n"
    "\r\n"
    "      Handle: Quill\r\n"
    "   Real Name: Sam Sample\r\n"
    " Current Age: 19\r\n"
    "        City: Springfield\r\n"
    "       State: OH\r\n"
    "  Data Phone: (555) 123-4567\r\n"
    " Voice Phone: (555) 765-3200\r\n"
    "Prior Groups: none\r\n"
    "Experience: 1> Wrote two door games\r\n"
    "            2> \r\n"
    "            3> \r\n"
    "Released PPE: none yet\r\n";

// A board application by the same applicant, saved at the same time.
const std::string kBoardExample =
    "\xDA"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\r\n"
    "\xB3          Quill filled this to be a BOARD\r\n"
    "\xB3           on 3-7-1995 at 9:5.....\r\n"
    "\xC0\xC4\xC4\xC4\xC4\xC4[ORVANTE Application]"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4"
    "[\xFAto\xFA]\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\r\n"
    "\r\n"
    "      Handle: Quill\r\n"
    "   Real Name: Sam Sample\r\n"
    " Current Age: 19\r\n"
    "        City: Springfield\r\n"
    "       State: OH\r\n"
    "  BBS Number: (555) 123-4567\r\n"
    "     Affil's: none\r\n"
    "       Meg's: 540\r\n"
    "       Nodes: 2\r\n"
    "Comments: 1> Up since 1993\r\n"
    "          2> \r\n"
    "          3> \r\n"
    "          4> ask for Sam\r\n";

const std::vector<std::string> kPpeAnswers = {"Quill",
                                              "Sam Sample",
                                              "19",
                                              "Springfield",
                                              "OH",
                                              "(555) 123-4567",
                                              "(555) 765-3200",
                                              "none",
                                              "Wrote two door games",
                                              "",
                                              "",
                                              "none yet"};
const std::vector<std::string> kBoardAnswers = {
    "Quill",         "Sam Sample", "19", "Springfield", "OH", "(555) 123-4567", "none", "540", "2",
    "Up since 1993", "",           "",   "ask for Sam"};

// The file's lines without their CR LF; a file not ending in CR LF gives a last line "<cut>".
std::vector<std::string> FileLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back("<cut>");
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The sizes handed to each write of the system, the bytes still written for real.
std::vector<size_t> WriteSizes;
ssize_t CountingWrite(int fd, const void* bytes, size_t count) {
  WriteSizes.push_back(count);
  return RealFileCalls.write(fd, bytes, count);
}

class ApplicationFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScriptedConsole();
    FileCalls = RealFileCalls;
    WriteSizes.clear();
    for (std::string& a : Answers) a.clear();
  }
  void TearDown() override {
    FileDiscard();
    FileCalls = RealFileCalls;
  }
  // Fills KindName and the answers as the kind's form would, from answer 1 on.
  void Fill(ApplicationKind kind, const std::vector<std::string>& answers) {
    KindName = kind == kPpeCoder ? "PPE CODER" : "BOARD";
    for (size_t i = 0; i < answers.size(); ++i) Answers[i + 1] = answers[i];
  }
  // Saves and answers the continue prompt with a key.
  void Save(ApplicationKind kind) {
    ScriptKeys("x");
    SaveApplication(kind);
  }
  TempCurrentDir dir;
};

TEST_F(ApplicationFileTest, WorkedExampleIsItsFiveHundredFifteenBytes) {
  FileCalls.write = CountingWrite;
  Fill(kPpeCoder, kPpeAnswers);
  Save(kPpeCoder);
  std::string file = ReadWholeFile("ORV-PPE.APP");
  EXPECT_EQ(file.size(), 515u);
  EXPECT_EQ(file, kWorkedExample);
  EXPECT_EQ(FileLines(file).size(), 17u);
  EXPECT_EQ(WriteSizes, (std::vector<size_t>{128, 128, 128, 128, 3}));
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"ORV-PPE.APP"}) << "no temporary left";
}

TEST_F(ApplicationFileTest, BoardFileUsesTheBoardLabels) {
  Fill(kBoard, kBoardAnswers);
  Save(kBoard);
  std::string file = ReadWholeFile("ORV-BRD.APP");
  EXPECT_EQ(file, kBoardExample);
  EXPECT_EQ(FileLines(file).size(), 18u);
}

TEST_F(ApplicationFileTest, EmptyAnswersLeaveTheLabelsAlone) {
  Fill(kPpeCoder, {});
  Save(kPpeCoder);
  std::vector<std::string> lines = FileLines(ReadWholeFile("ORV-PPE.APP"));
  ASSERT_EQ(lines.size(), 17u);
  EXPECT_EQ(lines[1], "\xB3           filled this to be a PPE CODER") << "179, 11 blanks";
  const char* labels[12] = {"      Handle: ",  "   Real Name: ",  " Current Age: ",
                            "        City: ",  "       State: ",  "  Data Phone: ",
                            " Voice Phone: ",  "Prior Groups: ",  "Experience: 1> ",
                            "            2> ", "            3> ", "Released PPE: "};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(lines[5 + i], labels[i]) << "answer line " << i + 1;
}

struct LongAnswerCase {
  ApplicationKind kind;
  int answer;
  size_t line_length;  // label and answer, before the line end
};
void PrintTo(const LongAnswerCase& c, std::ostream* os) {
  *os << "kind " << c.kind << " answer " << c.answer;
}

class LongAnswer : public ApplicationFileTest,
                   public ::testing::WithParamInterface<LongAnswerCase> {};

// A whole Text goes onto one line, however long, after a label of 13, 14 or 15 characters.
TEST_P(LongAnswer, IsWrittenWholeOnOneLine) {
  const LongAnswerCase& c = GetParam();
  Fill(c.kind, {});
  std::string answer(255, 'w');
  answer.back() = 'E';
  Answers[c.answer] = answer;
  Save(c.kind);
  std::vector<std::string> lines =
      FileLines(ReadWholeFile(c.kind == kPpeCoder ? "ORV-PPE.APP" : "ORV-BRD.APP"));
  ASSERT_EQ(lines.size(), c.kind == kPpeCoder ? 17u : 18u);
  const std::string& line = lines[4 + c.answer];
  EXPECT_EQ(line.size(), c.line_length);
  EXPECT_EQ(line.substr(line.size() - 255), answer);
}

INSTANTIATE_TEST_SUITE_P(Labels, LongAnswer,
                         ::testing::Values(LongAnswerCase{kPpeCoder, 1, 269},
                                           LongAnswerCase{kPpeCoder, 9, 270},
                                           LongAnswerCase{kBoard, 10, 268},
                                           LongAnswerCase{kBoard, 13, 268}));

TEST_F(ApplicationFileTest, LongHandleStandsWholeInTheHeader) {
  Fill(kBoard, {std::string(255, 'h')});
  Save(kBoard);
  std::vector<std::string> lines = FileLines(ReadWholeFile("ORV-BRD.APP"));
  EXPECT_EQ(lines[1],
            "\xB3" + std::string(10, ' ') + std::string(255, 'h') + " filled this to be a BOARD");
}

// No byte of an answer is escaped, dropped or changed, CR, LF, 0 and 26 among them.
TEST_F(ApplicationFileTest, EveryByteValueIsWrittenUnchanged) {
  std::string low, high;
  for (int b = 0; b < 128; ++b) low.push_back(static_cast<char>(b));
  for (int b = 128; b < 256; ++b) high.push_back(static_cast<char>(b));
  Fill(kPpeCoder, {"Quill", low, high});
  Save(kPpeCoder);
  std::string file = ReadWholeFile("ORV-PPE.APP");
  std::string want = "      Handle: Quill\r\n   Real Name: " + low + "\r\n Current Age: " + high +
                     "\r\n        City: \r\n";
  EXPECT_NE(file.find(want), std::string::npos);
  EXPECT_EQ(file.size(), 686u);  // 515 - 90 bytes of the example's answers + 261
  EXPECT_NE(file.back(), '\x1a') << "no end-of-file byte";
}

struct ClockCase {
  ClockDate date;
  ClockTime time;
  const char* line;
};
void PrintTo(const ClockCase& c, std::ostream* os) {
  *os << c.date.month << "-" << c.date.day << "-" << c.date.year << " at " << c.time.hour << ":"
      << c.time.minute;
}

class ClockLine : public ApplicationFileTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockLine, NumbersHaveNoLeadingZeros) {
  SetScriptedClock(GetParam().date, GetParam().time);
  Fill(kPpeCoder, kPpeAnswers);
  Save(kPpeCoder);
  EXPECT_EQ(FileLines(ReadWholeFile("ORV-PPE.APP"))[2], GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, ClockLine,
    ::testing::Values(
        ClockCase{{1995, 3, 7}, {9, 5}, "\xB3           on 3-7-1995 at 9:5....."},
        ClockCase{{2000, 1, 1}, {0, 0}, "\xB3           on 1-1-2000 at 0:0....."},
        ClockCase{{2024, 12, 31}, {23, 59}, "\xB3           on 12-31-2024 at 23:59....."},
        ClockCase{{1980, 10, 10}, {10, 10}, "\xB3           on 10-10-1980 at 10:10....."}));

// The time is read before the date: across midnight, the new day with the old day's time.
TEST_F(ApplicationFileTest, ClockPassingMidnightBetweenTheReadings) {
  SetScriptedClockReadings({{{1999, 12, 31}, {23, 59}}, {{2000, 1, 1}, {0, 0}}});
  Fill(kPpeCoder, kPpeAnswers);
  Save(kPpeCoder);
  EXPECT_EQ(FileLines(ReadWholeFile("ORV-PPE.APP"))[2], "\xB3           on 1-1-2000 at 23:59.....");
}

TEST_F(ApplicationFileTest, PpeFileNeverHoldsAnswerThirteen) {
  Fill(kPpeCoder, kPpeAnswers);
  Answers[13] = "left by a board form";
  Save(kPpeCoder);
  std::string file = ReadWholeFile("ORV-PPE.APP");
  EXPECT_EQ(file, kWorkedExample);
}

// 512 bytes fill the buffer exactly four times: complete after the close, which writes nothing.
TEST_F(ApplicationFileTest, LengthOfWholeBuffersIsCompleteAtClose) {
  FileCalls.write = CountingWrite;
  std::vector<std::string> answers = kPpeAnswers;
  answers[11] = "later";  // three bytes shorter than the worked example
  Fill(kPpeCoder, answers);
  Save(kPpeCoder);
  std::string want = kWorkedExample;
  want.replace(want.find("none yet"), 8, "later");
  EXPECT_EQ(ReadWholeFile("ORV-PPE.APP"), want);
  EXPECT_EQ(want.size(), 512u);
  EXPECT_EQ(WriteSizes, (std::vector<size_t>{128, 128, 128, 128}));
}

TEST_F(ApplicationFileTest, SavingAgainReplacesTheFileWhole) {
  Fill(kPpeCoder, std::vector<std::string>(12, std::string(200, 'o')));
  Save(kPpeCoder);
  ASSERT_GT(ReadWholeFile("ORV-PPE.APP").size(), 2000u);
  Fill(kPpeCoder, kPpeAnswers);
  Save(kPpeCoder);
  EXPECT_EQ(ReadWholeFile("ORV-PPE.APP"), kWorkedExample) << "nothing of the longer first file";
  Fill(kBoard, kBoardAnswers);
  Save(kBoard);
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"ORV-BRD.APP", "ORV-PPE.APP"}));
  EXPECT_EQ(ReadWholeFile("ORV-PPE.APP"), kWorkedExample) << "the kinds lie side by side";
}

class NewFileMode : public ApplicationFileTest, public ::testing::WithParamInterface<mode_t> {};

// The file gets ordinary permissions, whatever the earlier one had.
TEST_P(NewFileMode, IsWhatTheUmaskLeavesOfReadWriteForAll) {
  { std::ofstream("ORV-PPE.APP") << "earlier"; }
  chmod("ORV-PPE.APP", 0600);
  mode_t old = umask(GetParam());
  Fill(kPpeCoder, kPpeAnswers);
  Save(kPpeCoder);
  umask(old);
  struct stat st {};
  ASSERT_EQ(lstat("ORV-PPE.APP", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0666 & ~GetParam());
}

INSTANTIATE_TEST_SUITE_P(Umasks, NewFileMode, ::testing::Values(0, 022, 027, 077));

// The buffer hands over 128 bytes the moment it holds them and what is left at the close; line
// ends write nothing of their own.
struct BufferCase {
  const char* name;
  std::vector<int> pieces;  // a text of that many bytes, or -1 for a line end
  std::vector<size_t> writes;
};
void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class Buffer : public ApplicationFileTest, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(Buffer, HandsOverWholeBuffersAndTheRestAtClose) {
  FileCalls.write = CountingWrite;
  ASSERT_EQ(FileCreate("OUT.TXT"), 0);
  std::string want;
  char next = 'a';
  for (int piece : GetParam().pieces) {
    if (piece < 0) {
      ASSERT_EQ(FileWriteLineEnd(), 0);
      want += "\r\n";
    } else {
      std::string text(piece, next++);
      ASSERT_EQ(FileWriteText(text), 0);
      want += text;
    }
  }
  ASSERT_EQ(FileClose(), 0);
  EXPECT_EQ(WriteSizes, GetParam().writes);
  EXPECT_EQ(ReadWholeFile("OUT.TXT"), want);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, Buffer,
    ::testing::Values(BufferCase{"Empty", {}, {}}, BufferCase{"Empty texts", {0, 0}, {}},
                      BufferCase{"OneShort", {127}, {127}}, BufferCase{"OneFull", {128}, {128}},
                      BufferCase{"OneOver", {129}, {128, 1}},
                      BufferCase{"LongTextGoesOn", {100, 300}, {128, 128, 128, 16}},
                      BufferCase{"LineEndsWriteNothing", {10, -1, -1, 10}, {24}},
                      BufferCase{"LineEndFillsTheBuffer", {126, -1}, {128}},
                      BufferCase{"LineEndAcrossTheEdge", {127, -1, 5}, {128, 6}}),
    [](const auto& info) {
      std::string name = info.param.name;
      name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
      return name;
    });

TEST_F(ApplicationFileTest, NumbersAreWrittenInDecimalWithoutLeadingZeros) {
  ASSERT_EQ(FileCreate("OUT.TXT"), 0);
  for (uint32_t n : {0u, 7u, 10u, 65535u, 4294967295u}) {
    ASSERT_EQ(FileWriteNumber(n), 0);
    ASSERT_EQ(FileWriteChar(' '), 0);
  }
  ASSERT_EQ(FileClose(), 0);
  EXPECT_EQ(ReadWholeFile("OUT.TXT"), "0 7 10 65535 4294967295 ");
}

// While the file is written, a signal that ends the program removes the temporary file through
// the console's emergency cleanup; once the file is closed nothing is left registered.
TEST_F(ApplicationFileTest, EmergencyCleanupRemovesTheTemporaryFile) {
  { std::ofstream("ORV-PPE.APP") << "earlier"; }
  ASSERT_EQ(FileCreate("ORV-PPE.APP"), 0);
  ASSERT_EQ(FileWriteText("new"), 0);
  std::vector<std::string> names = DirectoryNames();
  ASSERT_EQ(names.size(), 2u);
  const std::string& temp = names[0];
  EXPECT_EQ(temp.rfind(".ORV-PPE.APP.", 0), 0u) << temp;
  EXPECT_EQ(temp.size(), std::string(".ORV-PPE.APP.").size() + 6);
  ASSERT_NE(Console.cleanup, nullptr);
  Console.cleanup();
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"ORV-PPE.APP"});
  EXPECT_EQ(FileClose(), 3) << "the temporary file is gone";
  EXPECT_EQ(ReadWholeFile("ORV-PPE.APP"), "earlier");
  EXPECT_EQ(Console.cleanup, nullptr);

  ASSERT_EQ(FileCreate("ORV-PPE.APP"), 0);
  ASSERT_NE(Console.cleanup, nullptr);
  ASSERT_EQ(FileClose(), 0);
  EXPECT_EQ(Console.cleanup, nullptr);
  EXPECT_EQ(ReadWholeFile("ORV-PPE.APP"), "");
}

TEST_F(ApplicationFileTest, OperationsOnAClosedFileGiveInvalidHandle) {
  EXPECT_EQ(FileWriteText("x"), 6);
  EXPECT_EQ(FileWriteLineEnd(), 6);
  EXPECT_EQ(FileClose(), 6);
  ASSERT_EQ(FileCreate("OUT.TXT"), 0);
  ASSERT_EQ(FileClose(), 0);
  EXPECT_EQ(FileWriteChar('x'), 6);
  EXPECT_EQ(FileClose(), 6);
}

class SavedMessage : public ApplicationFileTest,
                     public ::testing::WithParamInterface<ApplicationKind> {
 protected:
  void SetUp() override {
    ApplicationFileTest::SetUp();
    // What the form leaves: something on row 24 beyond the message, light grey on black.
    MoveCursor(1, 24);
    SetTextColor(2);
    WriteText(std::string(80, '#'));
    SetTextColor(7);
    Fill(GetParam(), GetParam() == kPpeCoder ? kPpeAnswers : kBoardAnswers);
  }
  std::string Message() const {
    return GetParam() == kPpeCoder ? "Your Application has been saved as ORV-PPE.APP..."
                                   : "Your Application has been saved as ORV-BRD.APP...";
  }
};

TEST_P(SavedMessage, StandsOnRow24AboveThePrompt) {
  // No key: the prompt spins until the script ends, with the message still showing.
  EXPECT_TRUE(RunUntilScriptEnds([this] { SaveApplication(GetParam()); }));
  EXPECT_EQ(RowSlice(24, 1, 49), Message());
  for (int column = 1; column <= 49; ++column) EXPECT_EQ(CellAttr(column, 24), 0x07) << column;
  EXPECT_EQ(RowSlice(24, 50, 31), std::string(31, '#'));
  EXPECT_EQ(RowSlice(25, 1, 23), "Press Enter to Continue");
}

TEST_P(SavedMessage, IsBlankedAfterTheKey) {
  ScriptKeys("q");
  SaveApplication(GetParam());
  EXPECT_FALSE(ScriptPending());
  EXPECT_EQ(RowSlice(24, 1, 59), std::string(59, ' '));
  for (int column = 1; column <= 59; ++column) {
    EXPECT_EQ(CellAttr(column, 24), 0x0F) << "white on black, as the prompt left it";
  }
  EXPECT_EQ(RowSlice(24, 60, 21), std::string(21, '#'));
  EXPECT_EQ(CellAttr(60, 24), 0x02);
  EXPECT_EQ(RowSlice(25, 1, 23), "Press Enter to Continue") << "the prompt stays";
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 25);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SavedMessage, ::testing::Values(kPpeCoder, kBoard));

struct ReportCase {
  int code;
  int location;
  const char* line;
};

TEST(ErrorReport, CodeInThreeDigitsAndLocationInUpperCaseHex) {
  const ReportCase cases[] = {
      {5, ErrorLocation(2), "Runtime error 005 at 0001:0002.\r\n"},
      {101, ErrorLocation(9), "Runtime error 101 at 0001:0009.\r\n"},
      {162, ErrorLocation(10), "Runtime error 162 at 0001:000A.\r\n"},
      {21, static_cast<int>(0xABCD00EFu), "Runtime error 021 at ABCD:00EF.\r\n"},
  };
  for (const ReportCase& c : cases) EXPECT_EQ(ErrorReport(c.code, c.location), c.line);
}

}  // namespace
