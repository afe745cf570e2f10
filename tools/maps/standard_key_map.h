// The standard key set as a key-map document: what a new key map starts from, and the map a
// new keymap folder is given so that the Keyboard Mappings list has one to edit or clone.
#pragma once

#include "common/xml_document.h"
#include "platform/types.h"

// The file name (without extension) of the map a new keymap folder is given.
constexpr LPCWSTR kStandardKeyMapName = u"VT220";

// Writes the standard sequences and Backspace's BS into the document's sets, escaped as the
// key-map editor shows them (ESC as \e). False when memory ran short.
bool WriteStandardKeyMap(IDvXmlDocument& document);

// Writes the standard map into the folder when it holds no key map at all, so that the list
// never comes up empty; a folder with maps is left as it is.
void ProvideStandardKeyMap(LPCWSTR folder);
