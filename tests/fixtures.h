// The program's fixed texts as the tests expect them, written once for every test: the menu's
// captions, the labels of both kinds of application file, and the worked example of a PPE coder
// application with its answers and its file's bytes (saved at 9:05 on the 7th of March 1995).
#pragma once

#include <string>
#include <vector>

namespace fixtures {

// The menu's captions, numbered from 1.
inline const char* const Captions[5] = {"", "- PPE CODER -", "-   BOARD   -", "-  CREDITS  -",
                                        "-   QUIT    -"};

// The label before each answer in the file, numbered from 1, for a PPE coder and for a board.
inline const char* const PpeLabels[13] = {
    "",
    "      Handle: ",
    "   Real Name: ",
    " Current Age: ",
    "        City: ",
    "       State: ",
    "  Data Phone: ",
    " Voice Phone: ",
    "Prior Groups: ",
    "Experience: 1> ",
    "            2> ",
    "            3> ",
    "Released PPE: ",
};
inline const char* const BoardLabels[14] = {
    "",
    "      Handle: ",
    "   Real Name: ",
    " Current Age: ",
    "        City: ",
    "       State: ",
    "  BBS Number: ",
    "     Affil's: ",
    "       Meg's: ",
    "       Nodes: ",
    "Comments: 1> ",
    "          2> ",
    "          3> ",
    "          4> ",
};

// The worked example's answers as saved, in field order (the phone numbers in their saved form).
inline const std::vector<std::string> PpeAnswers = {"Quill",
                                                    "Sam Sample",
                                                    "19",
                                                    "Springfield",
                                                    "OH",
                                                    "(555) 123-4567",
                                                    "(555) 765-3200",
                                                    "none",
                                                    "Wrote two door games",
                                                    "",
                                                    "",
                                                    "none yet"};
// A board application by the same applicant.
inline const std::vector<std::string> BoardAnswers = {
    "Quill",         "Sam Sample", "19", "Springfield", "OH", "(555) 123-4567", "none", "540", "2",
    "Up since 1993", "",           "",   "ask for Sam"};

// The borders of the header, the same in both kinds of file, each with its line end.
inline const std::string FileTopBorder =
    "\xDA"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\r\n";
inline const std::string FileBottomBorder =
    "\xC0\xC4\xC4\xC4\xC4\xC4[ORVANTE Application]"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4"
    "[\xFAto\xFA]\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\r\n";

// The worked example: 515 bytes.
inline const std::string WorkedExample = FileTopBorder +
                                         "\xB3          Quill filled this to be a PPE CODER\r\n"
                                         "\xB3           on 3-7-1995 at 9:5.....\r\n" +
                                         FileBottomBorder +
                                         "\r\n"
                                         "      Handle: Quill\r\n"
                                         "   Real Name: Sam Sample\r\n"
                                         " Current Age: 19\r\n"
                                         "        City: Springfield\r\n"
                                         "       State: OH\r\n"
                                         "  Data Phone: (555) 123-4567\r\n"
                                         " Voice Phone: (555) 765-3200\r\n"
                                         "Prior Groups: none\r\n"
                                         "Experience: 1> Wrote two door games\r\n"
                                         "            2> \r\n"
                                         "            3> \r\n"
                                         "Released PPE: none yet\r\n";

// The board application of BoardAnswers, saved at the same time.
inline const std::string BoardExample = FileTopBorder +
                                        "\xB3          Quill filled this to be a BOARD\r\n"
                                        "\xB3           on 3-7-1995 at 9:5.....\r\n" +
                                        FileBottomBorder +
                                        "\r\n"
                                        "      Handle: Quill\r\n"
                                        "   Real Name: Sam Sample\r\n"
                                        " Current Age: 19\r\n"
                                        "        City: Springfield\r\n"
                                        "       State: OH\r\n"
                                        "  BBS Number: (555) 123-4567\r\n"
                                        "     Affil's: none\r\n"
                                        "       Meg's: 540\r\n"
                                        "       Nodes: 2\r\n"
                                        "Comments: 1> Up since 1993\r\n"
                                        "          2> \r\n"
                                        "          3> \r\n"
                                        "          4> ask for Sam\r\n";

}  // namespace fixtures
