// The application file: the program's one buffered output file and its operations, and the
// error codes and report with which a failed save ends.
#pragma once

#include <cstdint>
#include <string>

#include "application/application.h"

constexpr int kFileBufferSize = 128;
constexpr int kTempNameSize = 64;

// How the new file comes to stand under its name.
enum class FilePlacing {
  // The bytes go into a temporary file beside the target, which replaces the target by a rename
  // only once all of them are safely on disk, so a failed save never destroys the earlier file.
  kReplace,
  // The directory may not be written but the existing file may: it is emptied and written
  // again, the one way in which a failed save loses the earlier file.
  kInPlace,
  // A temporary file that is given, once complete, a name that nothing has yet: stem and
  // extension, else stem "-2" extension, "-3" ...; no existing file is ever replaced.
  kNew,
};

// The file being written.
struct ApplicationFile {
  std::string name;  // the target, in the current directory; for kNew the name it got
  std::string stem;  // kNew: the name's parts around the number
  std::string extension;
  FilePlacing placing;
  int handle;                             // the descriptor written; -1 while closed
  unsigned char buffer[kFileBufferSize];  // bytes not yet handed to the system
  int count;                              // how many wait in the buffer, 0 to 128
  // The temporary file's name while it exists, else empty. A plain array in a program-wide
  // table, because the emergency cleanup reads it from a signal handler.
  char temp_name[kTempNameSize];
};

extern ApplicationFile OutputFile;

// The error codes of a failed file operation, as DOS and its runtime number them. The system's
// own error number stands for any cause without a code of its own here.
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kDiskFull = 101;  // also a write that stored fewer bytes than it was handed
// A device's critical error n gives 150 + n.
constexpr int kWriteProtected = 150;
constexpr int kWriteFault = 160;
constexpr int kGeneralFailure = 162;

// Each operation returns 0, or an error code for FatalExit. A failing operation removes the
// temporary file and closes it, so the earlier file stays as it was and nothing is left behind;
// any operation after that returns kInvalidHandle, as for a file that is not open.

// Opens a new temporary file for `name`, with the permission bits, group and (for root) owner
// of the regular file it is to replace. Refuses with kAccessDenied an existing regular file of that
// name that the user may not write or that has no write permission bit, as a read-only file. Where
// no file may be made in the directory, an existing file that may be written is opened
// emptied instead (kInPlace).
int FileCreate(const std::string& name);
// Opens a new temporary file that FileClose names stem + extension, or stem "-N" extension
// with the smallest N from 2 on whose name is free.
int FileCreateNew(const std::string& stem, const std::string& extension);
int FileWriteText(const std::string& text);
int FileWriteChar(unsigned char byte);
// The decimal digits, no leading zeros ("0" for zero).
int FileWriteNumber(uint32_t value);
// CR LF; a line end causes no write of its own.
int FileWriteLineEnd();
// Hands over the waiting bytes, syncs and closes the file (closing it even when the hand-over
// failed, and then reporting the hand-over's code, or the close's when that fails too), puts it
// under its name and syncs the directory. Once the file stands under its name the save has
// succeeded: a directory that cannot be synced is not a failure.
int FileClose();
// Closes and removes the temporary file, if there is one. Used on every way out that fails.
void FileDiscard();

// The code that a failed call gives for errno `error_number`; `writing` tells a call that puts
// the file's bytes on the device (write, sync) from any other.
int FileErrorCode(int error_number, bool writing);

// A location is a segment and an offset of 16 bits each, as the report shows them.
constexpr int kOffsetBits = 16;
constexpr unsigned kOffsetMask = 0xFFFF;
// The segment of the save's code.
constexpr int kSaveSegment = 1;

// The location that FatalExit reports for a failure in step `step` of SaveApplication:
// segment 0001, offset the step.
constexpr int ErrorLocation(int step) { return kSaveSegment << kOffsetBits | step; }
// "Runtime error 005 at 0001:0002." and CR LF.
std::string ErrorReport(int code, int location);
