// The colour-map editor: a grid of the sixteen colours of a colour-map file, eight groups of a
// normal and a bright colour, loaded from the document and written back into it on OK.
#pragma once

#include "common/settings/grid_dialog.h"
#include "common/strings.h"
#include "common/xml_document.h"

struct IDvColorMapEditor : IDvGridDialog {
    IDvXmlDocument* document = nullptr;  // borrowed

    IDvColorMapEditor();
    void OnInitDialog() override;
    // The grid's colours into the document (root and element created as needed).
    bool WriteDocument();
};

// Runs the editor on the document; on OK writes it into the document and saves it to `path`,
// or, when `path` is empty, to a new unique "New.inx" of `folder` (whose path `path` then
// holds). True when the file was saved.
bool RunColorMapEditor(HWND owner, IDvXmlDocument& document, IDvWideString& path, LPCWSTR folder);
