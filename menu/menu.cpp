// The main menu: four captions over the logo, a highlight moved with Up and Down (and the
// capital letters P and H, which are the same bytes), and the actions run on Enter.
#include "menu/menu.h"

#include "application/application.h"
#include "console/console.h"
#include "console/dos.h"
#include "screens/screens.h"

std::string MenuItems[kMenuItemCount + 1];
ScreenPos MenuPos[kMenuItemCount + 1];

namespace {

// The captions stand one under the other, the first on row 15.
constexpr int kCaptionColumn = 15;
constexpr int kFirstCaptionRow = 15;

void Highlight(int selection) {
  MoveCursor(MenuPos[selection].column, MenuPos[selection].row);
  SetTextColor(kWhite);
  SetBackColor(kBlue);
  WriteText(MenuItems[selection]);
  SetBackColor(kBlack);
}

// The line on row 24, in place of a form, once a run has saved all the applications it may.
// It begins with the blank that the menu writes at the row's start, so that it stays whole
// while the highlight moves.
constexpr char kNoMoreApplications[] = " No more applications can be saved in this session.";

// True, with the line that says so on row 24, when `selection` is a kind of application and the
// run may save no more; the highlight and its colours are then as they were.
bool RefuseForm(int selection) {
  if ((selection != kItemPpeCoder && selection != kItemBoard) || MaySaveApplication()) {
    return false;
  }
  MoveCursor(1, kMessageRow);
  SetTextColor(kLightGrey);
  WriteText(kNoMoreApplications);
  Highlight(selection);
  return true;
}

// Runs the action of an item; false for QUIT, after which the menu ends.
bool RunAction(int selection) {
  switch (selection) {
    case kItemPpeCoder:
      FillApplication(kPpeCoder);
      return true;
    case kItemBoard:
      FillApplication(kBoard);
      return true;
    case kItemCredits:
      ShowCredits();
      return true;
    default:  // kItemQuit
      SignOff();
      return false;
  }
}

}  // namespace

void InitTexts() {
  const char* captions[kMenuItemCount + 1] = {"", "- PPE CODER -", "-   BOARD   -", "-  CREDITS  -",
                                              "-   QUIT    -"};
  for (int i = 1; i <= kMenuItemCount; ++i) {
    MenuItems[i] = MakeText(captions[i]);
    MenuPos[i] = ScreenPos{kCaptionColumn, kFirstCaptionRow + i - 1};
  }
}

void DrawMenu() {
  ShowScreen(MenuImage);
  MoveCursor(1, kMessageRow);
  WriteText(" ");
  SetTextColor(kWhite);
  for (int i = 1; i <= kMenuItemCount; ++i) {
    MoveCursor(MenuPos[i].column, MenuPos[i].row);
    WriteText(MenuItems[i]);
  }
}

void MainMenu(int selection) {
  // One loop, not a call per action, so that any number of actions takes no more memory.
  for (;;) {
    ClearScreen();
    DrawMenu();
    Highlight(selection);
    bool chosen = false;
    do {
      HideCursor();
      unsigned char key = ReadKeyByte();
      if (key == kScanDown || key == kScanUp) {
        selection = key == kScanDown ? selection % kMenuItemCount + 1
                                     : (selection + kMenuItemCount - 2) % kMenuItemCount + 1;
        DrawMenu();
        Highlight(selection);
      }
      chosen = key == kKeyEnter && !RefuseForm(selection);
      ShowCursor();
    } while (!chosen);
    SetTextColor(kBlack);
    if (!RunAction(selection)) return;
  }
}

void SignOff() {
  MoveCursor(1, kMessageRow);
  SetTextColor(kDarkGrey);
  WriteText("ORVANTE Application Generator - written for the ORVANTE group by its coders");
}

void RunProgram() {
  SetBreakCheck(false);
  InitTexts();
  MainMenu(kItemPpeCoder);
  ShowCursor();
  MoveCursor(1, kScreenRows);
}
