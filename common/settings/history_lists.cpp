/*
 * Texts are kept in order either as attributes named Item1, Item2 and so on, or packed into one
 * string of quoted entries. The writers empty the element and number again from 1 without gaps,
 * because the readers stop at the first missing number. ReadQuotedList undoes the escaping of
 * QuoteForList. No state is held between calls: everything lives in the element, the item or the
 * caller's buffers.
 */
#include "common/settings/history_lists.h"

#include "platform/text.h"

namespace {

// "Item" and the number, as the lists name their attributes.
void ItemName(WCHAR (&name)[24], int32_t number) {
    wsprintfW(name, u"Item%d", int(number));
}

}  // namespace

void SaveChoiceHistory(IDvXmlNode* element, IDvPropertyGridItem* item, int32_t maximum,
                       bool keepEmptyCurrent) {
    if (!element || !item) return;
    element->RemoveAllAttributes();
    IDvWideString current;
    item->GetValueText(current);
    WCHAR name[24];
    int32_t number = 1;
    if (keepEmptyCurrent || current.length > 0) {
        ItemName(name, number++);
        element->SetAttribute(name, current.Text());
    }
    const IDvChoiceList* list = item->GetEditableChoiceList(false);
    // `maximum` bounds the positions looked at, skipped ones included. With 3, a current text "b"
    // and the choices a, b, c, d, the result is Item1=b, Item2=a, Item3=c.
    for (int32_t i = 0; list && i < list->count && i < maximum; ++i) {
        LPCWSTR text = list->entries[i]->text.Text();
        if (!*text || lstrcmpW(text, current.Text()) == 0) continue;
        ItemName(name, number++);
        element->SetAttribute(name, text);
    }
}

void LoadChoiceHistory(IDvXmlNode* element, IDvPropertyGridItem* item, int32_t maximum, bool keepEmpty) {
    IDvChoiceList* list = item ? item->GetEditableChoiceList(true) : nullptr;
    if (!list) return;
    // The old choices go even without an element; when nothing is read, the item's text is not
    // set.
    list->Clear();
    WCHAR name[24];
    for (int32_t number = 1; element && number <= maximum; ++number) {
        ItemName(name, number);
        const IDvXmlAttribute* attribute = element->FindAttribute(name, FALSE);
        if (!attribute || !attribute->value) break;
        if (*attribute->value || keepEmpty) list->Add(attribute->value, 0);
    }
    if (list->count > 0) item->SetValueText(list->entries[0]->text.Text());
}

void AddRecentItem(IDvXmlNode* element, LPCWSTR text) {
    if (!element) return;
    IDvStringArray old;
    WCHAR name[24];
    for (int32_t number = 1; number <= kMaxRecentItems; ++number) {
        ItemName(name, number);
        const IDvXmlAttribute* attribute = element->FindAttribute(name, FALSE);
        if (!attribute) break;
        if (attribute->value && *attribute->value) old.Add(attribute->value);
    }
    // The old entries must be collected before this, since the element is rewritten from scratch:
    // a, b, c with c added becomes c, a, b.
    element->RemoveAllAttributes();
    element->SetAttribute(u"Item1", text ? text : u"");
    // The list keeps as many entries as it reads back: the oldest one drops out of a full list.
    int32_t number = 2;
    for (int32_t i = 0; i < old.count && number <= kMaxRecentItems; ++i) {
        if (lstrcmpW(old.items[i], text ? text : u"") == 0) continue;
        ItemName(name, number++);
        element->SetAttribute(name, old.items[i]);
    }
}

LPCWSTR QuoteForList(IDvWideString& out, LPCWSTR text) {
    out.Assign(u"\"", 1);
    for (LPCWSTR p = text ? text : u""; *p; ++p) {
        // The backslash is escaped too: an entry ending in one would otherwise run into the next.
        if (*p == u'"' || *p == u'\\') out.Append(u"\\", 1);
        out.Append(p, 1);
    }
    out.Append(u"\"", 1);
    return out.Text();
}

int32_t ReadQuotedList(LPCWSTR list, IDvStringArray& entries, int32_t maximum) {
    if (!list || !*list || maximum <= 0) return 0;
    int32_t added = 0;
    const WCHAR* p = list;
    while (*p && *p != u'"') ++p;
    // Text with no quote at all is taken whole, commas included.
    if (!*p) {
        entries.Add(list);
        return 1;
    }
    IDvWideString entry;
    while (*p && added < maximum) {
        while (*p && *p != u'"') ++p;
        if (!*p) break;
        ++p;
        entry.SetLength(0);
        for (; *p && *p != u'"'; ++p) {
            // A backslash before a quote or a backslash escapes it; any other stays as it is.
            if (*p == u'\\' && (p[1] == u'"' || p[1] == u'\\')) ++p;
            entry.Append(p, 1);
        }
        // Steps over the closing quote; a missing one ends the entry at the end of the text.
        // Commas between entries are not checked, only skipped on the way to the next quote.
        if (*p) ++p;
        if (entry.length > 0) {
            entries.Add(entry.Text());
            ++added;
        }
    }
    return added;
}
