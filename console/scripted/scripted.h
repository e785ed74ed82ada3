// The scripted console for tests: keys come from a script, pauses run on a virtual clock, and
// the screen, cursor, colours and beeps can be read back.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"

// Thrown by a key read when the script has nothing more to give.
struct ScriptEnded {};

// A clean console (cells blank in light grey on black) with an empty script, the virtual clock
// at 0 and the wall clock at 9:05 on the 7th of March 1995.
void StartScriptedConsole();

// Adds terminal bytes to the script, arriving delay_ms after the previous entry. The bytes go
// through the key parser as a terminal's would.
void ScriptKeys(const std::string& bytes, int delay_ms = 0);
// Adds a new size of the window the screen is shown in, arriving delay_ms after the previous
// entry: a window smaller than the screen shows one line saying so and holds the keys, as on a
// terminal; 0 is a size not known. Until the first, the window is large enough.
void ScriptWindowSize(int columns, int rows, int delay_ms = 0);
// Adds a lone Esc key: the byte, then a gap longer than the Esc delay.
void ScriptEsc();
// True while the script holds bytes not yet read.
bool ScriptPending();

// The virtual clock, in milliseconds since the start.
long long ScriptedNow();
// Every pause so far, in milliseconds, in order.
const std::vector<int>& ScriptedPauses();
// How many times the screen was presented.
int ScriptedFrames();
// How many different depths of the stack the program has waited for a key at: a program that
// calls itself again for every action waits deeper each time.
int ScriptedWaitDepths();

// Sets the wall clock that CurrentTime and CurrentDate read.
void SetScriptedClock(const ClockDate& date, const ClockTime& time);
// Instead, each reading of the wall clock takes the next of these, the last one staying.
void SetScriptedClockReadings(const std::vector<std::pair<ClockDate, ClockTime>>& readings);

// When on, every frame is rendered as for a 16-colour UTF-8 terminal and the bytes kept.
void SetScriptedRendering(bool on);
const std::string& ScriptedOutput();
// The cells the last rendered frame looked at (compared or drawn).
int ScriptedCellsExamined();
// Calls `watch` after every rendered frame (nullptr: nothing), so that a caller can take the
// frames one by one; StartScriptedConsole clears it.
void SetScriptedFrameWatcher(void (*watch)());

// Reading the screen: the character and attribute of a cell, and a row's characters.
unsigned char CellChar(int column, int row);
unsigned char CellAttr(int column, int row);
std::string RowText(int row);
int Beeps();
