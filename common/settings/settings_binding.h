// The binding of property-grid items to attributes of a settings element. Each operation
// loads (save false: the item gets the attribute's value, or the default without an element
// or attribute) or saves (the item's value is written; nothing without an element).
#pragma once

#include "common/settings/property_grid_item.h"
#include "common/xml_document.h"

// The target-host history entry the ping tool shows when it has none.
inline constexpr const WCHAR* kDefaultHostEntry = u"host.address";

// Text, pick, choice and combo items. With `defaultWhenEmpty` an empty or missing value loads
// the default, and a text equal to the default (without regard to case) is saved as an empty
// value; otherwise a present attribute always loads (one without a value clears the item).
int ExchangeTextItem(IDvXmlNode* element, LPCWSTR name, IDvPropertyGridItem* item, LPCWSTR defaultText,
                     bool defaultWhenEmpty, bool save);
// A text item holding a number, written "%d".
int ExchangeNumberTextItem(IDvXmlNode* element, LPCWSTR name, IDvPropertyGridItem* item, LONG defaultValue,
                           bool save);
int ExchangeNumberItem(IDvXmlNode* element, LPCWSTR name, IDvPropertyGridItem* item, LONG defaultValue,
                       bool save);
// "1" or "0".
int ExchangeBoolItem(IDvXmlNode* element, LPCWSTR name, IDvPropertyGridItem* item, BOOL defaultValue,
                     bool save);
// The selected choice's value ("%d", so negative values come back as they were); loading a
// value no choice has keeps the selection.
int ExchangeChoiceItem(IDvXmlNode* element, LPCWSTR name, IDvPropertyGridItem* item, LONG defaultValue,
                       bool save);
// "#rrggbb"; a text that is no colour loads the default.
int ExchangeColorItem(IDvXmlNode* element, LPCWSTR name, IDvPropertyGridItem* item, COLORREF defaultValue,
                      bool save);
// The target-host history of a combo item in the attribute "TargetHost" (the name and the
// default are not used): a comma-separated list of quoted entries, the current text first.
int ExchangeHostListItem(IDvXmlNode* element, LPCWSTR name, IDvPropertyGridItem* item, LPCWSTR defaultText,
                         bool save);
