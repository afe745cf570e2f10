/*
 * Builds the tree of grid rows and converts each row's value to and from text. A row's `type`
 * tells which member of the value union is live, so the accessors test it before touching a
 * pointer. Text, choice and combo objects are created when first needed, and a null pointer reads
 * as an empty value. Rows hang in sibling chains below their parent, which searching and deleting
 * walk recursively. Allocation does not throw: a failure shows up as a null result or a value that
 * stays empty.
 */
#include "common/settings/property_grid_item.h"

#include <new>

#include "common/settings/grid_editor.h"
#include "platform/text.h"

// Nothing here unlinks the row from its parent or its siblings, so a row deleted on its own must
// be taken out of the chain first.
IDvPropertyGridItem::~IDvPropertyGridItem() {
    delete editor;
    editor = nullptr;
    FreeValue();
    for (IDvPropertyGridItem* child = firstChild; child;) {
        // Read before the delete, which destroys the child that holds the link.
        IDvPropertyGridItem* next = child->nextSibling;
        delete child;
        child = next;
    }
}

// Meant for a fresh item: the type is overwritten without freeing a value held under the old one.
// Only the parent pointer is set; hooking the item into the chain is left to the caller.
IDvPropertyGridItem* IDvPropertyGridItem::Init(IDvPropertyGridItem* parentItem, int32_t itemType,
                                               LPCWSTR text, int32_t itemId) {
    parent = parentItem;
    type = itemType;
    id = itemId;
    if (text) {
        label.Reset(text);
    } else {
        label.LoadResourceText(UINT(itemId), true);
    }
    return this;
}

// Can be called on any row of a chain, since it walks to the end from there. The new row gets the
// same parent as this one.
IDvPropertyGridItem* IDvPropertyGridItem::AddSibling(int32_t itemType, LPCWSTR text, int32_t itemId) {
    auto* item = new (std::nothrow) IDvPropertyGridItem;
    if (!item) return nullptr;
    item->Init(parent, itemType, text, itemId);
    IDvPropertyGridItem* last = this;
    while (last->nextSibling) last = last->nextSibling;
    last->nextSibling = item;
    return item;
}

IDvPropertyGridItem* IDvPropertyGridItem::AddChild(int32_t itemType, LPCWSTR text, int32_t itemId) {
    // Later children are appended through the first one, which already carries the right parent.
    if (firstChild) return firstChild->AddSibling(itemType, text, itemId);
    auto* item = new (std::nothrow) IDvPropertyGridItem;
    if (!item) return nullptr;
    firstChild = item->Init(this, itemType, text, itemId);
    return item;
}

IDvPropertyGridItem* IDvPropertyGridItem::Find(int32_t itemId, const POINT* point, bool includeHidden) {
    for (IDvPropertyGridItem* item = this; item; item = item->nextSibling) {
        if (!includeHidden && (item->flags & GRID_ITEM_HIDDEN)) continue;
        // With a point the id is ignored. PtInRect leaves out the right and bottom edges, so of
        // two rows at 0 to 20 and 20 to 40, a point at y 20 belongs to the second.
        if (point ? PtInRect(&item->rectangle, *point) != 0 : item->id == itemId) return item;
        // Children are searched even when the parent's own rectangle does not hold the point, so
        // they need not lie inside it.
        if (item->firstChild) {
            if (IDvPropertyGridItem* found = item->firstChild->Find(itemId, point, includeHidden))
                return found;
        }
    }
    return nullptr;
}

// The current type selects the pointer to delete, so the type must not change while a value is
// held.
void IDvPropertyGridItem::FreeValue() {
    switch (type) {
        case GRID_ITEM_TEXT:
        case GRID_ITEM_PICK:
            delete value.text;
            break;
        case GRID_ITEM_CHOICE:
            delete value.choices;
            break;
        case GRID_ITEM_COMBO:
            delete value.editable;
            break;
        default:
            break;
    }
    // Resetting the union prevents a second delete and leaves the item ready for a new value;
    // numbers and colours fall back to 0 as well.
    value = IDvGridItemValue{};
}

void IDvPropertyGridItem::SetText(LPCWSTR text) {
    if (type != GRID_ITEM_TEXT && type != GRID_ITEM_PICK) return;
    if (!text || !*text) {
        FreeValue();
        return;
    }
    // An existing string object is reused; if a new one cannot be allocated, the item stays empty.
    if (!value.text) value.text = new (std::nothrow) IDvWideString;
    if (value.text) value.text->Assign(text, -1);
}

LPCWSTR IDvPropertyGridItem::GetTextPtr() const {
    if (type != GRID_ITEM_TEXT && type != GRID_ITEM_PICK) return nullptr;
    return value.text ? value.text->Text() : nullptr;
}

// Null can mean another row type, a list not yet created or, with `create`, a lack of memory, so
// callers have to test for it.
IDvChoiceList* IDvPropertyGridItem::GetChoiceList(bool create) {
    if (type != GRID_ITEM_CHOICE) return nullptr;
    if (!value.choices && create) value.choices = new (std::nothrow) IDvChoiceList;
    return value.choices;
}

IDvEditableChoice* IDvPropertyGridItem::GetEditableChoice(bool create) {
    if (type != GRID_ITEM_COMBO) return nullptr;
    if (!value.editable && create) value.editable = new (std::nothrow) IDvEditableChoice;
    return value.editable;
}

IDvChoiceList* IDvPropertyGridItem::GetEditableChoiceList(bool create) {
    IDvEditableChoice* editable = GetEditableChoice(create);
    // The list is part of the combo's value object and lives no longer than that does.
    return editable ? &editable->choices : nullptr;
}

// A missing value object gives an empty text and still returns 1. On 0 `out` is left untouched.
BOOL IDvPropertyGridItem::GetValueText(IDvWideString& out) const {
    switch (type) {
        case GRID_ITEM_TEXT:
        case GRID_ITEM_PICK:
            out.Assign(value.text ? value.text->Text() : u"", -1);
            return 1;
        case GRID_ITEM_CHOICE: {
            const IDvChoiceItem* choice = value.choices ? value.choices->Selected() : nullptr;
            out.Assign(choice ? choice->text.Text() : u"", -1);
            return 1;
        }
        case GRID_ITEM_COMBO:
            out.Assign(value.editable ? value.editable->text.Text() : u"", -1);
            return 1;
        default:
            return 0;
    }
}

// The result says whether the row type takes text, not whether a choice matched.
BOOL IDvPropertyGridItem::SetValueText(LPCWSTR text) {
    switch (type) {
        case GRID_ITEM_TEXT:
        case GRID_ITEM_PICK:
            SetText(text);
            return 1;
        case GRID_ITEM_CHOICE: {
            IDvChoiceList* list = GetChoiceList(true);
            if (!list) return 1;
            for (int32_t i = 0; i < list->count; ++i) {
                if (lstrcmpW(list->entries[i]->text.Text(), text ? text : u"") == 0) {
                    list->selected = i;
                    return 1;
                }
            }
            if (!list->Selected()) list->selected = 0;
            return 1;
        }
        case GRID_ITEM_COMBO:
            if (IDvEditableChoice* editable = GetEditableChoice(true)) editable->text.Assign(text, -1);
            return 1;
        default:
            return 0;
    }
}

// A result of 0 can be a choice whose value is 0 or no selection at all.
int32_t IDvPropertyGridItem::GetSelectedValue() const {
    const IDvChoiceList* list = type == GRID_ITEM_CHOICE ? value.choices
                                : type == GRID_ITEM_COMBO
                                    ? (value.editable ? &value.editable->choices : nullptr)
                                    : nullptr;
    const IDvChoiceItem* choice = list ? list->Selected() : nullptr;
    return choice ? choice->value : 0;
}

// With `indexValues`, pairs valued 2, 7 and 9 get the values 0, 1 and 2, and the third is selected
// because the first pair holds 2; the 7 and the 9 are not used. Without it no choice is selected
// here. Rows that are neither choice nor combo are left unchanged.
void IDvPropertyGridItem::SetChoices(const ChoicePair* pairs, int32_t count, bool indexValues) {
    IDvChoiceList* list = type == GRID_ITEM_CHOICE ? GetChoiceList(true) : GetEditableChoiceList(true);
    if (!list) return;
    list->Clear();
    for (int32_t i = 0; i < count; ++i) list->Add(pairs[i].text, indexValues ? i : pairs[i].value);
    if (indexValues && count > 0) list->SelectValue(pairs[0].value);
}

void IDvPropertyGridItem::SetChoicesFromStrings(const StringChoicePair (&pairs)[3]) {
    IDvChoiceList* list = type == GRID_ITEM_CHOICE ? GetChoiceList(true) : GetEditableChoiceList(true);
    if (!list) return;
    list->Clear();
    IDvWideString text;
    for (const StringChoicePair& pair : pairs)
        list->Add(text.LoadResourceText(pair.stringId, false), pair.value);
    list->SelectValue(pairs[0].value);
}

void IDvPropertyGridItem::FormatValue(IDvWideString& out) const {
    // Ample room: the longest results are a colour such as "(255; 255; 255)" with 15 characters
    // and a negative number with 11.
    WCHAR number[48];
    switch (type) {
        case GRID_ITEM_TEXT:
        case GRID_ITEM_PICK:
        case GRID_ITEM_CHOICE:
        case GRID_ITEM_COMBO:
            GetValueText(out);
            // Within this case the comparison leaves just text and pick rows. The asterisks
            // overwrite the copy in `out`, so the stored text stays intact and its length still
            // shows.
            if ((flags & GRID_ITEM_PASSWORD) && type <= GRID_ITEM_PICK) {
                for (int32_t i = 0; i < out.length; ++i) out.data[i] = u'*';
            }
            return;
        case GRID_ITEM_NUMBER:
        case GRID_ITEM_NUMBER_ALT:
            wsprintfW(number, u"%d", int(value.number));
            break;
        case GRID_ITEM_COLOR:
            wsprintfW(number, u"(%d; %d; %d)", int(GetRValue(value.color)), int(GetGValue(value.color)),
                      int(GetBValue(value.color)));
            break;
        default:
            // Groups and bool rows have no text form and give an empty string.
            number[0] = 0;
            break;
    }
    out.Assign(number, -1);
}

bool IDvPropertyGridItem::IsSelectable() const {
    if (type == GRID_ITEM_GROUP) return false;
    // The hidden flag is not copied down to children, so every ancestor has to be checked.
    for (const IDvPropertyGridItem* item = this; item; item = item->parent) {
        if (item->flags & GRID_ITEM_HIDDEN) return false;
    }
    return true;
}
