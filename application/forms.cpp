// FillApplication: the two forms, which differ only in their entries of the kind table. Each
// walks its fields once, in order, reading line fields with the console's line input and phone
// fields with ReadPhoneNumber, and ends in SaveApplication.
#include "application/application.h"
#include "application/kinds.h"
#include "screens/screens.h"

std::string Answers[kMaxAnswers + 1];
std::string KindName;
ScreenPos FieldPos[kMaxAnswers + 1];

void FillApplication(ApplicationKind kind) {
  const KindTable& form = Kinds[kind];
  KindName = MakeText(form.kind_name);
  ShowScreen(*form.image);
  MoveCursor(1, kMessageRow);
  WriteText(" ");
  for (int i = 1; i <= form.answer_count; ++i) FieldPos[i] = form.fields[i].pos;
  SetTextColor(kLightGrey);
  for (int i = 1; i <= form.answer_count; ++i) {
    MoveCursor(FieldPos[i].column, FieldPos[i].row);
    bool phone = form.fields[i].input == FieldInput::kPhone;
    Answers[i] = MakeText(phone ? ReadPhoneNumber() : ReadLineInput());
  }
  SaveApplication(kind);
}
