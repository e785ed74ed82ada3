// PpeFormImage and BoardFormImage: placeholder rows until the artwork is drawn.
#include "screens/image_builder.h"
#include "screens/screens.h"

namespace {

constexpr ColorKey Legend[] = {{'w', 0x0F}};

constexpr ImageRow PpeRows[20] = {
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
    {"", ""},
};
constexpr auto PpeCells = BuildImage(PpeRows, Legend);

constexpr ImageRow BoardRows[22] = {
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
    {"", ""},
    {"", ""},
    {"", ""},
};
constexpr auto BoardCells = BuildImage(BoardRows, Legend);

}  // namespace

const ScreenImage PpeFormImage = {PpeCells.data(), 20};
const ScreenImage BoardFormImage = {BoardCells.data(), 22};
