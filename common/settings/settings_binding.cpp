/*
 * Moves one setting between a grid row and an XML attribute, with `save` choosing the direction.
 * Text rows go through the item's text accessors, while numbers, bools and colours are read and
 * written directly in the value union, so the caller must pair each function with a row of the
 * fitting type. The result is 0 on every path and tells nothing about success.
 */
#include "common/settings/settings_binding.h"

#include "common/settings/history_lists.h"
#include "platform/text.h"

namespace {

constexpr const WCHAR* kHostListAttribute = u"TargetHost";

// A missing element and a missing attribute both come out as null, so loading treats them alike.
const IDvXmlAttribute* Attribute(IDvXmlNode* element, LPCWSTR name) {
    return element ? element->FindAttribute(name, FALSE) : nullptr;
}

}  // namespace

int ExchangeTextItem(IDvXmlNode* element, LPCWSTR name, IDvPropertyGridItem* item, LPCWSTR defaultText,
                     bool defaultWhenEmpty, bool save) {
    if (!item) return 0;
    if (save) {
        if (!element) return 0;
        IDvWideString text;
        item->GetValueText(text);
        // With the default "Auto", a typed "AUTO" counts as the default and comes back as "Auto"
        // on the next load. A null default is compared as an empty text.
        const bool isDefault =
            defaultWhenEmpty && lstrcmpiW(text.Text(), defaultText ? defaultText : u"") == 0;
        element->SetAttribute(name, isDefault ? nullptr : text.Text());
        return 0;
    }
    const IDvXmlAttribute* attribute = Attribute(element, name);
    if (defaultWhenEmpty) {
        const bool present = attribute && attribute->value && *attribute->value;
        item->SetValueText(present ? attribute->value : defaultText);
    } else {
        item->SetValueText(attribute ? attribute->value : defaultText);
    }
    return 0;
}

int ExchangeNumberTextItem(IDvXmlNode* element, LPCWSTR name, IDvPropertyGridItem* item, LONG defaultValue,
                           bool save) {
    if (!item) return 0;
    if (save) {
        if (!element) return 0;
        IDvWideString text;
        item->GetValueText(text);
        // _wtol reads leading digits and gives 0 for text without any: "12ab" is saved as 12, "ab"
        // as 0.
        element->SetIntAttribute(name, _wtol(text.Text()));
        return 0;
    }
    // The longest number, "-2147483648", takes 11 characters and the terminator.
    WCHAR text[16];
    wsprintfW(text, u"%d", int(element ? element->GetIntAttribute(name, defaultValue) : defaultValue));
    item->SetValueText(text);
    return 0;
}

int ExchangeNumberItem(IDvXmlNode* element, LPCWSTR name, IDvPropertyGridItem* item, LONG defaultValue,
                       bool save) {
    if (!item) return 0;
    if (save) {
        if (element) element->SetIntAttribute(name, item->value.number);
        return 0;
    }
    item->value.number = int32_t(element ? element->GetIntAttribute(name, defaultValue) : defaultValue);
    return 0;
}

int ExchangeBoolItem(IDvXmlNode* element, LPCWSTR name, IDvPropertyGridItem* item, BOOL defaultValue,
                     bool save) {
    if (!item) return 0;
    if (save) {
        // Any value other than 0 is saved as "1".
        if (element) element->SetAttribute(name, item->value.number ? u"1" : u"0");
        return 0;
    }
    const BOOL value = element ? element->GetBoolAttribute(name, defaultValue) : defaultValue;
    item->value.number = value ? 1 : 0;
    return 0;
}

int ExchangeChoiceItem(IDvXmlNode* element, LPCWSTR name, IDvPropertyGridItem* item, LONG defaultValue,
                       bool save) {
    // Null for a row that is not a choice, which is then neither loaded nor saved. A choice row
    // without a list gets an empty one.
    IDvChoiceList* list = item ? item->GetChoiceList(true) : nullptr;
    if (!list) return 0;
    if (save) {
        const IDvChoiceItem* choice = list->Selected();
        // With nothing selected the default is written, so the attribute still holds a usable
        // value.
        if (element) element->SetIntAttribute(name, choice ? choice->value : defaultValue);
        return 0;
    }
    list->SelectValue(int32_t(element ? element->GetIntAttribute(name, defaultValue) : defaultValue));
    return 0;
}

int ExchangeColorItem(IDvXmlNode* element, LPCWSTR name, IDvPropertyGridItem* item, COLORREF defaultValue,
                      bool save) {
    if (!item) return 0;
    if (save) {
        if (!element) return 0;
        WCHAR text[16];
        const COLORREF c = item->value.color;
        // A COLORREF keeps red in its lowest byte, so the parts are taken out one by one:
        // 0x000000FF is written as "#ff0000".
        wsprintfW(text, u"#%02x%02x%02x", int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c)));
        element->SetAttribute(name, text);
        return 0;
    }
    item->value.color = element ? element->GetColorAttribute(name, defaultValue) : defaultValue;
    return 0;
}

// Saving writes the current text first, then the other entries in list order: current "b" with the
// list a, b, c gives b, a, c. Loading relies on that order, because it shows the first entry as
// the current text.
int ExchangeHostListItem(IDvXmlNode* element, LPCWSTR, IDvPropertyGridItem* item, LPCWSTR, bool save) {
    IDvChoiceList* list = item ? item->GetEditableChoiceList(true) : nullptr;
    if (!list) return 0;
    if (save) {
        if (!element) return 0;
        IDvWideString current, listText, quoted;
        item->GetValueText(current);
        int32_t written = 0;
        auto write = [&](LPCWSTR text) {
            // Counts the entry as well as placing the comma, so the limit in the loop below
            // includes the current text.
            if (written++ > 0) listText.Append(u",", 1);
            QuoteForList(quoted, text);
            listText.Append(quoted.Text(), quoted.length);
        };
        // An empty text or the default entry is not put at the front as a host the user typed.
        const bool withCurrent = current.length > 0 && lstrcmpiW(current.Text(), kDefaultHostEntry) != 0;
        if (withCurrent) write(current.Text());
        for (int32_t i = 0; i < list->count && written < kMaxQuotedListEntries; ++i) {
            LPCWSTR text = list->entries[i]->text.Text();
            // The current text is already written, so its copy in the list is skipped. This
            // comparison respects case: an entry differing only in case is kept.
            if (!*text || (withCurrent && lstrcmpW(text, current.Text()) == 0)) continue;
            write(text);
        }
        element->SetAttribute(kHostListAttribute, listText.Text());
        return 0;
    }
    // List and text are both emptied first, so nothing of an earlier load remains.
    list->Clear();
    item->SetValueText(u"");
    const IDvXmlAttribute* attribute = Attribute(element, kHostListAttribute);
    IDvStringArray entries;
    ReadQuotedList(attribute ? attribute->value : nullptr, entries, kMaxQuotedListEntries);
    // Values number the entries from 1 in the order they were stored.
    for (int32_t i = 0; i < entries.count; ++i) list->Add(entries.items[i], i + 1);
    item->SetValueText(entries.count > 0 ? entries.items[0] : kDefaultHostEntry);
    return 0;
}
