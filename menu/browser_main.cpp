// The program's entry in a web page: the page is the console, and the program runs as it does
// on a terminal. It takes no command line; the page starts it again when asked.
#include "console/browser/browser.h"
#include "console/console.h"
#include "menu/menu.h"

int main() {
  StartBrowserConsole();
  RunProgram();
  StopConsole();
  return 0;
}
