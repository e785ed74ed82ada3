// SaveApplication: the framed header and the labelled answers written to the kind's file, then
// the saved message and the continue prompt on the bottom rows.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "application/application.h"
#include "application/application_file.h"
#include "application/file_calls.h"
#include "application/kinds.h"
#include "screens/screens.h"

SaveSetting SaveSettings = {FileNaming::kKindFile, 0, ReportStream::kStandardOutput, 0};
int ApplicationsSaved = 0;

bool MaySaveApplication() {
  return SaveSettings.max_applications == 0 || ApplicationsSaved < SaveSettings.max_applications;
}

namespace {

// Code page 437: box-drawing lines and corners, and the small middle dot.
constexpr char kVertical = '\xB3';
constexpr char kLowerLeft = '\xC0';
constexpr char kHorizontal = '\xC4';
constexpr char kUpperLeft = '\xDA';
constexpr char kMiddleDot = '\xFA';

// The frame has no right-hand corners: the header lines are not closed on the right.
const std::string kTopBorder = kUpperLeft + std::string(73, kHorizontal);
const std::string kBottomBorder = kLowerLeft + std::string(5, kHorizontal) +
                                  "[ORVANTE Application]" + std::string(24, kHorizontal) + "[" +
                                  kMiddleDot + "to" + kMiddleDot + "]" +
                                  std::string(8, kHorizontal);

// The steps of a save, in their order; a failure's report tells the step by its number.
enum SaveStep : int {
  kStepTakeKind = 1,  // the kind's table entry
  kStepCreate = 2,
  kStepReadClock = 3,  // the time, then the date
  kStepTopBorder = 4,
  kStepNameLine = 5,  // who filled it and the kind
  kStepDateLine = 6,
  kStepBottomBorder = 7,
  kStepBlankLine = 8,
  kStepAnswers = 9,
  kStepClose = 10,
};

// The header lines' blanks after the vertical line: the name line's, then the date line's.
constexpr int kNameLineIndent = 10;
constexpr int kDateLineIndent = 11;
// The blanks that clear the saved message: its 49 columns and ten more.
constexpr int kMessageBlanks = 59;

// Ends the program if the file operation of `step` failed.
void Check(int code, SaveStep step) {
  if (code != 0) FatalExit(code, ErrorLocation(step));
}

// The clock's values are 16-bit on DOS, widened without sign.
uint32_t Widened(int value) { return static_cast<uint16_t>(value); }

constexpr char kApplicationExtension[] = ".APP";

// "ORV-PPE-20261222-075500-3": the kind's stem, the local date and time of the save to the
// second, and the node. Only numbers join the stem, never anything a caller typed.
std::string PerCallerStem(const KindTable& kind) {
  time_t now = FileCalls.time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char stem[kTempNameSize];
  std::snprintf(stem, sizeof stem, "%s-%04d%02d%02d-%02d%02d%02d-%lu", kind.file_stem,
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, SaveSettings.node);
  return stem;
}

// Creates the kind's file as the save setting names it.
int CreateKindFile(const KindTable& kind) {
  if (SaveSettings.naming == FileNaming::kPerCaller) {
    return FileCreateNew(PerCallerStem(kind), kApplicationExtension);
  }
  return FileCreate(kind.file_name);
}

// The kind's saved message, in its words, naming the file that was written: the kind's own
// file, or the name of its own that the file got. A name that would not leave the message on
// its row keeps the kind's.
std::string SavedMessage(const KindTable& kind) {
  std::string message = kind.saved_message;
  size_t at = message.find(kind.file_name);
  size_t named = message.size() - std::strlen(kind.file_name) + OutputFile.name.size();
  if (at != std::string::npos && named < kScreenColumns) {
    message.replace(at, std::strlen(kind.file_name), OutputFile.name);
  }
  return message;
}

}  // namespace

void SaveApplication(ApplicationKind kind) {
  const KindTable& file = Kinds[kind];  // kStepTakeKind, which cannot fail

  Check(CreateKindFile(file), kStepCreate);

  // kStepReadClock: the time first, then the date; past midnight between the two, the new day
  // with the old day's time.
  ClockTime time = CurrentTime();
  ClockDate date = CurrentDate();

  Check(FileWriteText(kTopBorder), kStepTopBorder);
  Check(FileWriteLineEnd(), kStepTopBorder);

  Check(FileWriteText(kVertical + std::string(kNameLineIndent, ' ')), kStepNameLine);
  Check(FileWriteText(Answers[1]), kStepNameLine);
  Check(FileWriteText(" filled this to be a "), kStepNameLine);
  Check(FileWriteText(KindName), kStepNameLine);
  Check(FileWriteLineEnd(), kStepNameLine);

  Check(FileWriteText(kVertical + std::string(kDateLineIndent, ' ') + "on "), kStepDateLine);
  Check(FileWriteNumber(Widened(date.month)), kStepDateLine);
  Check(FileWriteChar('-'), kStepDateLine);
  Check(FileWriteNumber(Widened(date.day)), kStepDateLine);
  Check(FileWriteChar('-'), kStepDateLine);
  Check(FileWriteNumber(Widened(date.year)), kStepDateLine);
  Check(FileWriteText(" at "), kStepDateLine);
  Check(FileWriteNumber(Widened(time.hour)), kStepDateLine);
  Check(FileWriteChar(':'), kStepDateLine);
  Check(FileWriteNumber(Widened(time.minute)), kStepDateLine);
  Check(FileWriteText("....."), kStepDateLine);
  Check(FileWriteLineEnd(), kStepDateLine);

  Check(FileWriteText(kBottomBorder), kStepBottomBorder);
  Check(FileWriteLineEnd(), kStepBottomBorder);

  Check(FileWriteLineEnd(), kStepBlankLine);

  for (int i = 1; i <= file.answer_count; ++i) {
    Check(FileWriteText(file.labels[i]), kStepAnswers);
    Check(FileWriteText(Answers[i]), kStepAnswers);
    Check(FileWriteLineEnd(), kStepAnswers);
  }

  Check(FileClose(), kStepClose);
  ++ApplicationsSaved;

  MoveCursor(1, kMessageRow);
  // In the colours the form left, light grey on black.
  std::string message = SavedMessage(file);
  WriteText(message);

  ContinuePrompt();  // on row 25, below the message

  // Blanks the message in the prompt's colours; the cursor ends at column 1 of row 25.
  MoveCursor(1, kMessageRow);
  WriteText(std::string(std::max<size_t>(kMessageBlanks, message.size()), ' '));
  WriteLineEnd();
}
