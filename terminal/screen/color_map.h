// The screen's sixteen-colour table and its file form: an XML settings document with the root
// "PelicantermColorMap" whose "ColorMap16" element holds the attributes "color0" to "color15",
// each "#rrggbb".
#pragma once

#include <cstdint>

#include "common/xml_document.h"
#include "platform/types.h"

// Entries of a loaded table: the eight ANSI colours, then their bright forms.
constexpr int32_t kColorMapSize = 16;

// Root and element of a colour-map file.
constexpr LPCWSTR kColorMapRootName = u"PelicantermColorMap";
constexpr LPCWSTR kColorMapElementName = u"ColorMap16";
// The element's path below the document root, for IDvXmlDocument::FindPath.
constexpr LPCWSTR kColorMapElementPath = u"PelicantermColorMap/ColorMap16";

// The standard colours used wherever a map gives none (0x00BBGGRR).
extern const COLORREF kDefaultColorMap[kColorMapSize];

// The table owns its entries. kind 0: no table (the renderer keeps the settings' colours);
// kind 1: `table` holds `count` entries.
struct IDvColorMap {
    static constexpr int32_t kKindNone = 0;
    static constexpr int32_t kKindTable = 1;

    int32_t kind = kKindNone;
    COLORREF* table = nullptr;
    int32_t count = 0;

    IDvColorMap() = default;
    IDvColorMap(const IDvColorMap&) = delete;
    IDvColorMap& operator=(const IDvColorMap&) = delete;
    ~IDvColorMap() { Clear(); }

    // Makes the map a 16-entry table (allocated unless it is one already) and fills entry i
    // from the element's attribute "color<i>", or with the standard colour of i when the
    // element is null or the attribute is missing or malformed (not "#" and six characters
    // after any leading blanks and tabs: IDvXmlNode::GetColorAttribute). False, with the map left
    // without a table, when memory is short.
    bool Load(IDvXmlNode* element);
    // Reads the colour-map file and loads its element as Load does (null path, a file that
    // cannot be read, a missing root or element: the standard colours). True when the file
    // was read.
    bool LoadFile(LPCWSTR path);
    // Frees the table; kind and count become 0.
    void Clear();
    // Entry i of a loaded table; the fallback when there is no table or i is outside it.
    COLORREF Get(int32_t index, COLORREF fallback) const;
};

// The attribute name of entry index ("color0" ... "color15") into a buffer of at least
// kColorMapNameLength units. False for an index outside 0..15.
constexpr int32_t kColorMapNameLength = 8;
bool ColorMapEntryName(int32_t index, WCHAR (&name)[kColorMapNameLength]);

// With write, sets the attribute of that index to the colour as "#rrggbb" and returns the
// colour; without it, returns the attribute's colour, or the given colour when the attribute
// is missing or malformed. The colour unchanged for a null element or an index outside 0..15.
COLORREF SaveColorMapEntry(IDvXmlNode* element, int32_t index, COLORREF color, BOOL write);

// Writes all sixteen entries into the document's "ColorMap16" element (the root and the
// element created when missing). Returns the element, or null when memory is short.
IDvXmlNode* WriteColorMap(IDvXmlDocument& document, const COLORREF (&colors)[kColorMapSize]);
