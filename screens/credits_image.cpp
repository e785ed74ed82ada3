// CreditsImage: the credits screen that explains the menu. A light grey panel across the full
// width, edged by a row of lower half blocks above and a dark grey row of upper half blocks
// below, with the program's title in row 3 and a line on each menu item.
#include "screens/image_builder.h"
#include "screens/screens.h"

namespace {

// clang-format off
constexpr ColorKey Legend[] = {
    {'x', 0x00},  // black on black
    {'w', 0x0F},  // white on black: the top edge
    {'g', 0x7F},  // white on light grey: the panel's blank top rows
    {'k', 0x70},  // black on light grey: the panel's text
    {'d', 0x08},  // dark grey on black: the bottom edge
};

// A row's last colour key goes on to column 80.
constexpr ImageRow Rows[19] = {
    {"▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄", "w"},  // row 1
    {"", "g"},                                                                       // row 2
    {"          ORVANTE Application Generator  -  written by the ORVANTE coders",        // row 3
     "ggggggggggk"},
    {"", "k"},                                                                       // row 4
    {"", "k"},                                                                       // row 5
    {"   PPE CODER - Apply to ORVANTE as a PPE Coder.", "k"},                        // row 6
    {"", "k"},                                                                       // row 7
    {"   BOARD     - Apply to ORVANTE to become a Dist Site or Affiliate BBS.", "k"},    // row 8
    {"", "k"},                                                                       // row 9
    {"   CREDITS   - To view this wonderful ansi explaination ;)", "k"},             // row 10
    {"", "k"},                                                                       // row 11
    {"   QUIT      - Quit back to your OS.", "k"},                                   // row 12
    {"", "k"},                                                                       // row 13
    {"", "k"},                                                                       // row 14
    {"", "k"},                                                                       // row 15
    {"                     ORVANTE  -  BACK WITH A VENGEANCE...", "k"},              // row 16
    {"", "k"},                                                                       // row 17
    {"▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀", "d"},  // row 18
    {"", "x"},                                                                       // row 19
};
// clang-format on

constexpr auto Cells = BuildImage(Rows, Legend);

}  // namespace

const ScreenImage CreditsImage = {Cells.data(), 19};
