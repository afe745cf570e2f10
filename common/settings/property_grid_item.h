// One row of the property grid: a group band or a labelled value, with its children. Items are
// heap records owned by their grid; an item owns its value, its open editor and its children.
#pragma once

#include <cstdint>

#include "common/settings/choice_list.h"
#include "common/strings.h"
#include "platform/user.h"

// Item types (IDvGridItemType) and the value each holds.
constexpr int32_t GRID_ITEM_GROUP = 0;       // none; a band, never selected
constexpr int32_t GRID_ITEM_TEXT = 1;        // owned text or null (empty)
constexpr int32_t GRID_ITEM_PICK = 2;        // owned text or null; the owner picks the value
constexpr int32_t GRID_ITEM_NUMBER = 3;      // 32-bit integer
constexpr int32_t GRID_ITEM_NUMBER_ALT = 4;  // handled exactly as GRID_ITEM_NUMBER
constexpr int32_t GRID_ITEM_CHOICE = 5;      // owned IDvChoiceList
constexpr int32_t GRID_ITEM_COMBO = 6;       // owned IDvEditableChoice
constexpr int32_t GRID_ITEM_BOOL = 7;        // 0 or 1
constexpr int32_t GRID_ITEM_COLOR = 8;       // COLORREF

// Item flags.
constexpr uint16_t GRID_ITEM_SELECTED = 1;
constexpr uint16_t GRID_ITEM_HIDDEN = 2;    // neither laid out, painted, found by point nor selected
constexpr uint16_t GRID_ITEM_READONLY = 4;  // selectable, shown grey, not editable
constexpr uint16_t GRID_ITEM_PASSWORD = 8;  // text shown and edited as asterisks

struct IDvGridEditor;

union IDvGridItemValue {
    IDvWideString* text;
    IDvChoiceList* choices;
    IDvEditableChoice* editable;
    int32_t number;
    COLORREF color;
};

struct IDvPropertyGridItem {
    int32_t type = GRID_ITEM_GROUP;
    int32_t id = 0;
    IDvGridEditor* editor = nullptr;
    IDvWideString label;
    IDvGridItemValue value{};
    IDvPropertyGridItem* parent = nullptr;
    IDvPropertyGridItem* previous = nullptr;  // set by layout
    IDvPropertyGridItem* nextSibling = nullptr;
    IDvPropertyGridItem* firstChild = nullptr;
    RECT rectangle{};  // grid coordinates before scrolling, set by layout
    uint16_t flags = 0;

    IDvPropertyGridItem() = default;
    IDvPropertyGridItem(const IDvPropertyGridItem&) = delete;
    IDvPropertyGridItem& operator=(const IDvPropertyGridItem&) = delete;
    // Frees the value, the editor and the children (not the siblings).
    ~IDvPropertyGridItem();

    // Label = the text, or the string-table text of the id (compacted) when null. Returns this.
    IDvPropertyGridItem* Init(IDvPropertyGridItem* parentItem, int32_t itemType, LPCWSTR text,
                              int32_t itemId);
    // New items appended after the last sibling, or as the last child; null when memory is short.
    IDvPropertyGridItem* AddSibling(int32_t itemType, LPCWSTR text, int32_t itemId);
    IDvPropertyGridItem* AddChild(int32_t itemType, LPCWSTR text, int32_t itemId);
    // Depth-first in display order from this item over its siblings: with a point, the first
    // item whose rectangle holds it, otherwise the first with the id. Hidden items and what is
    // below them are skipped unless `includeHidden`.
    IDvPropertyGridItem* Find(int32_t itemId, const POINT* point, bool includeHidden);

    void FreeValue();
    // Text and pick items: an empty or null text frees the value, otherwise it is copied.
    void SetText(LPCWSTR text);
    // The text of text and pick items ("" for an empty value object, null without one).
    LPCWSTR GetTextPtr() const;
    IDvChoiceList* GetChoiceList(bool create);
    IDvChoiceList* GetEditableChoiceList(bool create);
    IDvEditableChoice* GetEditableChoice(bool create);
    // Text and pick items their text, a choice its selected text, a combo its text: 1; other
    // types 0.
    BOOL GetValueText(IDvWideString& out) const;
    // Choices: the first whose text equals it exactly; without one, a valid selection stays and
    // otherwise the first choice is selected.
    BOOL SetValueText(LPCWSTR text);
    int32_t GetSelectedValue() const;
    struct ChoicePair {
        LPCWSTR text;
        int32_t value;
    };
    // Refills the choices (of a choice or a combo item). With `indexValues` every value is its
    // index, and the one whose index equals the first pair's value is selected.
    void SetChoices(const ChoicePair* pairs, int32_t count, bool indexValues);
    struct StringChoicePair {
        UINT stringId;
        int32_t value;
    };
    // Three string-table texts with their values; the first pair's value is selected.
    void SetChoicesFromStrings(const StringChoicePair (&pairs)[3]);
    // The text the grid shows for the value.
    void FormatValue(IDvWideString& out) const;

    bool IsNumber() const { return type == GRID_ITEM_NUMBER || type == GRID_ITEM_NUMBER_ALT; }
    bool IsReadOnly() const { return (flags & GRID_ITEM_READONLY) != 0; }
    // Neither a group nor hidden (itself or through a parent).
    bool IsSelectable() const;
    // Types that edit in place.
    bool HasInPlaceEditor() const { return type == GRID_ITEM_TEXT || IsNumber() || type == GRID_ITEM_COMBO; }
};
