// Reads arbitrary bytes as a key-map and as a colour-map document and checks the tables that
// result: every key's sequence within its bound, Enter's normal sequence and (without keypad
// emulation) the keypad keys never filled from a file, sixteen colours always.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/xml_document.h"
#include "platform/codepage.h"
#include "terminal/screen/color_map.h"
#include "terminal/screen/key_map.h"

namespace {

// Code pages of single-byte, double-byte and Unicode conversion; the first input byte picks.
constexpr UINT kCodePages[] = {1252, CP_UTF8, 932, 437};
// A UTF-16 unit converts to at most three bytes (a surrogate pair, two units, to four).
constexpr int32_t kMaxBytesPerUnit = 3;

void Check(const IDvKeySequence& sequence) {
    if (sequence.length < 0 || sequence.length > kMaxKeyValueUnits * kMaxBytesPerUnit) std::abort();
    if ((sequence.bytes == nullptr) != (sequence.length == 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const UINT codePage = kCodePages[data[0] % (sizeof kCodePages / sizeof kCodePages[0])];
    IDvXmlDocument document;
    document.Parse(reinterpret_cast<const char*>(data + 1), size - 1);

    IDvKeyMap keys;
    keys.LoadDocument(document, codePage);
    for (int32_t key = 0; key < kKeyMapKeyCount; ++key) {
        Check(keys.normal[key]);
        Check(keys.alternative[key]);
        const bool keypad = key >= KEYMAP_NUMPAD_NUMLOCK;
        if (keypad && !(keys.flags & IDvKeyMap::kKeypadEmulation) &&
            (keys.normal[key].length || keys.alternative[key].length))
            std::abort();
    }
    if (keys.normal[KEYMAP_ENTER].length != 0) std::abort();

    IDvColorMap colors;
    if (colors.Load(document.FindPath(kColorMapElementPath, FALSE)) &&
        (colors.kind != IDvColorMap::kKindTable || colors.count != kColorMapSize))
        std::abort();
    return 0;
}
