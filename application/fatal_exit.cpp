// FatalExit: the end of the program after a failed file operation, with the one-line report of
// the DOS runtime ("Runtime error 101 at 0001:0006.") on standard output, or on standard error
// where standard output is a caller's connection (and in the system log where that is too).
#include <cstdio>
#include <cstdlib>

#include "application/application.h"
#include "application/application_file.h"

std::string ErrorReport(int code, int location) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", code,
                static_cast<unsigned>(location) >> kOffsetBits & kOffsetMask,
                static_cast<unsigned>(location) & kOffsetMask);
  return line;
}

// The terminal is handed back first, the picture left on it, so that the report stands beside
// what the user last saw and the shell gets a sane terminal.
void FatalExit(int code, int location) {
  FileDiscard();  // no half-written temporary file stays behind, whoever failed
  StopConsole();
  WriteEndReport(ErrorReport(code, location), SaveSettings.report == ReportStream::kStandardError);
  std::exit(code);
}
