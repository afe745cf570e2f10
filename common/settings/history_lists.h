// History lists of combo items kept in settings: numbered "Item1", "Item2"... attributes of an
// element, and the quoted, comma-separated list of one attribute.
#pragma once

#include <cstdint>

#include "common/settings/property_grid_item.h"
#include "common/xml_document.h"

// The most entries a quoted list holds.
constexpr int32_t kMaxQuotedListEntries = 20;
// The entries AddRecentItem keeps.
constexpr int32_t kMaxRecentItems = 7;

// Replaces every attribute of the element by the item's text (as "Item1"; an empty text only
// with `keepEmptyCurrent`) and the first `maximum` of its choices that are not empty and differ
// from that text, numbered without gaps.
void SaveChoiceHistory(IDvXmlNode* element, IDvPropertyGridItem* item, int32_t maximum,
                       bool keepEmptyCurrent);
// Refills the item's choices from "Item1" up to "Item<maximum>", stopping at the first missing
// one; empty entries only with `keepEmpty`. The item's text becomes the first entry.
void LoadChoiceHistory(IDvXmlNode* element, IDvPropertyGridItem* item, int32_t maximum, bool keepEmpty);
// Puts the text first in a most-recent-first list of at most kMaxRecentItems entries, keeping
// the other entries in order once.
void AddRecentItem(IDvXmlNode* element, LPCWSTR text);

// The text in double quotes, each backslash and double quote inside preceded by a backslash.
LPCWSTR QuoteForList(IDvWideString& out, LPCWSTR text);
// Appends to `entries` the texts of a list written with QuoteForList and joined by commas,
// at most `maximum` of them, empty ones left out. A text without any double quote is one entry.
// Returns the number appended.
int32_t ReadQuotedList(LPCWSTR list, IDvStringArray& entries, int32_t maximum);
