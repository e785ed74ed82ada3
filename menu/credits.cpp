// ShowCredits: the credits screen, which explains the menu, until a key is pressed.
#include "console/console.h"
#include "menu/menu.h"
#include "screens/screens.h"

void ShowCredits() {
  ClearScreen();
  HideCursor();
  ShowScreen(CreditsImage);
  MoveCursor(1, CreditsImage.rows + 1);  // under the picture; the prompt comes on the next row
  ContinuePrompt();
}
