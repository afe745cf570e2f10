// IDvSettingsFileManager: the full-screen list of one folder's settings files (one extension,
// names shown without it) under a header with the caption, with New, Edit, Clone, Rename,
// Delete and Refresh. The map kinds fill in New and Edit.
#pragma once

#include "common/file_views/list_view.h"
#include "common/kit/dialog.h"
#include "common/strings.h"
#include "common/xml_document.h"
#include "platform/shell.h"

struct IDvSettingsFileManager : IDvDialog {
    HWND window = nullptr;
    HWND menuBar = nullptr;
    IDvWideString caption;
    IDvFileNameList list;
    SHACTIVATEINFO activateInfo{sizeof(SHACTIVATEINFO), nullptr, 0, 0, 0, 0};

    ~IDvSettingsFileManager() override = default;
    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual void OnNew() = 0;
    virtual void OnEdit() = 0;

    // The folder is created when missing. The end code (1 or 2).
    INT_PTR Run(HWND owner, LPCWSTR captionText, LPCWSTR folder, LPCWSTR extension);

  protected:
    // Runs `edit` (owner, document, path, folder) on an empty document; a saved new file gets
    // its row, selected, with its name being edited.
    using EditorEntry = bool (*)(HWND, IDvXmlDocument&, IDvWideString&, LPCWSTR);
    void NewWith(EditorEntry edit);
    // Runs `edit` on the selected file; one that cannot be read shows error 2321 instead.
    void EditWith(EditorEntry edit);

  private:
    void Open(HWND hwnd);
    void Layout();
    void OnCommand(WORD id);
    void OnContextMenu(const NMRGINFO* tapAndHold);
    void OnInitMenuPopup(HMENU menu);
    // True when the row took the new name (the file was renamed).
    bool OnEndLabelEdit(const NMLVDISPINFOW* info);
    void Clone();
    void Delete();
    void StartLabelEdit(int index);
    void SelectOnly(int index);
    int Selected();
};
