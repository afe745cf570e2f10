// The screen's colour table and the colour-map file's entries.
#include "terminal/screen/color_map.h"

#include <cstdlib>

// The standard terminal palette; bright black is lighter than usual so that it stays visible
// on a black background.
const COLORREF kDefaultColorMap[kColorMapSize] = {
    RGB(0, 0, 0),    RGB(205, 0, 0),   RGB(0, 205, 0),   RGB(205, 205, 0),
    RGB(0, 0, 205),  RGB(205, 0, 205), RGB(0, 205, 205), RGB(229, 229, 229),
    RGB(77, 77, 77), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),  RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
};

// The longest name, "color15", takes seven units and the zero, which fills the buffer exactly.
bool ColorMapEntryName(int32_t index, WCHAR (&name)[kColorMapNameLength]) {
    if (index < 0 || index >= kColorMapSize) return false;
    static constexpr char16_t kPrefix[] = u"color";
    int32_t n = 0;
    for (const char16_t* p = kPrefix; *p; ++p) name[n++] = *p;
    if (index >= 10) name[n++] = WCHAR(u'0' + index / 10);
    name[n++] = WCHAR(u'0' + index % 10);
    name[n] = 0;
    return true;
}

bool IDvColorMap::Load(IDvXmlNode* element) {
    // An existing full table is reused and overwritten in place. Otherwise the map is cleared
    // before allocating, so a failed allocation leaves it in the no-table state.
    if (kind != kKindTable || !table || count != kColorMapSize) {
        Clear();
        table = static_cast<COLORREF*>(std::malloc(sizeof(COLORREF) * kColorMapSize));
        if (!table) return false;
        kind = kKindTable;
        count = kColorMapSize;
    }
    // Called without write, this hands back the default colour for a null element, so no separate
    // path is needed for that case.
    for (int32_t i = 0; i < kColorMapSize; ++i)
        table[i] = SaveColorMapEntry(element, i, kDefaultColorMap[i], FALSE);
    return true;
}

bool IDvColorMap::LoadFile(LPCWSTR path) {
    IDvXmlDocument document;
    const bool read = path && document.Load(path);
    // Runs after a failed read as well, with a null element, so the standard colours replace
    // whatever the map held before.
    Load(read ? document.FindPath(kColorMapElementPath, FALSE) : nullptr);
    return read;
}

void IDvColorMap::Clear() {
    std::free(table);
    table = nullptr;
    kind = kKindNone;
    count = 0;
}

// The index is checked against count before the table is read, so callers may pass an unchecked
// index.
COLORREF IDvColorMap::Get(int32_t index, COLORREF fallback) const {
    if (kind != kKindTable || !table || index < 0 || index >= count) return fallback;
    return table[index];
}

COLORREF SaveColorMapEntry(IDvXmlNode* element, int32_t index, COLORREF color, BOOL write) {
    WCHAR name[kColorMapNameLength];
    if (!element || !ColorMapEntryName(index, name)) return color;
    if (!write) return element->GetColorAttribute(name, color);
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    // COLORREF keeps red in its lowest byte, while the text starts with red, so the parts are
    // taken out one by one.
    const BYTE parts[3] = {GetRValue(color), GetGValue(color), GetBValue(color)};
    WCHAR text[8];
    text[0] = u'#';
    for (int i = 0; i < 3; ++i) {
        // High digit first: red 205 is 0xCD, so RGB(205, 0, 0) becomes "#cd0000".
        text[1 + 2 * i] = kDigits[parts[i] >> 4];
        text[2 + 2 * i] = kDigits[parts[i] & 0x0F];
    }
    text[7] = 0;
    element->SetAttribute(name, text);
    return color;
}

// Passing TRUE lets FindPath create the path, so null here means that it could not be created. The
// element returned belongs to the document.
IDvXmlNode* WriteColorMap(IDvXmlDocument& document, const COLORREF (&colors)[kColorMapSize]) {
    IDvXmlNode* element = document.FindPath(kColorMapElementPath, TRUE);
    if (!element) return nullptr;
    for (int32_t i = 0; i < kColorMapSize; ++i) SaveColorMapEntry(element, i, colors[i], TRUE);
    return element;
}
