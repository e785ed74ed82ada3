// The per-kind tables: the PPE coder application and the board application, each in one entry.
#include "application/kinds.h"

namespace {

constexpr FieldInput L = FieldInput::kLine;
constexpr FieldInput P = FieldInput::kPhone;

}  // namespace

// clang-format off
const KindTable Kinds[kBoard + 1] = {
    {},
    {"PPE CODER", &PpeFormImage, 12,
     {{},              // (fields count from 1)
      {{14, 11}, L},   // handle
      {{57, 11}, L},   // full name
      {{14, 12}, L},   // age
      {{14, 13}, L},   // city
      {{56, 13}, L},   // state
      {{15, 14}, P},   // data phone number
      {{15, 15}, P},   // voice phone number
      {{23, 16}, L},   // previous groups
      {{55, 17}, L},   // coding experience, first line
      {{ 5, 18}, L},   // coding experience, second line
      {{ 5, 19}, L},   // coding experience, third line
      {{55, 20}, L}},  // PPEs released so far
     "ORV-PPE.APP", "ORV-PPE", "Your Application has been saved as ORV-PPE.APP...",
     {"",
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
      ""}},            // never written
    {"BOARD", &BoardFormImage, 13,
     {{},              // (fields count from 1)
      {{14, 11}, L},   // handle
      {{57, 11}, L},   // full name
      {{14, 12}, L},   // age
      {{14, 13}, L},   // city
      {{56, 13}, L},   // state
      {{15, 14}, P},   // the board's phone number
      {{24, 15}, L},   // other affiliations
      {{34, 16}, L},   // storage in megabytes
      {{34, 17}, L},   // number of nodes
      {{50, 19}, L},   // comments, first line
      {{ 5, 20}, L},   // comments, second line
      {{ 5, 21}, L},   // comments, third line
      {{ 5, 22}, L}},  // comments, fourth line
     "ORV-BRD.APP", "ORV-BRD", "Your Application has been saved as ORV-BRD.APP...",
     {"",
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
      "          4> "}},
};
// clang-format on
