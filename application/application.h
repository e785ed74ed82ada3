// The applications: the tables a form fills, the forms themselves, the phone number entry, and
// the saving of the answers as an application file.
#pragma once

#include <string>

#include "console/console.h"
#include "console/dos.h"

// The kind of application: a PPE coder, or a board (a BBS).
using ApplicationKind = short;
constexpr ApplicationKind kPpeCoder = 1;
constexpr ApplicationKind kBoard = 2;

constexpr int kMaxAnswers = 13;

// The answers of the form being filled, numbered from 1 (entry 0 is not used). They keep their
// values until the next form overwrites them.
extern std::string Answers[kMaxAnswers + 1];
// "PPE CODER" or "BOARD": the kind being filled.
extern std::string KindName;
// Where each answer field of the form being filled begins, numbered from 1.
extern ScreenPos FieldPos[kMaxAnswers + 1];

// Where a save puts the application file. Locally each kind has its one file, which every save
// replaces; where several callers may save at once in one directory, each application gets a
// name of its own that no other save can take or replace.
enum class FileNaming {
  kKindFile,   // "ORV-PPE.APP", "ORV-BRD.APP"
  kPerCaller,  // "ORV-PPE-YYYYMMDD-hhmmss-NODE.APP", then "-2", "-3" ... before ".APP"
};

// Where FatalExit writes its report line: standard output, or standard error when standard
// output is the caller's connection.
enum class ReportStream { kStandardOutput, kStandardError };

// The program-wide save setting, chosen once at start-up; the default is the local program's.
struct SaveSetting {
  FileNaming naming;
  unsigned long node;  // NODE in a per-caller name
  ReportStream report;
  int max_applications;  // a run saves at most this many applications; 0: no limit
};
extern SaveSetting SaveSettings;

// How many applications this run has saved.
extern int ApplicationsSaved;
// True while the run may save another application (SaveSettings.max_applications).
bool MaySaveApplication();

// Draws the kind's form, reads every answer into Answers and saves the application.
void FillApplication(ApplicationKind kind);

// Reads a phone number typed as bare digits in three groups, echoed into the form's phone
// template, and returns it as "(123) 456-7890".
std::string ReadPhoneNumber();

// Writes the application file of the kind from KindName and Answers, tells the user its name and
// waits at the continue prompt. Ends the program through FatalExit when the file cannot be
// written.
void SaveApplication(ApplicationKind kind);

// Ends the program after a failed file operation: the terminal handed back, one error report
// line on standard output (or standard error, as SaveSettings say), and the code as exit status.
// `location` tells the failing step.
[[noreturn]] void FatalExit(int code, int location);
