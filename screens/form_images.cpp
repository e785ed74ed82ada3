// PpeFormImage and BoardFormImage: the two application forms. Both open with the same ORVANTE
// logo in shaded green block letters over rows 1 to 8 and the same first three rows of
// questions; from row 14 on each has its own. A label shades from white to dark grey, its colon
// is white, brackets and the phone hyphen are dark grey, and the cells between the brackets are
// the input area (dark grey where a short answer goes: age, state, phone numbers, nodes).
#include "screens/image_builder.h"
#include "screens/screens.h"

namespace {

// clang-format off
constexpr ColorKey Legend[] = {
    {' ', 0x0F},  // white on black: blank cells, and the input cells of the longer answers
    {'w', 0x0F},  // white on black: the start of a label, and the colons
    {'l', 0x0A},  // light green on black: a label's second shade
    {'g', 0x02},  // green on black: a label's third shade; the logo's edges, shadow and ground
    {'d', 0x08},  // dark grey on black: a label's end, brackets, hyphens, short input cells
    {'G', 0x2A},  // light green on green: the shaded body of the logo's letters
    {'#', 0x2A},  // a blank on green: solid green, seamless where a font leaves gaps in a full block
};

// Each glyph row has its colour keys on the line below, one key under each cell.
// Rows 1 to 13, the same in both forms: the logo and the first three rows of questions.
constexpr ImageRow TopRows[13] = {
    {"   ▄▄▄▄▄▄▄   ▄▄▄▄▄▄▄▄   ▄▄▄   ▄▄▄    ▄▄▄▄▄    ▄▄▄▄   ▄▄▄  ▄▄▄▄▄▄▄▄▄  ▄▄▄▄▄▄▄▄   ",  // row 1
     "   ggggggg   gggggggg   ggg   ggg    ggggg    gggg   ggg  ggggggggg  gggggggg   "},
    {"  █████████░ █████████░ ███░  ███░ ▄███████▄  ████▄  ███░ █████████░ ████████░  ",  // row 2
     "  GGGGGGGGGg GGGGGGGGGg GGGg  GGGg gGGGGGGGg  GGGGg  GGGg GGGGGGGGGg GGGGGGGGg  "},
    {"  ▓▓▓░░░▓▓▓░ ▓▓▓░░░▓▓▓░ ▓▓▓░  ▓▓▓░ ▓▓▓░░░▓▓▓░ ▓▓▓▓▓░ ▓▓▓░  ░░▓▓▓░░░░ ▓▓▓░░░░░░  ",  // row 3
     "  GGGgggGGGg GGGgggGGGg GGGg  GGGg GGGgggGGGg GGGGGg GGGg  ggGGGgggg GGGgggggg  "},
    {"  ▒▒▒░  ▒▒▒░ ▒▒▒▒▒▒▒▒▒░ ▀▒▒▄ ▄▒▒▀░ ▒▒▒▄▄▄▒▒▒░ ▒▒▒░▒▒░▒▒▒░    ▒▒▒░    ▒▒▒▒▒▒░    ",  // row 4
     "  GGGg  GGGg GGGGGGGGGg gGGg gGGgg GGGgggGGGg GGGgGGgGGGg    GGGg    GGGGGGg    "},
    {"  ░░░░  ░░░░ ░░░▀▀░░░░░  ░░░░░░░░░ ░░░░░░░░░░ ░░░░▀░▄░░░░    ░░░░    ░░░▀▀▀░    ",  // row 5
     "  GGGg  GGGg GGGggGGGgg  GGGgGGGgg GGGGGGGGGg GGGggGgGGGg    GGGg    GGGgggg    "},
    {"     ▄▄▄   ░    ░░▀  ▄         ░░     ░░░   ░    ░      ░       ░       ▄▄▄▄▄   ",  // row 6
     "  ###ggg###g ###ggg##g    #####gg  ###ggg###g ###g #####g    ###g    ###ggggg   "},
    {"  ▀███████▀░ ███░  ███░    ███░░   ███░  ███░ ███░  ████░    ███░    ████████░  ",  // row 7
     "  gggggggggg gggg  gggg    ggggg   gggg  gggg gggg  ggggg    gggg    ggggggggg  "},
    {"▄▄▄░░░░░░░░░▄▄░░░▄▄▄░░░▄▄▄▄▄░░░▄▄▄▄▄░░░▄▄▄░░░▄▄░░░▄▄▄░░░░▄▄▄▄▄░░░▄▄▄▄▄░░░░░░░░▄▄",  // row 8
     "gggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggg"},
    {"", " "},  // row 9
    {"", " "},  // row 10
    {"   Handle : [                  ]              Name   : [                  ]     ",  // row 11
     "   wwlldd w d                  d              wwld   w d                  d     "},
    {"   Age    : [  ]                                                                ",  // row 12
     "   wld    w dddd                                                                "},
    {"   City   : [                  ]              State : [  ]                      ",  // row 13
     "   wlgd   w d                  d              wlldd w dddd                      "},
};

// Rows 14 to 20 of the PPE coder form.
constexpr ImageRow PpeQuestionRows[7] = {
    {"   Data #  : [   ]    -                                                         ",  // row 14
     "   wwllld  w ddddd    d                                                         "},
    {"   Voice # : [   ]    -                                                         ",  // row 15
     "   wwlllld w ddddd    d                                                         "},
    {"   Previous Groups : [                       ]                                  ",  // row 16
     "   wwwllllgggggddd w d                       d                                  "},
    {"   How Much Experience Do You Have in Coding PPE's : [                        ] ",  // row 17
     "   wwllllllllllllllllllggggggggggddddddddddddddddd w d                        d "},
    {"   [                                                                          ] ",  // row 18
     "   d                                                                          d "},
    {"   [                                                                          ] ",  // row 19
     "   d                                                                          d "},
    {"   If You Have Ever Released ANY PPE's List Them   : [                        ] ",  // row 20
     "   ww lllllllllllllllllllllgggggggggggggggggdddd   w d                        d "},
};

// Rows 14 to 22 of the board form.
constexpr ImageRow BoardQuestionRows[9] = {
    {"   Board # : [   ]    -                                                         ",  // row 14
     "   wwlllld w ddddd    d                                                         "},
    {"   Other Affiliates : [                       ]                                 ",  // row 15
     "   wwwllllllggggggd w d                       d                                 "},
    {"   How Many Megs Do You Have :  [             ]                                 ",  // row 16
     "   wwllllllllllllgggggggggdd w  d             d                                 "},
    {"   How Many Nodes Do You Have : [   ]                                           ",  // row 17
     "   wwlllllllllllllggggggggggd w ddddd                                           "},
    {"", " "},  // row 18
    {"   Any Special Comments You Would Like To Add : [                         ]     ",  // row 19
     "   www wwlllllllllllllllllggggggggggddddddddd w d                         d     "},
    {"   [                                                                      ]     ",  // row 20
     "   d                                                                      d     "},
    {"   [                                                                      ]     ",  // row 21
     "   d                                                                      d     "},
    {"   [                                                                      ]     ",  // row 22
     "   d                                                                      d     "},
};
// clang-format on

constexpr auto PpeCells = BuildImage(JoinRows(TopRows, PpeQuestionRows), Legend);
constexpr auto BoardCells = BuildImage(JoinRows(TopRows, BoardQuestionRows), Legend);

}  // namespace

const ScreenImage PpeFormImage = {PpeCells.data(), 20};
const ScreenImage BoardFormImage = {BoardCells.data(), 22};
