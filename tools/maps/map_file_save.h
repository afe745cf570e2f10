// Saving an edited map file: a new map (no path yet) gets the first free "New (n).inx" of its
// folder; the document is then saved with the retry box.
#pragma once

#include "common/strings.h"
#include "common/xml_document.h"
#include "platform/types.h"

constexpr LPCWSTR kMapFileExtension = u".inx";

// True when saved; `path` then names the file.
bool SaveMapFile(HWND owner, const IDvXmlDocument& document, IDvWideString& path, LPCWSTR folder);
