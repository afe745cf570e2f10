// The one table that binds a settings page's items to their attributes: for every item its
// place in the grid, the attribute, the default and, for numbers, the allowed range. A page is
// a build table (IDvGridBuildEntry) and a field table; ExchangeSettings moves every value.
#pragma once

#include <cstdint>

#include "common/settings/property_grid.h"
#include "common/xml_document.h"

enum class IDvSettingKind : uint8_t {
    Text,           // ExchangeTextItem
    TextOrDefault,  // ExchangeTextItem with the default when empty
    NumberText,     // ExchangeNumberTextItem
    Number,         // ExchangeNumberItem
    Bool,           // ExchangeBoolItem
    Choice,         // ExchangeChoiceItem, the choices from the field
    Color,          // ExchangeColorItem
    History,        // a combo's "Item<n>" list in the child element `attribute`, at most `maximum`
    HostList,       // ExchangeHostListItem
};

struct IDvSettingField {
    int32_t group;  // the id of the group the item is in; 0: the first item of the id anywhere
    int32_t id;
    IDvSettingKind kind;
    LPCWSTR attribute;
    LPCWSTR defaultText = nullptr;  // text kinds
    LONG defaultValue = 0;          // numbers, booleans, choices, colours
    // Numbers: the values allowed. One outside loads as the default and is saved at the
    // nearer end. minimum > maximum: any value.
    LONG minimum = 1;
    LONG maximum = 0;
    const IDvPropertyGridItem::ChoicePair* choices = nullptr;  // Choice: the choices, in order
    int32_t choiceCount = 0;
};

struct IDvSettingsPage {
    const IDvGridBuildEntry* entries;
    int32_t entryCount;
    const IDvSettingField* fields;
    int32_t fieldCount;
};

// The item a field binds (hidden items included), or null.
IDvPropertyGridItem* FindFieldItem(IDvPropertyGrid& grid, const IDvSettingField& field);
// Loads (save false) or saves every field of the table between the element (may be null: a
// load then gives the defaults, a save writes nothing) and the grid's items. Loading fills the
// choices of choice fields first.
void ExchangeSettings(IDvXmlNode* element, IDvPropertyGrid& grid, const IDvSettingField* fields,
                      int32_t count, bool save);
