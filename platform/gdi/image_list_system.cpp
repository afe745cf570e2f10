// The shell's system small-icon list: five 16 x 16 icons drawn from the maps below.
#include <array>
#include <string_view>

#include "platform/gdi/image_list.h"
#include "platform/shell.h"

namespace platform::gdi {
namespace {

// This is the number of rows in a map, the length of each row and the size of the list's images,
// so a change means redrawing every map.
constexpr int kIconSide = 16;
using IconMap = std::array<std::string_view, kIconSide>;

// '.' is transparent; the other letters are the colours of Colour().
constexpr IconMap kDocument = {
    "................", "..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwkwk....",
    "..kwwwwwwkkkk...", "..kwwwwwwwwwk...", "..kwgggggwwwk...", "..kwwwwwwwwwk...",
    "..kwgggggggwk...", "..kwwwwwwwwwk...", "..kwgggggggwk...", "..kwwwwwwwwwk...",
    "..kwgggggggwk...", "..kwwwwwwwwwk...", "..kkkkkkkkkkk...", "................",
};
// The 'o' pixels along the right and bottom edges shade the 'y' body.
constexpr IconMap kFolder = {
    "................", "................", ".kkkkk..........", "kyyyyyk.........",
    "kyyyyyykkkkkkkk.", "kyyyyyyyyyyyyyyk", "kyyyyyyyyyyyyyok", "kyyyyyyyyyyyyyok",
    "kyyyyyyyyyyyyyok", "kyyyyyyyyyyyyyok", "kyyyyyyyyyyyyyok", "kyyyyyyyyyyyyyok",
    "kooooooooooooook", "kkkkkkkkkkkkkkkk", "................", "................",
};
// The paler 'Y' area is the front flap, drawn over the 'y' back.
constexpr IconMap kOpenFolder = {
    "................", "................", ".kkkkk..........", "kyyyyyk.........",
    "kyyyyyykkkkkkk..", "kyyyyyyyyyyyyk..", "kyykkkkkkkkkkkkk", "kykYYYYYYYYYYYk.",
    "kykYYYYYYYYYYYk.", "kkYYYYYYYYYYYk..", "kkYYYYYYYYYYYk..", "kYYYYYYYYYYYk...",
    "kkkkkkkkkkkkk...", "................", "................", "................",
};
constexpr IconMap kStorageCard = {
    "................", "....kkkkkkkk....", "...kggggggggk...", "..kggggggggggk..",
    "..kgddgddgddgk..", "..kgddgddgddgk..", "..kggggggggggk..", "..kgwwwwwwwwgk..",
    "..kgwwwwwwwwgk..", "..kgwwwwwwwwgk..", "..kgwwwwwwwwgk..", "..kgwwwwwwwwgk..",
    "..kgwwwwwwwwgk..", "..kggggggggggk..", "..kkkkkkkkkkkk..", "................",
};
constexpr IconMap kProgram = {
    "................", "kkkkkkkkkkkkkkkk", "kbbbbbbbbbbbbbbk", "kbbbbbbbbbbblblk",
    "kkkkkkkkkkkkkkkk", "kwwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwwk",
    "kwwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwwk",
    "kwwwwwwwwwwwwwwk", "kwwwwwwwwwwwwwwk", "kkkkkkkkkkkkkkkk", "................",
};
// In the order of platform::SystemIcon.
constexpr std::array<const IconMap*, kSystemIconCount> kIcons = {&kDocument, &kFolder, &kOpenFolder,
                                                                 &kStorageCard, &kProgram};

// Checks row lengths at compile time. A map given too few rows fails as well, because the array
// fills the rest with empty views of size 0. The letters themselves are not checked.
constexpr bool RowsAreWhole() {
    for (const IconMap* icon : kIcons) {
        for (std::string_view row : *icon) {
            if (row.size() != size_t(kIconSide)) return false;
        }
    }
    return true;
}
static_assert(RowsAreWhole(), "every icon row is kIconSide pixels");

// The caller handles '.' itself, so it doesn't get here. A letter without a case comes out black,
// the same as 'k'.
COLORREF Colour(char letter) {
    switch (letter) {
        case 'k':
            return RGB(0, 0, 0);
        case 'w':
            return RGB(255, 255, 255);
        case 'g':
            return RGB(128, 128, 128);
        case 'l':
            return RGB(192, 192, 192);
        case 'y':
            return RGB(255, 204, 0);
        case 'Y':
            return RGB(255, 232, 128);
        case 'o':
            return RGB(192, 144, 0);
        case 'd':
            return RGB(224, 176, 32);
        case 'b':
            return RGB(0, 0, 128);
        default:
            return RGB(0, 0, 0);
    }
}

}  // namespace

// The static's initialiser runs once, and other threads arriving during the first call wait for
// it. The list is therefore filled without taking its lock, as nobody else can see it yet.
std::shared_ptr<ImageList> SystemImageList() {
    static const std::shared_ptr<ImageList> list = [] {
        auto made = std::make_shared<ImageList>(kIconSide, kIconSide, true);
        // `fixed` makes the add, destroy and background colour calls refuse this list, so its
        // background stays CLR_NONE and the '.' pixels are skipped in normal drawing.
        made->fixed = true;
        made->stock = true;
        // The position in kIcons becomes the image index, so kFolder is image 1. Reordering the
        // array changes which icon callers get.
        for (const IconMap* icon : kIcons) {
            ImageList::Image image;
            image.pixels.reserve(size_t(kIconSide) * kIconSide);
            image.transparent.reserve(size_t(kIconSide) * kIconSide);
            for (std::string_view row : *icon) {
                for (char letter : row) {
                    // Both vectors grow together, row by row, which gives the row * width + column
                    // index that ImageList_Draw uses. In kFolder, row 2, column 1 is entry 33, an
                    // opaque 'k'. Since '.' is stored as black too, only this flag tells the two
                    // apart.
                    image.transparent.push_back(letter == '.');
                    image.pixels.push_back(letter == '.' ? RGB(0, 0, 0) : Colour(letter));
                }
            }
            made->images.push_back(std::move(image));
        }
        return made;
    }();
    return list;
}

}  // namespace platform::gdi
