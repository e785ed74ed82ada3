// The program's spine: start-up, the main menu with its highlighted item, the credits screen and
// the sign-off at quit.
#pragma once

#include <string>

#include "console/dos.h"

// The items, numbered from the top.
enum MenuItem : int { kItemPpeCoder = 1, kItemBoard = 2, kItemCredits = 3, kItemQuit = 4 };
constexpr int kMenuItemCount = kItemQuit;

// The captions of the four items and where each begins, numbered from 1.
extern std::string MenuItems[kMenuItemCount + 1];
extern ScreenPos MenuPos[kMenuItemCount + 1];

// Fills MenuItems and MenuPos. Called once, before the menu is first drawn.
void InitTexts();
// Draws the menu image and the four captions, all plain.
void DrawMenu();
// Runs the menu with `selection` highlighted first; returns once QUIT has been chosen and the
// sign-off line written.
void MainMenu(int selection);
// Writes the sign-off line on row 24.
void SignOff();
// Shows the credits screen until a key is pressed.
void ShowCredits();

// The program from its first own act to its end, on a console already started: break check off,
// the menu, and the cursor left visible at the start of row 25.
void RunProgram();
