// The application file: the labels written before the answers, the program's one buffered output
// file and its operations, and the error codes and report with which a failed save ends.
#pragma once

#include <cstdint>
#include <string>

#include "application/application.h"

// The label written before each answer, one row per kind, both indexed from 1. Each ends in a
// blank so that the answer follows directly; entry 13 of the PPE coder row is never written.
extern const std::string Labels[3][kMaxAnswers + 1];

constexpr int kFileBufferSize = 128;
constexpr int kTempNameSize = 64;

// The file being written. The bytes go into a temporary file beside the target, which replaces
// the target by a rename only once all of them are safely on disk, so a failed save never
// destroys the earlier file.
struct ApplicationFile {
  std::string name;                       // the target, in the current directory
  int handle;                             // the temporary file's descriptor; -1 while closed
  unsigned char buffer[kFileBufferSize];  // bytes not yet handed to the system
  int count;                              // how many wait in the buffer, 0 to 128
  // The temporary file's name while it exists, else empty. A plain array in a program-wide
  // table, because the emergency cleanup reads it from a signal handler.
  char temp_name[kTempNameSize];
};

extern ApplicationFile OutputFile;

// Each operation returns 0, or an error code for FatalExit. A failing operation removes the
// temporary file and closes it, so the earlier file stays as it was and nothing is left behind;
// any operation after that returns 6, as for a file that is not open.

// Opens a new temporary file for `name`. Refuses with 5 an existing regular file of that name
// that the user may not write or that has no write permission bit, as a read-only file.
int FileCreate(const std::string& name);
int FileWriteText(const std::string& text);
int FileWriteChar(unsigned char byte);
// The decimal digits, no leading zeros ("0" for zero).
int FileWriteNumber(uint32_t value);
// CR LF; a line end causes no write of its own.
int FileWriteLineEnd();
// Hands over the waiting bytes, syncs and closes the file (closing it even when the hand-over
// failed, reporting the first failure), renames it over the target and syncs the directory.
int FileClose();
// Closes and removes the temporary file, if there is one. Used on every way out that fails.
void FileDiscard();

// The code that a failed call gives for errno `error_number`; `writing` tells a call that puts
// the file's bytes on the device (write, sync) from any other.
int FileErrorCode(int error_number, bool writing);

// The location that FatalExit reports for a failure in step `step` of SaveApplication:
// segment 0001, offset the step.
constexpr int ErrorLocation(int step) { return 0x10000 | step; }
// "Runtime error 005 at 0001:0002." and CR LF.
std::string ErrorReport(int code, int location);
