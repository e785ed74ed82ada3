// The console on a real terminal: the controlling terminal in raw mode, its keys through the key
// parser, the screen through the renderer, and the terminal handed back as it was on every way
// out of the program.
#pragma once

#include <string>

// Opens the controlling terminal and makes it the console. Returns false, with the reason in
// *error, when there is none; the terminal is then left untouched.
bool StartTerminalConsole(std::string* error);
