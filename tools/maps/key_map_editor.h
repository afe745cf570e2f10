// The key-map editor: the texts of the function, arrow and editing keys of a key-map file as
// stored (backslash escapes shown as typed). Keys the grid does not show (the alternative
// function keys, the keypad, Enter, the options) stay in the document untouched.
#pragma once

#include "common/settings/grid_dialog.h"
#include "common/strings.h"
#include "common/xml_document.h"

struct IDvKeyMapEditor : IDvGridDialog {
    IDvXmlDocument* document = nullptr;  // borrowed

    IDvKeyMapEditor();
    void OnInitDialog() override;
    // Every item's text into its set, an empty text as an empty attribute.
    bool WriteDocument();
};

// As RunColorMapEditor, for a key map.
bool RunKeyMapEditor(HWND owner, IDvXmlDocument& document, IDvWideString& path, LPCWSTR folder);
