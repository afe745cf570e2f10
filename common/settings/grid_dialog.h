// IDvGridDialog: the base of every settings page, a modal dialog whose whole client area is a
// property grid, with a soft-key bar ("Save" and "Cancel" unless the subclass sets another).
// "Save" ends the dialog with 1 after committing an open editor, "Cancel" with 2; the caller
// saves the settings on 1. The grid's items live until the dialog object goes.
//
// A page described by tables (`page`) needs no code of its own: the default OnInitDialog builds
// the grid from the page and loads its fields from `element`, and SaveFields writes them back.
#pragma once

#include "common/kit/dialog.h"
#include "common/settings/property_grid.h"
#include "common/settings/settings_fields.h"
#include "common/xml_document.h"
#include "platform/shell.h"

// The soft keys "Save" (1) and "Cancel" (2).
constexpr UINT kSettingsMenuBar = 103;

struct IDvGridDialog : IDvDialog {
    HWND window = nullptr;
    HWND menuBar = nullptr;
    UINT menuBarId = kSettingsMenuBar;
    IDvPropertyGrid grid;
    SHACTIVATEINFO activationInfo{};
    const IDvSettingsPage* page = nullptr;  // borrowed; null for a page that builds itself
    IDvXmlNode* element = nullptr;          // borrowed; the page's settings (may be null)

    IDvGridDialog();
    ~IDvGridDialog() override = default;

    // Runs the page; the command that ended it (1 Save, 2 Cancel).
    INT_PTR Run(HWND parent);
    // Writes the page's fields into `target` (the element, created by the caller).
    void SaveFields(IDvXmlNode* target);

    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual void OnInitDialog();
    virtual void OnGridNotify(HWND hwnd, WPARAM code, IDvPropertyGridItem* item);
    virtual void OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam);
    virtual void OnInitMenuPopup(HWND hwnd, HMENU menu, LPARAM lParam);
    virtual void OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam);
};

// Saves the document; on failure asks Retry or Cancel with the path, as often as the user
// retries. 1 saved, 0 cancelled.
BOOL SaveXmlWithRetry(HWND parent, const IDvXmlDocument& document, LPCWSTR path);
