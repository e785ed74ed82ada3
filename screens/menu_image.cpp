// MenuImage: the ORVANTE logo behind the main menu. Tall block letters shade from light blue at
// the top to blue at the foot, with a drop shadow and a rule beneath them, and a smaller "APPLY"
// stands right of the menu items. Columns 1 to 34 of rows 15 to 19 stay blank for the captions.
#include "screens/image_builder.h"
#include "screens/screens.h"

namespace {

// clang-format off
constexpr ColorKey Legend[] = {
    {' ', 0x0F},  // white on black: every blank cell around the logo
    {'b', 0x01},  // blue on black: the shadow, the feet of the letters and the rule
    {'l', 0x09},  // light blue on black: the tops of the letters
    {'L', 0x19},  // light blue on blue: the shaded middle of the letters
    {'#', 0x19},  // a blank on blue: solid blue, seamless where a font leaves gaps in a full block
};

// Each glyph row has its colour keys on the line below, one key under each cell.
constexpr ImageRow Rows[19] = {
    {"", " "},  // row 1
    {"  ▄▄▄▄▄▄▄   ▄▄▄▄▄▄▄▄   ▄▄▄   ▄▄▄    ▄▄▄▄▄    ▄▄▄▄   ▄▄▄  ▄▄▄▄▄▄▄▄▄  ▄▄▄▄▄▄▄▄    ",  // row 2
     "  lllllll   llllllll   lll   lll    lllll    llll   lll  lllllllll  llllllll    "},
    {" █████████░ ████████░  ███░  ███░ ▄███████▄  ████░  ███░ █████████░ ████████░   ",  // row 3
     " lllllllllb llllllllb  lllb  lllb lllllllll  llllb  lllb lllllllllb llllllllb   "},
    {" ███░░░███░ ███▀▀▀███░ ███░  ███░ ███░░░███░ █████░ ███░  ░░███░░░░ ███░░░░░░   ",  // row 4
     " lllbbblllb lllllllllb lllb  lllb lllbbblllb lllllb lllb  bblllbbbb lllbbbbbb   "},
    {" ▓▓▓░  ▓▓▓░ ▓▓▓░░░▓▓▓░ ▓▓▓░  ▓▓▓░ ▓▓▓░  ▓▓▓░ ▓▓▓▓▓░ ▓▓▓░    ▓▓▓░    ▓▓▓░        ",  // row 5
     " LLLb  LLLb LLLbbbLLLb LLLb  LLLb LLLb  LLLb LLLLLb LLLb    LLLb    LLLb        "},
    {" ▓▓▓░  ▓▓▓░ ▓▓▓░  ▓▓▓░ ▓▓▓░  ▓▓▓░ ▓▓▓▄▄▄▓▓▓░ ▓▓▓░▓▄ ▓▓▓░    ▓▓▓░    ▓▓▓░        ",  // row 6
     " LLLb  LLLb LLLb  LLLb LLLb  LLLb LLLlllLLLb LLLbLl LLLb    LLLb    LLLb        "},
    {" ▒▒▒░  ▒▒▒░ ▒▒▒▒▒▒▒▒▒░ ▀▒▒▄ ▄▒▒▀░ ▒▒▒▒▒▒▒▒▒░ ▒▒▒░▒▒░▒▒▒░    ▒▒▒░    ▒▒▒▒▒▒░     ",  // row 7
     " LLLb  LLLb LLLLLLLLLb lLLl lLLlb LLLLLLLLLb LLLbLLbLLLb    LLLb    LLLLLLb     "},
    {" ▒▒▒░  ▒▒▒░ ▒▒▒▀▀▒▒▒░░  ▒▒▒░▒▒▒░░ ▒▒▒░░░▒▒▒░ ▒▒▒░▀▒░▒▒▒░    ▒▒▒░    ▒▒▒▀▀▀░     ",  // row 8
     " LLLb  LLLb LLLllLLLbb  LLLbLLLbb LLLbbbLLLb LLLblLbLLLb    LLLb    LLLlllb     "},
    {" ░░░░  ░░░░ ░░░░░░░░░    ░░░░░░░  ░░░░  ░░░░ ░░░░ ░░░░░░    ░░░░    ░░░░░░░     ",  // row 9
     " LLLb  LLLb LLLbbLLLb    LLLLLbb  LLLb  LLLb LLLb LLLLLb    LLLb    LLLbbbb     "},
    {" ░░░░  ░░░░ ░░░░ ▀░░▄    ░░░░░░   ░░░░  ░░░░ ░░░░ ░░░░░░    ░░░░    ░░░░        ",  // row 10
     " LLLb  LLLb LLLb bLLb    LLLLLb   LLLb  LLLb LLLb LLLLLb    LLLb    LLLb        "},
    {"          ░    ░     ░       ░░      ░     ░    ░      ░       ░            ░   ",  // row 11
     " #########b ###b  ###b    ###bb   ###b  ###b ###b  ####b    ###b    ########b   "},
    {"  ▀▀▀▀▀▀▀░░ ▀▀▀░  ▀▀▀░    ▀▀▀░    ▀▀▀░  ▀▀▀░ ▀▀▀░  ▀▀▀▀░    ▀▀▀░    ▀▀▀▀▀▀▀▀░   ",  // row 12
     "  bbbbbbbbb bbbb  bbbb    bbbb    bbbb  bbbb bbbb  bbbbb    bbbb    bbbbbbbbb   "},
    {"   ░░░░░░░   ░░░   ░░░     ░░░     ░░░   ░░░  ░░░   ░░░░     ░░░     ░░░░░░░░   ",  // row 13
     "   bbbbbbb   bbb   bbb     bbb     bbb   bbb  bbb   bbbb     bbb     bbbbbbbb   "},
    {" ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀   ",  // row 14
     " bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb   "},
    {"                                   ▄▄▄▄  ▄▄▄▄▄  ▄▄▄▄▄  ▄▄     ▄▄  ▄▄            ",  // row 15
     "                                   llll  lllll  lllll  ll     ll  ll            "},
    {"                                  ██▀▀██░██▀▀██░██▀▀██░██░    ██░ ██░           ",  // row 16
     "                                  llllllbllllllbllllllbllb    llb llb           "},
    {"                                  ▓▓▄▄▓▓░▓▓▄▄▓▓░▓▓▄▄▓▓░▓▓░    ▀▓▓▓▓▀░           ",  // row 17
     "                                  LLbbLLbLLbbLLbLLbbLLbLLb    bLLLLbb           "},
    {"                                  ░░▀▀░░░░░▀▀▀░░░░▀▀▀░░░░░     ░░░░░░           ",  // row 18
     "                                  LLbbLLbLLbbbbbLLbbbbbLLb     bLLbbb           "},
    {"                                    ░░  ░  ░░░░   ░░░░       ░    ░             ",  // row 19
     "                                  ##bb##b##bbbb ##bbbb ######b  ##b             "},
};
// clang-format on

constexpr auto Cells = BuildImage(Rows, Legend);

}  // namespace

const ScreenImage MenuImage = {Cells.data(), 19};
