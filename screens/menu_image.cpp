// MenuImage: placeholder rows until the artwork is drawn.
#include "screens/image_builder.h"
#include "screens/screens.h"

namespace {

constexpr ColorKey Legend[] = {{'w', 0x0F}};

constexpr ImageRow Rows[19] = {
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
    {"", ""},
};

constexpr auto Cells = BuildImage(Rows, Legend);

}  // namespace

const ScreenImage MenuImage = {Cells.data(), 19};
