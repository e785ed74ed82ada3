// The application file as it lands on disk, byte for byte, for both kinds; the buffer's writes
// to the system; the temporary file behind a save; the permissions and owner a replaced file
// hands on; names of their own, which never replace a file; the saved message and the prompt on
// the screen; and the error report's form.
#include "application/application_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <vector>

#include "application/application.h"
#include "application/file_calls.h"
#include "console/console_state.h"
#include "tests/fixtures.h"
#include "tests/test_helpers.h"

namespace {

const std::string& kWorkedExample = fixtures::WorkedExample;
const std::string& kBoardExample = fixtures::BoardExample;
const std::vector<std::string>& kPpeAnswers = fixtures::PpeAnswers;
const std::vector<std::string>& kBoardAnswers = fixtures::BoardAnswers;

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
  for (int i = 1; i <= 12; ++i) {
    EXPECT_EQ(lines[4 + i], fixtures::PpeLabels[i]) << "answer line " << i;
  }
}

struct LongAnswerCase {
  ApplicationKind kind;
  int answer;
  size_t line_length;  // label and answer, before the line end
};
std::string KindWord(ApplicationKind kind) { return kind == kPpeCoder ? "PpeCoder" : "Board"; }
void PrintTo(const LongAnswerCase& c, std::ostream* os) {
  *os << KindWord(c.kind) << "Answer" << c.answer;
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

INSTANTIATE_TEST_SUITE_P(
    Labels, LongAnswer,
    ::testing::Values(LongAnswerCase{kPpeCoder, 1, 269}, LongAnswerCase{kPpeCoder, 9, 270},
                      LongAnswerCase{kBoard, 10, 268}, LongAnswerCase{kBoard, 13, 268}),
    [](const auto& info) {
      return KindWord(info.param.kind) + "Answer" + std::to_string(info.param.answer);
    });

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
        ClockCase{{1980, 10, 10}, {10, 10}, "\xB3           on 10-10-1980 at 10:10....."}),
    [](const auto& info) {
      const ClockCase& c = info.param;
      return std::to_string(c.date.year) + "_" + std::to_string(c.date.month) + "_" +
             std::to_string(c.date.day) + "At" + std::to_string(c.time.hour) + "_" +
             std::to_string(c.time.minute);
    });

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

std::string OctalName(const char* word, mode_t mode) {
  std::ostringstream name;
  name << word << std::oct << std::setfill('0') << std::setw(4) << mode;
  return name.str();
}

class NewFileMode : public ApplicationFileTest, public ::testing::WithParamInterface<mode_t> {};

// A file that replaces none gets ordinary permissions.
TEST_P(NewFileMode, IsWhatTheUmaskLeavesOfReadWriteForAll) {
  mode_t old = umask(GetParam());
  Fill(kPpeCoder, kPpeAnswers);
  Save(kPpeCoder);
  umask(old);
  struct stat st {};
  ASSERT_EQ(lstat("ORV-PPE.APP", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0666 & ~GetParam());
}

INSTANTIATE_TEST_SUITE_P(Umasks, NewFileMode, ::testing::Values(0, 022, 027, 077),
                         [](const auto& info) { return OctalName("Umask", info.param); });

// What the temporary file's permissions were at its open and at the first write to it.
mode_t ModeAtOpen;
mode_t ModeAtFirstWrite;
int TempHandle;
int WatchingOpen(const char* path, int flags, mode_t mode) {
  int fd = RealFileCalls.open(path, flags, mode);
  if ((flags & O_CREAT) != 0) {
    ModeAtOpen = mode;
    TempHandle = fd;
  }
  return fd;
}
ssize_t WatchingWrite(int fd, const void* bytes, size_t count) {
  struct stat st {};
  if (fd == TempHandle && ModeAtFirstWrite == 0 && fstat(fd, &st) == 0) {
    ModeAtFirstWrite = st.st_mode & 07777;
  }
  return RealFileCalls.write(fd, bytes, count);
}

struct PrivateTempCase {
  const char* name;
  mode_t umask;
  mode_t earlier;  // the mode of the file it replaces; 0: none
  bool per_caller;
  mode_t final_mode;
};
void PrintTo(const PrivateTempCase& c, std::ostream* os) { *os << c.name; }

class PrivateTempFile : public ApplicationFileTest,
                        public ::testing::WithParamInterface<PrivateTempCase> {};

// The temporary file is the owner's alone from its open, and has its final permissions before
// the first byte of the application goes in: no other user can open it while it is written and
// read the application through that descriptor afterwards.
TEST_P(PrivateTempFile, IsOpenedForTheOwnerAloneAndGivenItsModeBeforeAnyByte) {
  const PrivateTempCase& c = GetParam();
  if (c.earlier != 0) {
    { std::ofstream("ORV-PPE.APP") << "earlier"; }
    ASSERT_EQ(chmod("ORV-PPE.APP", c.earlier), 0);
  }
  if (c.per_caller) SaveSettings = {FileNaming::kPerCaller, 7, ReportStream::kStandardOutput, 0};
  ModeAtOpen = 07777;
  ModeAtFirstWrite = 0;
  TempHandle = -1;
  FileCalls.open = WatchingOpen;
  FileCalls.write = WatchingWrite;
  mode_t old = umask(c.umask);
  Fill(kPpeCoder, kPpeAnswers);
  Save(kPpeCoder);
  umask(old);
  SaveSettings = {FileNaming::kKindFile, 0, ReportStream::kStandardOutput, 0};
  EXPECT_EQ(ModeAtOpen & 077, 0u) << std::oct << ModeAtOpen;
  EXPECT_EQ(ModeAtFirstWrite, c.final_mode) << std::oct << ModeAtFirstWrite;
  std::vector<std::string> names = DirectoryNames();
  ASSERT_EQ(names.size(), 1u);
  struct stat st {};
  ASSERT_EQ(lstat(names[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, c.final_mode);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, PrivateTempFile, ::testing::Values(
    PrivateTempCase{"NewUmask022",       022, 0,    false, 0644},
    PrivateTempCase{"NewUmask000",       0,   0,    false, 0666},
    PrivateTempCase{"NewUmask077",       077, 0,    false, 0600},
    PrivateTempCase{"NewUmask777",       0777, 0,   false, 0600},
    PrivateTempCase{"Replaces0600",      0,   0600, false, 0600},
    PrivateTempCase{"Replaces0640",      022, 0640, false, 0640},
    PrivateTempCase{"PerCallerUmask022", 022, 0,    true,  0644},
    PrivateTempCase{"PerCallerUmask077", 077, 0,    true,  0600}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct ReplacedModeCase {
  mode_t old_mode;
  mode_t new_mode;
  bool group_given;  // false: the group of the earlier file cannot be given
};
void PrintTo(const ReplacedModeCase& c, std::ostream* os) {
  *os << OctalName("Mode", c.old_mode) << (c.group_given ? "" : "GroupRefused");
}

int FchownRefused(int, uid_t, gid_t) {
  errno = EPERM;
  return -1;
}

class ReplacedFileMode : public ApplicationFileTest,
                         public ::testing::WithParamInterface<ReplacedModeCase> {};

// The new file takes the permission bits of the file it replaces, whatever the umask says; a
// hard link to the earlier file keeps the earlier content.
TEST_P(ReplacedFileMode, IsHandedOnToTheNewFile) {
  const ReplacedModeCase& c = GetParam();
  { std::ofstream("ORV-PPE.APP") << "earlier"; }
  ASSERT_EQ(chmod("ORV-PPE.APP", c.old_mode), 0);
  ASSERT_EQ(link("ORV-PPE.APP", "linked.APP"), 0);
  if (!c.group_given) FileCalls.fchown = FchownRefused;
  mode_t old = umask(022);
  Fill(kPpeCoder, kPpeAnswers);
  Save(kPpeCoder);
  umask(old);
  struct stat st {};
  ASSERT_EQ(lstat("ORV-PPE.APP", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, c.new_mode);
  EXPECT_EQ(ReadWholeFile("ORV-PPE.APP"), kWorkedExample);
  EXPECT_EQ(ReadWholeFile("linked.APP"), "earlier");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ReplacedFileMode,
    ::testing::Values(ReplacedModeCase{0600, 0600, true}, ReplacedModeCase{0640, 0640, true},
                      ReplacedModeCase{0604, 0604, true}, ReplacedModeCase{0666, 0666, true},
                      ReplacedModeCase{0620, 0620, true},
                      // No set-id bits on a file of text, least of all one root wrote.
                      ReplacedModeCase{04755, 0755, true}, ReplacedModeCase{02664, 0664, true},
                      // A group's rights are not handed to another group.
                      ReplacedModeCase{0664, 0604, false}),
    [](const auto& info) {
      return OctalName("Mode", info.param.old_mode) +
             (info.param.group_given ? "" : "GroupRefused");
    });

// As root, the new file keeps the owner and the group of the file it replaces.
TEST_F(ApplicationFileTest, ReplacedFileHandsOnItsOwnerAndGroupToRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  constexpr uid_t kOtherUser = 65534;
  constexpr gid_t kOtherGroup = 65534;
  { std::ofstream("ORV-PPE.APP") << "earlier"; }
  ASSERT_EQ(chown("ORV-PPE.APP", kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(chmod("ORV-PPE.APP", 0640), 0);
  Fill(kPpeCoder, kPpeAnswers);
  Save(kPpeCoder);
  struct stat st {};
  ASSERT_EQ(lstat("ORV-PPE.APP", &st), 0);
  EXPECT_EQ(st.st_uid, kOtherUser);
  EXPECT_EQ(st.st_gid, kOtherGroup);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadWholeFile("ORV-PPE.APP"), kWorkedExample);
}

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

INSTANTIATE_TEST_SUITE_P(Kinds, SavedMessage, ::testing::Values(kPpeCoder, kBoard),
                         [](const auto& info) { return KindWord(info.param); });

// ---------------------------------------------------------------------------------------------
// Names of their own: each application under a new name, the save's time and the node in it.

// 22 December 2026, 07:55:00 in the test's time zone.
time_t FixedNow(time_t* out) {
  struct tm t {};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 22;
  t.tm_hour = 7;
  t.tm_min = 55;
  t.tm_isdst = -1;
  time_t now = mktime(&t);
  if (out != nullptr) *out = now;
  return now;
}

int RenameNoReplaceUnsupported(const char*, const char*) {
  errno = EINVAL;
  return -1;
}

// How the file system takes a new name: a rename that does not replace, or a hard link.
struct NamingCase {
  const char* name;
  int (*rename_noreplace)(const char*, const char*);
};
void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.name; }

class PerCallerName : public ApplicationFileTest, public ::testing::WithParamInterface<NamingCase> {
 protected:
  void SetUp() override {
    ApplicationFileTest::SetUp();
    SaveSettings.naming = FileNaming::kPerCaller;
    SaveSettings.node = 7;
    FileCalls.time = FixedNow;
    FileCalls.rename_noreplace = GetParam().rename_noreplace;
  }
  void TearDown() override {
    SaveSettings = {FileNaming::kKindFile, 0, ReportStream::kStandardOutput, 0};
    ApplicationFileTest::TearDown();
  }
};

TEST_P(PerCallerName, TwoSavesInOneSecondKeepBothFiles) {
  Fill(kPpeCoder, kPpeAnswers);
  Save(kPpeCoder);
  EXPECT_EQ(RowSlice(25, 1, 23), "Press Enter to Continue");
  Save(kPpeCoder);
  Fill(kBoard, kBoardAnswers);
  Save(kBoard);
  EXPECT_EQ(DirectoryNames(), (std::vector<std::string>{"ORV-BRD-20261222-075500-7.APP",
                                                        "ORV-PPE-20261222-075500-7-2.APP",
                                                        "ORV-PPE-20261222-075500-7.APP"}))
      << "no temporary left";
  EXPECT_EQ(ReadWholeFile("ORV-PPE-20261222-075500-7.APP"), kWorkedExample);
  EXPECT_EQ(ReadWholeFile("ORV-PPE-20261222-075500-7-2.APP"), kWorkedExample);
  EXPECT_EQ(ReadWholeFile("ORV-BRD-20261222-075500-7.APP"), kBoardExample);
  EXPECT_EQ(OutputFile.name, "ORV-BRD-20261222-075500-7.APP");
}

// What already has a name, a file or a link that leads nowhere, keeps it untouched.
TEST_P(PerCallerName, NeverTouchesAnExistingFile) {
  { std::ofstream("ORV-PPE-20261222-075500-7.APP") << "another caller's"; }
  ASSERT_EQ(chmod("ORV-PPE-20261222-075500-7.APP", 0600), 0);
  ASSERT_EQ(symlink("nowhere", "ORV-PPE-20261222-075500-7-2.APP"), 0);
  { std::ofstream("ORV-PPE.APP") << "the local file"; }
  Fill(kPpeCoder, kPpeAnswers);
  Save(kPpeCoder);
  EXPECT_EQ(ReadWholeFile("ORV-PPE-20261222-075500-7.APP"), "another caller's");
  struct stat st {};
  ASSERT_EQ(lstat("ORV-PPE-20261222-075500-7.APP", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(lstat("ORV-PPE-20261222-075500-7-2.APP", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadWholeFile("ORV-PPE.APP"), "the local file");
  EXPECT_EQ(ReadWholeFile("ORV-PPE-20261222-075500-7-3.APP"), kWorkedExample);
  EXPECT_EQ(DirectoryNames().size(), 4u) << "nothing created but the new file";
  EXPECT_FALSE(std::filesystem::exists("nowhere"));
}

// The saved message keeps its words and names the file written, the name of its own; at the
// prompt's end the longer message is blanked whole.
TEST_P(PerCallerName, SavedMessageNamesTheFileWritten) {
  Fill(kBoard, kBoardAnswers);
  EXPECT_TRUE(RunUntilScriptEnds([] { SaveApplication(kBoard); }));
  EXPECT_EQ(RowSlice(24, 1, 67),
            "Your Application has been saved as ORV-BRD-20261222-075500-7.APP...");
  { std::ofstream("ORV-PPE-20261222-075500-7.APP") << "another caller's"; }
  Fill(kPpeCoder, kPpeAnswers);
  Save(kPpeCoder);
  EXPECT_EQ(RowSlice(24, 1, 69), std::string(69, ' ')) << "the longer message blanked whole";
  EXPECT_EQ(OutputFile.name, "ORV-PPE-20261222-075500-7-2.APP");
}

INSTANTIATE_TEST_SUITE_P(Taking, PerCallerName,
                         ::testing::Values(NamingCase{"RenameWithoutReplacing",
                                                      RealFileCalls.rename_noreplace},
                                           NamingCase{"HardLink", RenameNoReplaceUnsupported}),
                         [](const auto& info) { return std::string(info.param.name); });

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
