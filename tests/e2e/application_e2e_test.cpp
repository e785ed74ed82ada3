// The applications of the real program on a pseudo-terminal, typed a field at a time as a person
// types them: the echo in every field of both forms, the saved message and the turning prompt,
// the menu coming back, the saved file byte for byte with its date line against the clock, the
// credits screen, saving twice, and a read-only file that ends the program with its report line
// on standard output while the terminal gets its modes back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "screens/screens.h"
#include "tests/e2e/screen_checks.h"
#include "tests/e2e/terminal_harness.h"

namespace {

using namespace e2e;
using ::testing::AnyOf;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::Not;

// ---- What the program means to show: code page 437 cells with DOS attributes ----

// The cells wanted on the screen; a cell left empty is not held against it (the spinner).
using Picture = std::array<std::array<std::optional<DosCell>, 80>, 25>;  // [row - 1][column - 1]

constexpr unsigned char kDarkGrey = 0x08;  // dark grey on black

std::optional<DosCell>& CellOf(Picture* picture, int column, int row) {
  return (*picture)[row - 1][column - 1];
}

Picture BlankPicture() {
  Picture picture;
  for (auto& row : picture) row.fill(DosCell{' ', kLightGrey});
  return picture;
}

// The image over the top rows, in its own colours.
void PaintImage(Picture* picture, const ScreenImage& image) {
  for (int row = 1; row <= image.rows; ++row) {
    for (int column = 1; column <= 80; ++column) {
      CellOf(picture, column, row) = ImageCell(image, column, row);
    }
  }
}

void PaintText(Picture* picture, int column, int row, std::string_view cp437, unsigned char attr) {
  for (unsigned char byte : cp437) CellOf(picture, column++, row) = DosCell{byte, attr};
}

constexpr std::string_view kPromptText = "Press Enter to Continue";
constexpr int kSpinnerColumn = 25;

// The continue prompt on `row`: its text shaded white, light grey, dark grey and back, column 24
// left blank, and the spinner's cell, which turns, not held against the screen.
void PaintPrompt(Picture* picture, int row) {
  for (int position = 1; position <= 23; ++position) {
    unsigned char attr = position == 1 || position == 23   ? kWhite
                         : position == 2 || position == 22 ? kLightGrey
                                                           : kDarkGrey;
    CellOf(picture, position, row) =
        DosCell{static_cast<unsigned char>(kPromptText[position - 1]), attr};
  }
  CellOf(picture, kSpinnerColumn, row) = std::nullopt;
}

// The code page 437 bytes as the terminal shows them, and as a UTF-8 keyboard types them.
std::string Utf8Of(std::string_view cp437) {
  std::string text;
  for (unsigned char byte : cp437) text += Glyph(byte);
  return text;
}

// The cells that differ from the picture, one line each (the first few), or "" when none do.
std::string Differences(const TerminalRun& run, const Picture& picture) {
  return Differences(run, [&picture](int column, int row) { return picture[row - 1][column - 1]; });
}

// ---- The menu and the credits ----

constexpr int kPpeCoderItem = 1;
constexpr int kBoardItem = 2;
constexpr int kCreditsItem = 3;

Picture CreditsPicture() {
  Picture picture = BlankPicture();
  PaintImage(&picture, CreditsImage);
  PaintPrompt(&picture, 21);
  return picture;
}

// The spinner's four frames, in the order they turn.
const std::string SpinnerFrames[4] = {"\u2502", "/", "\u2500", "\\"};

// Watches the spinner at column 25 of `row` until it has shown two different frames. Every
// reading must be one of the four frames, white on black.
void ExpectSpinnerTurns(TerminalRun* run, int row) {
  std::set<std::string> seen;
  std::string odd;
  bool turned = WaitFor(run, [&] {
    ShownCell cell = CellAt(*run, kSpinnerColumn, row);
    if (std::find(std::begin(SpinnerFrames), std::end(SpinnerFrames), cell.text) ==
            std::end(SpinnerFrames) ||
        cell.fg != 15 || cell.bg != 0) {
      odd = Describe(cell);
    } else {
      seen.insert(cell.text);
    }
    return seen.size() >= 2;
  });
  EXPECT_TRUE(turned) << "frames seen: " << seen.size();
  EXPECT_EQ(odd, "") << "the spinner's cell showed something that is not a frame";
}

// ---- The forms and the files ----

struct Field {
  int column;  // where the answer begins, just right of the "["
  int row;
  int closing;                 // the column of the field's "]"
  bool phone;                  // digits in the phone template, else a line
  const char* label_in_image;  // what stands in front of the bracket; null: only the brackets
};

struct Kind {
  const char* kind_name;
  int menu_item;
  const ScreenImage* image;
  const char* file_name;
  const char* saved_message;
  const char* const* labels;  // in the file, before each answer, numbered from 1
  std::vector<Field> fields;
};

// clang-format off
const Kind PpeCoder = {
    "PPE CODER", kPpeCoderItem, &PpeFormImage, "ORV-PPE.APP",
    "Your Application has been saved as ORV-PPE.APP...", fixtures::PpeLabels,
    {
        {14, 11, 32, false, "Handle :"},
        {57, 11, 75, false, "Name   :"},
        {14, 12, 16, false, "Age    :"},
        {14, 13, 32, false, "City   :"},
        {56, 13, 58, false, "State :"},
        {15, 14, 18, true,  "Data #  :"},
        {15, 15, 18, true,  "Voice # :"},
        {23, 16, 46, false, "Previous Groups :"},
        {55, 17, 79, false, "How Much Experience Do You Have in Coding PPE's :"},
        { 5, 18, 79, false, nullptr},
        { 5, 19, 79, false, nullptr},
        {55, 20, 79, false, "If You Have Ever Released ANY PPE's List Them   :"},
    },
};

const Kind Board = {
    "BOARD", kBoardItem, &BoardFormImage, "ORV-BRD.APP",
    "Your Application has been saved as ORV-BRD.APP...", fixtures::BoardLabels,
    {
        {14, 11, 32, false, "Handle :"},
        {57, 11, 75, false, "Name   :"},
        {14, 12, 16, false, "Age    :"},
        {14, 13, 32, false, "City   :"},
        {56, 13, 58, false, "State :"},
        {15, 14, 18, true,  "Board # :"},
        {24, 15, 47, false, "Other Affiliates :"},
        {34, 16, 47, false, "How Many Megs Do You Have :"},
        {34, 17, 37, false, "How Many Nodes Do You Have :"},
        {50, 19, 75, false, "Any Special Comments You Would Like To Add :"},
        { 5, 20, 75, false, nullptr},
        { 5, 21, 75, false, nullptr},
        { 5, 22, 75, false, nullptr},
    },
};
// clang-format on

// One application as typed: the answers in code page 437 (typed and shown as their UTF-8
// glyphs), the phone numbers as the ten digits typed.
struct Application {
  const char* name;
  const Kind* kind;
  std::vector<std::string> answers;
};

// clang-format off
const Application PpeQuill = {"PpeQuill", &PpeCoder, {
    "Quill", "Sam Sample", "19", "Springfield", "OH", "5551234567", "5557653200", "none",
    "Wrote two door games", "", "", "none yet"}};

const Application PpeInk = {"PpeInk", &PpeCoder, {
    "Ink", "Al Bo", "7", "Troy", "NY", "2125550100", "2125550199", "-",
    "a", "b", "c", "d"}};

// The city carries a letter above 127: typed as UTF-8, saved as its code page 437 byte.
const Application BoardQuill = {"BoardQuill", &Board, {
    "Quill", "Sam Sample", "19", "Montr\x82" "al", "QC", "5559876543", "Nowhere Crew", "540", "4",
    "Open every night", "Two lines since 1993, both 14.4k", "Sysop on call till 2am",
    "Thanks for looking!"}};

const Application BoardLark = {"BoardLark", &Board, {
    "Lark", "Jo", "22", "Ely", "NV", "7755550123", "none", "40", "1",
    "hi", "", "x", "bye"}};
// clang-format on

// How the terminal shows a complete phone number in the template, from the "[" on.
std::string PhoneShown(const std::string& digits) {
  return "[" + digits.substr(0, 3) + "] " + digits.substr(3, 3) + "-" + digits.substr(6);
}

// How the file holds a complete phone number.
std::string PhoneSaved(const std::string& digits) {
  return "(" + digits.substr(0, 3) + ") " + digits.substr(3, 3) + "-" + digits.substr(6);
}

// The form with the first `answered` answers echoed in light grey on black, the rest of the
// screen blank.
Picture FormPicture(const Application& app, int answered) {
  Picture picture = BlankPicture();
  PaintImage(&picture, *app.kind->image);
  for (int i = 0; i < answered; ++i) {
    const Field& f = app.kind->fields[i];
    const std::string& answer = app.answers[i];
    if (f.phone) {
      PaintText(&picture, f.column, f.row, answer.substr(0, 3), kLightGrey);
      PaintText(&picture, f.column + 5, f.row, answer.substr(3, 3), kLightGrey);
      PaintText(&picture, f.column + 9, f.row, answer.substr(6), kLightGrey);
    } else {
      PaintText(&picture, f.column, f.row, answer, kLightGrey);
    }
  }
  return picture;
}

// The screen after the save: the filled form, the saved message on row 24 in light grey on
// black, and the prompt below it.
Picture SavedPicture(const Application& app) {
  Picture picture = FormPicture(app, static_cast<int>(app.answers.size()));
  PaintText(&picture, 1, 24, app.kind->saved_message, kLightGrey);
  PaintPrompt(&picture, 25);
  return picture;
}

// The lines of the file, without their line ends, as the layout gives them.
std::vector<std::string> ExpectedLines(const Application& app, const std::string& date_line) {
  const char kVertical = '\xB3', kLowerLeft = '\xC0', kHorizontal = '\xC4', kUpperLeft = '\xDA',
             kMiddleDot = '\xFA';
  std::vector<std::string> lines = {
      kUpperLeft + std::string(73, kHorizontal),
      kVertical + std::string(10, ' ') + app.answers[0] + " filled this to be a " +
          app.kind->kind_name,
      date_line,
      kLowerLeft + std::string(5, kHorizontal) + "[ORVANTE Application]" +
          std::string(24, kHorizontal) + "[" + kMiddleDot + "to" + kMiddleDot + "]" +
          std::string(8, kHorizontal),
      "",
  };
  for (size_t i = 0; i < app.answers.size(); ++i) {
    const std::string& answer = app.answers[i];
    lines.push_back(std::string(app.kind->labels[i + 1]) +
                    (app.kind->fields[i].phone ? PhoneSaved(answer) : answer));
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Holds the saved file against the application: every line but the date byte for byte, the date
// line as the clock read just before or just after the save, CR LF after every line, nothing
// after the last.
void ExpectSavedFile(const std::string& dir, const Application& app, const ClockReading& before,
                     const ClockReading& after) {
  std::string bytes = ReadBytes(std::filesystem::path(dir) / app.kind->file_name);
  std::vector<std::string> want = ExpectedLines(app, DateLine(before));

  std::vector<std::string> lines;
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_EQ(lines.size(), want.size()) << app.kind->file_name << ":\n" << bytes;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 2) {
      EXPECT_THAT(lines[i], AnyOf(Eq(DateLine(before)), Eq(DateLine(after))));
    } else {
      EXPECT_EQ(lines[i], want[i]) << "line " << i + 1;
    }
  }
  want[2] = lines[2];
  EXPECT_EQ(bytes, Joined(want)) << "the line ends, or bytes after the last";
  EXPECT_EQ(bytes.find('\x1a'), std::string::npos) << "no end-of-file byte";
}

// ---- Driving the program ----

class ApplicationOnTerminal : public ProgramInTemporaryDirectory {
 protected:
  ApplicationOnTerminal() : ProgramInTemporaryDirectory("/tmp/orvapp-app-e2e-XXXXXX") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramInTemporaryDirectory::SetUp());
    // The program and the test read the same local clock.
    if (const char* tz = getenv("TZ")) options_.environment["TZ"] = tz;
  }

  void StartAtMenu() {
    ASSERT_TRUE(StartProgram(&run_, options_));
    ASSERT_TRUE(WaitForMenu(&run_, 1)) << MenuDifferences(run_, 1) << StandardError(run_);
  }

  // Moves the highlight from item `from` down to `to` and chooses it with Enter.
  void Choose(int from, int to) {
    for (int item = from; item != to; item = item % 4 + 1) {
      SendKeys(&run_, "\x1b[B");  // Down
      ASSERT_TRUE(WaitForMenu(&run_, item % 4 + 1)) << MenuDifferences(run_, item % 4 + 1);
    }
    SendKeys(&run_, "\r");
  }

  bool WaitForCursorAt(int column, int row) {
    return WaitFor(&run_, [&] {
      ShownCursor c = CursorOf(run_);
      return c.visible && c.column == column && c.row == row;
    });
  }

  // Chooses the application's item from the highlighted one and waits for its empty form, the
  // cursor in the first field.
  void OpenForm(const Application& app, int highlighted) {
    ASSERT_NO_FATAL_FAILURE(Choose(highlighted, app.kind->menu_item));
    Picture form = FormPicture(app, 0);
    ASSERT_TRUE(WaitFor(&run_, [&] { return Differences(run_, form).empty(); }))
        << Differences(run_, form);
    const Field& first = app.kind->fields[0];
    ASSERT_TRUE(WaitForCursorAt(first.column, first.row));
  }

  // Types one application's answers, all of a field at once or (`pace_ms` > 0) a key at a time
  // that far apart, each field once the cursor stands in it, checking nothing else; on a short
  // window the cursor's row is the screen's as long as the rows left out are below the fields.
  void TypeShortAnswers(const Application& app, int pace_ms) {
    const std::vector<Field>& fields = app.kind->fields;
    for (size_t i = 0; i < fields.size(); ++i) {
      const Field& f = fields[i];
      SCOPED_TRACE("field " + std::to_string(i + 1));
      ASSERT_TRUE(WaitForCursorAt(f.column, f.row))
          << "cursor at column " << CursorOf(run_).column << ", row " << CursorOf(run_).row;
      std::string keys = Utf8Of(app.answers[i]) + "\r";
      if (pace_ms <= 0) {
        SendKeys(&run_, keys);
        continue;
      }
      for (char key : keys) {
        SendKeys(&run_, std::string(1, key));
        WaitFor(
            &run_, [] { return false; }, pace_ms);  // a person's pace: the output read meanwhile
      }
    }
  }

  // Types the answers a field at a time: waits for the cursor in the field, checks the field's
  // brackets and label on the form, types the answer, waits for its echo, then presses Enter.
  // The clock is read just before the last Enter, which saves the application.
  void TypeAnswers(const Application& app, ClockReading* before_save) {
    const std::vector<Field>& fields = app.kind->fields;
    for (size_t i = 0; i < fields.size(); ++i) {
      const Field& f = fields[i];
      const std::string& answer = app.answers[i];
      SCOPED_TRACE("field " + std::to_string(i + 1));
      ASSERT_TRUE(WaitForCursorAt(f.column, f.row))
          << "cursor at column " << CursorOf(run_).column << ", row " << CursorOf(run_).row;
      EXPECT_EQ(TextAt(run_, f.column - 1, f.row, 1), "[");
      EXPECT_EQ(TextAt(run_, f.closing, f.row, 1), "]");
      if (f.label_in_image != nullptr) {
        EXPECT_THAT(TextAt(run_, 1, f.row, f.column - 2), HasSubstr(f.label_in_image));
      }
      SendKeys(&run_, Utf8Of(answer));
      if (f.phone) {
        EXPECT_TRUE(WaitForText(&run_, f.column - 1, f.row, PhoneShown(answer)))
            << TextAt(run_, f.column - 1, f.row, 14);
      } else {
        EXPECT_TRUE(WaitForText(&run_, f.column, f.row, Utf8Of(answer))) << RowText(run_, f.row);
      }
      if (i + 1 == fields.size()) *before_save = ReadLocalClock();
      SendKeys(&run_, "\r");
    }
  }

  // Fills the application from the menu and waits for the screen after the save; the clock is
  // read just before and just after it.
  void FillAndSave(const Application& app, int highlighted, ClockReading* before,
                   ClockReading* after) {
    ASSERT_NO_FATAL_FAILURE(OpenForm(app, highlighted));
    ASSERT_NO_FATAL_FAILURE(TypeAnswers(app, before));
    Picture saved = SavedPicture(app);
    ASSERT_TRUE(WaitFor(&run_, [&] { return Differences(run_, saved).empty(); }))
        << Differences(run_, saved);
    *after = ReadLocalClock();
  }
};

// ---- A whole application of each kind ----

struct SaveCase {
  const Application* app;
  const char* prompt_key;  // the key that ends the prompt: any key does
};
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.app->name; }

class WholeApplications : public ApplicationOnTerminal,
                          public ::testing::WithParamInterface<SaveCase> {};

TEST_P(WholeApplications, TypedAsAPersonTypesThemAreSavedByteForByteAndTheMenuComesBack) {
  const Application& app = *GetParam().app;
  StartAtMenu();
  ClockReading before{}, after{};
  ASSERT_NO_FATAL_FAILURE(FillAndSave(app, 1, &before, &after));

  // Every answer still stands in its field.
  for (size_t i = 0; i < app.answers.size(); ++i) {
    const Field& f = app.kind->fields[i];
    if (f.phone) {
      EXPECT_EQ(TextAt(run_, f.column - 1, f.row, 14), PhoneShown(app.answers[i]));
    } else {
      EXPECT_EQ(TextAt(run_, f.column, f.row, static_cast<int>(app.answers[i].size())),
                Utf8Of(app.answers[i]));
    }
  }

  // The saved message on row 24 in light grey on black, the prompt below it.
  std::string message = app.kind->saved_message;
  EXPECT_EQ(TextAt(run_, 1, 24, static_cast<int>(message.size())), message);
  for (int column = 1; column <= static_cast<int>(message.size()); ++column) {
    ShownCell cell = CellAt(run_, column, 24);
    EXPECT_EQ(cell.bg, 0) << "column " << column;
    if (cell.text != " ") {
      EXPECT_EQ(cell.fg, 7) << "column " << column;
    }
  }
  EXPECT_EQ(TextAt(run_, 1, 25, 23), "Press Enter to Continue");
  ExpectSpinnerTurns(&run_, 25);
  ShownCursor cursor = CursorOf(run_);
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.column, 26);
  EXPECT_EQ(cursor.row, 25);

  ExpectSavedFile(dir_, app, before, after);
  EXPECT_THAT(Entries(dir_), ::testing::ElementsAre(app.kind->file_name));

  SendKeys(&run_, GetParam().prompt_key);
  EXPECT_TRUE(WaitForMenu(&run_, app.kind->menu_item))
      << MenuDifferences(run_, app.kind->menu_item);
  for (int column = kCaptionColumn; column < kCaptionColumn + 13; ++column) {
    ShownCell cell = CellAt(run_, column, 14 + app.kind->menu_item);
    EXPECT_EQ(cell.bg, 1) << "column " << column;
    if (cell.text != " ") {
      EXPECT_EQ(cell.fg, 15) << "column " << column;
    }
  }

  EXPECT_FALSE(run_.exited);
  EXPECT_EQ(StandardOutput(run_), "");
  EXPECT_EQ(StandardError(run_), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, WholeApplications, ::testing::Values(
    SaveCase{&PpeQuill,   "\r"},
    SaveCase{&BoardQuill, "x"}),
    [](const auto& info) { return std::string(info.param.app->name); });
// clang-format on

// ---- Saving again ----

struct SequenceCase {
  const char* name;
  const Application* first;
  const Application* second;
};
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class SavingAgain : public ApplicationOnTerminal,
                    public ::testing::WithParamInterface<SequenceCase> {};

// The first application of each case is the longer, so that anything of it left behind shows.
TEST_P(SavingAgain, EachKindKeepsOneFileWithItsLastApplication) {
  const Application& first = *GetParam().first;
  const Application& second = *GetParam().second;
  StartAtMenu();
  ClockReading before1{}, after1{}, before2{}, after2{};
  ASSERT_NO_FATAL_FAILURE(FillAndSave(first, 1, &before1, &after1));
  SendKeys(&run_, "\r");
  ASSERT_TRUE(WaitForMenu(&run_, first.kind->menu_item))
      << MenuDifferences(run_, first.kind->menu_item);
  ASSERT_NO_FATAL_FAILURE(FillAndSave(second, first.kind->menu_item, &before2, &after2));

  if (first.kind == second.kind) {
    EXPECT_THAT(Entries(dir_), ::testing::ElementsAre(second.kind->file_name));
  } else {
    EXPECT_THAT(Entries(dir_),
                ::testing::UnorderedElementsAre(first.kind->file_name, second.kind->file_name));
    ExpectSavedFile(dir_, first, before1, after1);
  }
  ExpectSavedFile(dir_, second, before2, after2);

  SendKeys(&run_, "\r");
  EXPECT_TRUE(WaitForMenu(&run_, second.kind->menu_item))
      << MenuDifferences(run_, second.kind->menu_item);
  EXPECT_EQ(StandardOutput(run_), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sequences, SavingAgain, ::testing::Values(
    SequenceCase{"PpeCoderTwice",       &PpeQuill,   &PpeInk},
    SequenceCase{"BoardTwice",          &BoardQuill, &BoardLark},
    SequenceCase{"PpeCoderThenBoard",   &PpeQuill,   &BoardLark}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- A read-only file ----

struct ReadOnlyCase {
  const char* name;
  const Application* app;
  mode_t mode;
};
void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyFile : public ApplicationOnTerminal,
                     public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyFile, EndsTheProgramWithCodeFiveAndTheReportOnStandardOutputOnly) {
  const Application& app = *GetParam().app;
  const std::filesystem::path target = std::filesystem::path(dir_) / app.kind->file_name;
  const std::string earlier = "an earlier application\r\n\xB3 kept as it was\r\n";
  {
    std::ofstream out(target, std::ios::binary);
    out << earlier;
  }
  ASSERT_EQ(chmod(target.c_str(), GetParam().mode), 0);

  StartAtMenu();
  ASSERT_NO_FATAL_FAILURE(OpenForm(app, 1));
  ClockReading ignored{};
  ASSERT_NO_FATAL_FAILURE(TypeAnswers(app, &ignored));
  ASSERT_TRUE(WaitForExit(&run_)) << "still running after the save failed";
  EXPECT_EQ(ExitStatus(run_), 5) << "signal " << ExitSignal(run_);

  EXPECT_EQ(StandardOutput(run_), "Runtime error 005 at 0001:0002.\r\n");
  EXPECT_EQ(StandardError(run_), "");
  EXPECT_THAT(run_.output, Not(HasSubstr("Runtime error"))) << "the report reached the terminal";
  for (int row = 1; row <= 25; ++row) {
    EXPECT_THAT(RowText(run_, row), Not(HasSubstr("Runtime"))) << "row " << row;
  }
  // The screen stays as it stood: the filled form, no saved message.
  Picture form = FormPicture(app, static_cast<int>(app.answers.size()));
  EXPECT_EQ(Differences(run_, form), "");

  EXPECT_EQ(ReadBytes(target), earlier);
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, GetParam().mode);
  EXPECT_THAT(Entries(dir_), ::testing::ElementsAre(app.kind->file_name))
      << "a temporary file was left behind";

  EXPECT_EQ(HandBackFaults(run_), "");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modes, ReadOnlyFile, ::testing::Values(
    ReadOnlyCase{"PpeCoderReadableByAll", &PpeQuill,   0444},
    ReadOnlyCase{"PpeCoderOwnerOnly",     &PpeQuill,   0400},
    ReadOnlyCase{"BoardReadableByAll",    &BoardLark,  0444},
    ReadOnlyCase{"BoardExecutable",       &BoardLark,  0555}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---- The credits ----

TEST_F(ApplicationOnTerminal, CreditsOpenWithTheCursorHiddenAndCloseOnAKey) {
  StartAtMenu();
  SendKeys(&run_, "\x1b[B\x1b[B");  // Down, Down
  ASSERT_TRUE(WaitForMenu(&run_, kCreditsItem)) << MenuDifferences(run_, kCreditsItem);
  SendKeys(&run_, "\r");

  Picture credits = CreditsPicture();
  ASSERT_TRUE(WaitFor(&run_, [&] { return Differences(run_, credits).empty(); }))
      << Differences(run_, credits);
  size_t shown_from = run_.output.size();
  EXPECT_FALSE(CursorOf(run_).visible);

  struct PanelLine {
    int row;
    const char* text;
  };
  for (PanelLine line : {PanelLine{6, "PPE CODER - Apply to ORVANTE as a PPE Coder."},
                         PanelLine{8,
                                   "BOARD     - Apply to ORVANTE to become a Dist Site or "
                                   "Affiliate BBS."},
                         PanelLine{10, "CREDITS   - To view this wonderful ansi explaination ;)"},
                         PanelLine{12, "QUIT      - Quit back to your OS."}}) {
    std::string text = line.text;
    EXPECT_EQ(TextAt(run_, 4, line.row, static_cast<int>(text.size())), text);
  }
  EXPECT_EQ(RowText(run_, 20), std::string(80, ' '));
  EXPECT_EQ(TextAt(run_, 1, 21, 23), "Press Enter to Continue");
  ExpectSpinnerTurns(&run_, 21);
  EXPECT_FALSE(CursorOf(run_).visible);

  SendKeys(&run_, "\r");
  EXPECT_TRUE(WaitForMenu(&run_, kCreditsItem)) << MenuDifferences(run_, kCreditsItem);
  EXPECT_EQ(run_.output.find("\x1b[?25h", shown_from), std::string::npos)
      << "the cursor was shown over the credits or before the menu read a key";
  EXPECT_FALSE(run_.exited);
  EXPECT_EQ(StandardOutput(run_), "");
}

// ---- A window of 24 rows ----

// A board application whose last answer, the longest a line takes (126 characters) from column 5
// of row 22, runs on into row 23 and so leaves that row showing.
const std::string kLongComment =
    "Thanks for looking! We run two nodes around the clock and host a PPE coding echo every "
    "night, so drop by and say hi sometime!!";
const Application BoardLong = {"BoardLong",
                               &Board,
                               {"Wren", "Kit Lee", "30", "Ely", "NV", "7755550123", "none", "40",
                                "2", "hi", "", "x", kLongComment}};

constexpr int kShortRows = 24;

// The picture as a terminal of 24 rows shows it: without the screen's row `left_out`, the rows
// below it one higher.
Expected Without(const Picture& picture, int left_out) {
  return [picture, left_out](int column, int row) -> std::optional<DosCell> {
    return picture[(row >= left_out ? row + 1 : row) - 1][column - 1];
  };
}
Expected Without(const Expected& screen, int left_out) {
  return [screen, left_out](int column, int row) {
    return screen(column, row >= left_out ? row + 1 : row);
  };
}

std::string ShortDifferences(const TerminalRun& run, const Expected& shown) {
  return ListDifferences(
      run, shown,
      [](const ShownCell& cell, DosCell want) {
        return Looks(cell, want) ? std::string()
                                 : "shows " + Describe(cell) + ", wants " + Describe(want);
      },
      12, 80, kShortRows);
}

class ShortWindow : public ApplicationOnTerminal {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ApplicationOnTerminal::SetUp());
    options_.rows = kShortRows;
  }

  // Waits until the terminal shows the picture without row `left_out`.
  void ExpectShown(const Expected& shown, const char* what) {
    EXPECT_TRUE(WaitFor(&run_, [&] { return ShortDifferences(run_, shown).empty(); }))
        << what << ":\n"
        << ShortDifferences(run_, shown);
  }

  void ExpectMenu(int highlighted) { ExpectShown(Without(Menu(highlighted), 23), "the menu"); }
};

// A whole PPE coder and board application, the credits and QUIT on a terminal of 80x24: every
// screen is shown whole without a row that shows nothing (row 23; on the board form whose last
// answer runs into row 23, the lowest blank row), the spinner turns on its row, the cursor
// stands where the program has it, and every key counts (the files hold every answer).
TEST_F(ShortWindow, ShowsEveryScreenWithoutOneBlankRowAndLosesNoKey) {
  ASSERT_TRUE(StartProgram(&run_, options_));
  ExpectMenu(1);

  // The PPE coder application: row 23 left out throughout.
  SendKeys(&run_, "\r");
  ExpectShown(Without(FormPicture(PpeQuill, 0), 23), "the PPE coder form");
  ClockReading before = ReadLocalClock();
  ASSERT_NO_FATAL_FAILURE(TypeShortAnswers(PpeQuill, 0));
  ExpectShown(Without(SavedPicture(PpeQuill), 23), "the saved PPE coder application");
  ClockReading after = ReadLocalClock();
  ExpectSpinnerTurns(&run_, 24);
  EXPECT_TRUE(WaitForCursorAt(26, 24)) << "right of the spinner, on the screen's row 25";
  ExpectSavedFile(dir_, PpeQuill, before, after);
  SendKeys(&run_, "\r");
  ExpectMenu(1);

  // The board application. While its last answer runs into row 23, row 25 is left out; once the
  // message and the prompt stand on rows 24 and 25, row 18, the lowest blank one.
  SendKeys(&run_, "\x1b[B");
  ExpectMenu(2);
  SendKeys(&run_, "\r");
  ExpectShown(Without(FormPicture(BoardLong, 0), 23), "the board form");
  Application first_twelve = BoardLong;
  first_twelve.answers.back() = "";
  Picture typed = FormPicture(first_twelve, 13);
  PaintText(&typed, 5, 22, kLongComment.substr(0, 76), kLightGrey);
  PaintText(&typed, 1, 23, kLongComment.substr(76), kLightGrey);
  before = ReadLocalClock();
  ASSERT_NO_FATAL_FAILURE(TypeShortAnswers(BoardLong, 0));
  Picture saved = typed;
  PaintText(&saved, 1, 24, Board.saved_message, kLightGrey);
  PaintPrompt(&saved, 25);
  ExpectShown(Without(saved, 18), "the saved board application, its last answer whole");
  after = ReadLocalClock();
  ExpectSpinnerTurns(&run_, 24);
  EXPECT_TRUE(WaitForCursorAt(26, 24));
  ExpectSavedFile(dir_, BoardLong, before, after);
  SendKeys(&run_, "\r");
  ExpectMenu(2);

  // The credits, the prompt on their row 21, and QUIT: the sign-off on row 24, shown on 23, and
  // the cursor at the start of the screen's last row.
  SendKeys(&run_, "\x1b[B");
  ExpectMenu(3);
  SendKeys(&run_, "\r");
  ExpectShown(Without(CreditsPicture(), 23), "the credits");
  ExpectSpinnerTurns(&run_, 21);
  SendKeys(&run_, "\r");
  ExpectMenu(3);
  SendKeys(&run_, "\x1b[B\r");
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(ExitStatus(run_), 0);
  EXPECT_EQ(TextAt(run_, 1, 23, 7), "ORVANTE");
  EXPECT_EQ(CursorOf(run_).row, 24);
  EXPECT_EQ(CursorOf(run_).column, 1);
}

// The board's last answer typed in pieces: once it runs into row 23 the program leaves out row
// 25 instead, and the whole screen stands right, the cursor too, after every piece.
TEST_F(ShortWindow, AnAnswerRunningIntoRow23MovesTheRowLeftOut) {
  constexpr size_t kPiece = 25;
  constexpr size_t kOnRow22 = 76;  // columns 5 to 80
  ASSERT_TRUE(StartProgram(&run_, options_));
  ExpectMenu(1);
  SendKeys(&run_, "\x1b[B");
  ExpectMenu(2);
  SendKeys(&run_, "\r");
  Kind first_twelve = Board;
  first_twelve.fields.resize(12);
  Application twelve = BoardLong;
  twelve.kind = &first_twelve;
  twelve.answers.resize(12);
  ASSERT_NO_FATAL_FAILURE(TypeShortAnswers(twelve, 0));
  ASSERT_TRUE(WaitForCursorAt(5, 22));
  for (size_t typed = 0; typed < kLongComment.size();) {
    size_t next = std::min(typed + kPiece, kLongComment.size());
    SendKeys(&run_, kLongComment.substr(typed, next - typed));
    typed = next;
    SCOPED_TRACE(std::to_string(typed) + " characters typed");
    Picture picture = FormPicture(BoardLong, 12);
    PaintText(&picture, 5, 22, kLongComment.substr(0, std::min(typed, kOnRow22)), kLightGrey);
    bool runs_on = typed >= kOnRow22;
    if (runs_on)
      PaintText(&picture, 1, 23, kLongComment.substr(kOnRow22, typed - kOnRow22), kLightGrey);
    ExpectShown(Without(picture, runs_on ? 25 : 23), "the board form");
    int column = runs_on ? static_cast<int>(typed - kOnRow22) + 1 : 5 + static_cast<int>(typed);
    EXPECT_TRUE(WaitForCursorAt(column, runs_on ? 23 : 22));
  }
}

// The PPE coder form typed at a person's pace, 150 ms a key: every key counts, and the file
// holds every answer.
TEST_F(ShortWindow, KeysAtAPersonsPaceAllCount) {
  constexpr int kPaceMs = 150;
  ASSERT_TRUE(StartProgram(&run_, options_));
  ExpectMenu(1);
  SendKeys(&run_, "\r");
  ExpectShown(Without(FormPicture(PpeInk, 0), 23), "the PPE coder form");
  ClockReading before = ReadLocalClock();
  ASSERT_NO_FATAL_FAILURE(TypeShortAnswers(PpeInk, kPaceMs));
  ExpectShown(Without(SavedPicture(PpeInk), 23), "the saved PPE coder application");
  ClockReading after = ReadLocalClock();
  ExpectSavedFile(dir_, PpeInk, before, after);
}

// ---- A NUL, as Ctrl-Space and Ctrl-@ send it ----

// A NUL is the PC's Ctrl+Space: it ends the continue prompt, as any key does, and in a field it
// is a blank.
TEST_F(ApplicationOnTerminal, ANulEndsTheContinuePromptAndIsABlankInAField) {
  using namespace std::string_literals;
  ASSERT_NO_FATAL_FAILURE(StartAtMenu());
  ASSERT_NO_FATAL_FAILURE(Choose(kPpeCoderItem, kCreditsItem));
  ASSERT_TRUE(WaitForText(&run_, 1, 21, "Press Enter to Continue")) << RowText(run_, 21);
  SendKeys(&run_, "\0"s);
  ASSERT_TRUE(WaitForMenu(&run_, kCreditsItem)) << MenuDifferences(run_, kCreditsItem);
  ASSERT_NO_FATAL_FAILURE(OpenForm(PpeQuill, kCreditsItem));
  SendKeys(&run_, "a\0b"s);
  EXPECT_TRUE(WaitForText(&run_, 14, 11, "a b")) << RowText(run_, 11);
  EXPECT_TRUE(WaitForCursorAt(17, 11));
}

// ---- Windows of 23 and 22 rows ----

// True where nothing of the picture's row shows: every cell a blank on black (the spinner's cell,
// which the picture leaves open, shows).
bool RowShowsNothing(const Picture& picture, int row) {
  for (const std::optional<DosCell>& cell : picture[row - 1]) {
    if (!cell) return false;
    bool blank = cell->glyph == ' ' || cell->glyph == 0 || cell->glyph == 255;
    if (!blank || (cell->attr & 0x70) != 0) return false;
  }
  return true;
}

// The rows a window of `window_rows` leaves out of the picture: row 23 while it shows nothing,
// then the lowest rows that show nothing; `cursor_row` (0: none) shows.
std::vector<int> RowsLeftOut(const Picture& picture, int window_rows, int cursor_row = 0) {
  std::vector<int> out;
  auto nothing = [&](int row) { return row != cursor_row && RowShowsNothing(picture, row); };
  int lacking = 25 - window_rows;
  if (nothing(23)) out.push_back(23);
  for (int row = 25; row >= 1 && static_cast<int>(out.size()) < lacking; --row) {
    if (row != 23 && nothing(row)) out.push_back(row);
  }
  return out;
}

// The screen as the window shows it without the rows left out, the rows below them moved up.
Expected WithoutRows(const Expected& screen, std::vector<int> left_out) {
  std::sort(left_out.begin(), left_out.end());
  return [screen, left_out](int column, int row) {
    int screen_row = row;
    for (int out : left_out) {
      if (out <= screen_row) ++screen_row;
    }
    return screen(column, screen_row);
  };
}
Expected WithoutRows(const Picture& picture, const std::vector<int>& left_out) {
  return WithoutRows(
      [picture](int column, int row) -> std::optional<DosCell> {
        return picture[row - 1][column - 1];
      },
      left_out);
}

class FewerRows : public ApplicationOnTerminal, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ApplicationOnTerminal::SetUp());
    options_.rows = GetParam();
  }

  std::string WindowDifferences(const Expected& shown) {
    return ListDifferences(
        run_, shown,
        [](const ShownCell& cell, DosCell want) {
          return Looks(cell, want) ? std::string()
                                   : "shows " + Describe(cell) + ", wants " + Describe(want);
        },
        12, 80, GetParam());
  }

  void ExpectShown(const Expected& shown, const char* what) {
    EXPECT_TRUE(WaitFor(&run_, [&] { return WindowDifferences(shown).empty(); }))
        << what << " at 80x" << GetParam() << ":\n"
        << WindowDifferences(shown);
  }

  // The menu shows nothing on row 1 and rows 20 to 25: row 23 is left out, then the lowest.
  void ExpectMenu(int highlighted) {
    std::vector<int> out = {23, 25, 24, 22, 21, 20, 1};
    out.resize(static_cast<size_t>(25 - GetParam()));
    ExpectShown(WithoutRows(Menu(highlighted), out), "the menu");
  }

  // From the highlighted menu item: the application's form, typed in, saved; the saved screen
  // with its prompt on the window's last row, and the file byte for byte; back to the menu.
  void FillSaveAndReturn(const Application& app) {
    SendKeys(&run_, "\r");
    Picture form = FormPicture(app, 0);
    const Field& first = app.kind->fields[0];
    ExpectShown(WithoutRows(form, RowsLeftOut(form, GetParam(), first.row)), "the empty form");
    ClockReading before = ReadLocalClock();
    ASSERT_NO_FATAL_FAILURE(TypeShortAnswers(app, 0));
    Picture saved = SavedPicture(app);
    ExpectShown(WithoutRows(saved, RowsLeftOut(saved, GetParam(), 25)), "the saved application");
    ClockReading after = ReadLocalClock();
    ExpectSpinnerTurns(&run_, GetParam());
    EXPECT_TRUE(WaitForCursorAt(26, GetParam())) << "right of the spinner, on the last row";
    ExpectSavedFile(dir_, app, before, after);
    SendKeys(&run_, "\r");
    ExpectMenu(app.kind->menu_item);
  }
};

// A whole PPE coder and board application, the credits and QUIT in a window of 23 rows (tmux in
// a default 80x24 terminal) and of 22 (a second status line): every screen shown whole without
// as many rows that show nothing as the window lacks, the cursor where the program has it, every
// key counted, the files byte for byte, and the sign-off and the cursor on the last two rows.
TEST_P(FewerRows, ShowWholeApplicationsTheCreditsAndQuit) {
  const int rows = GetParam();
  ASSERT_TRUE(StartProgram(&run_, options_));
  ExpectMenu(1);
  ASSERT_NO_FATAL_FAILURE(FillSaveAndReturn(PpeQuill));
  SendKeys(&run_, "\x1b[B");
  ExpectMenu(2);
  ASSERT_NO_FATAL_FAILURE(FillSaveAndReturn(BoardQuill));

  SendKeys(&run_, "\x1b[B");
  ExpectMenu(3);
  SendKeys(&run_, "\r");
  Picture credits = CreditsPicture();
  ExpectShown(WithoutRows(credits, RowsLeftOut(credits, rows)), "the credits");
  ExpectSpinnerTurns(&run_, 21);
  SendKeys(&run_, "\r");
  ExpectMenu(3);
  SendKeys(&run_, "\x1b[B\r");
  ASSERT_TRUE(WaitForExit(&run_));
  EXPECT_EQ(ExitStatus(run_), 0);
  EXPECT_EQ(TextAt(run_, 1, rows - 1, 7), "ORVANTE");
  EXPECT_EQ(CursorOf(run_).row, rows);
  EXPECT_EQ(CursorOf(run_).column, 1);
  EXPECT_TRUE(CursorOf(run_).visible);
  EXPECT_EQ(TextAt(run_, 15, 18, 13), "-   QUIT    -");
}

INSTANTIATE_TEST_SUITE_P(Rows, FewerRows, ::testing::Values(23, 22),
                         [](const auto& info) { return "Rows" + std::to_string(info.param); });

// A window too small for the screen shown says what that screen needs. In 19 rows the menu (18
// rows that show something) and the PPE coder form (18) show, but the saved application, with its
// message and prompt below the form, needs 20: the line says so and holds the keys; in a window
// of 20 rows the saved screen shows, and the key held ends its prompt.
TEST_F(ApplicationOnTerminal, AWindowTooSmallForTheScreenShownNamesItsNeed) {
  options_.rows = 19;
  ASSERT_TRUE(StartProgram(&run_, options_));
  ASSERT_TRUE(WaitFor(&run_, [&] { return TextAt(run_, 15, 15, 13) == "- PPE CODER -"; }))
      << RowText(run_, 15);
  std::string keys = "\r";
  for (const std::string& answer : PpeQuill.answers) keys += Utf8Of(answer) + "\r";
  SendKeys(&run_, keys);  // typed ahead: the form's rows move up, the cursor with them
  ASSERT_TRUE(WaitFor(&run_, [&] {
    return RowText(run_, 1).rfind("orvapp needs 80x20; this terminal is 80x19.", 0) == 0;
  })) << RowText(run_, 1);
  for (int row = 2; row <= 19; ++row) EXPECT_EQ(RowText(run_, row), std::string(80, ' ')) << row;
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/ORV-PPE.APP"));
  SendKeys(&run_, "\r");  // held
  ResizeTerminal(&run_, 80, 20);
  EXPECT_TRUE(WaitFor(&run_, [&] { return TextAt(run_, 15, 15, 13) == "- PPE CODER -"; }))
      << "the key held ends the prompt: " << RowText(run_, 15);
}

}  // namespace
