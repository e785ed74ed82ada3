// Placeholder until the application file is written.
#include <cstdio>
#include <cstdlib>

#include "application/application.h"
#include "screens/screens.h"

void SaveApplication(ApplicationKind) { ContinuePrompt(); }

void FatalExit(int code, int) {
  StopConsole();
  std::exit(code);
}
