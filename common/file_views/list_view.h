// IDvListView: a report-style list view of one column with what every list screen shares
// (sizing, selection, item text, where a context menu opens, Enter as an action); the control
// itself is created by its owner. IDvFileNameList: the files of one folder with one extension,
// shown without it, with copy, rename and delete.
#pragma once

#include "common/kit/window.h"
#include "common/strings.h"
#include "platform/list_view.h"
#include "platform/shell.h"

struct IDvListView : IDvWindow {
    // Detaching gives the list its own procedure back.
    HWND Detach() override;
    ~IDvListView() override;

    // Moves the list, stretches its column to the client width, keeps the selected item in view
    // and starts an interrupted label edit on it again.
    void Resize(const RECT& rect);
    void AutoSizeColumns();
    // The focused and selected item, else the first selected, else the focused one (made
    // focused and selected); -1 when none.
    int GetSelectedIndex();
    // Appends the item's text (at most MAX_PATH units) to `out`; the length appended.
    int32_t GetItemText(int index, IDvWideString& out) const;
    // Where a context menu for the list opens, in screen coordinates, with its TPM_ alignment;
    // the item it is for, or -1.
    int GetContextMenuPoint(POINT* point, UINT* alignment, const NMRGINFO* tapAndHold);
    // Subclasses the list with EnterKeyProc: Enter notifies NM_RETURN, Esc cancels the dialog.
    void HandleEnterKey();
    static LRESULT EnterKeyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  private:
    WNDPROC previousProc_ = nullptr;
};

struct IDvFileNameList : IDvListView {
    IDvWideString folder;
    IDvWideString extension;  // with the dot; empty: every file, names whole

    void Fill();
    // 1 when the item's file was copied to a unique name beside it (the copy is then selected).
    BOOL CloneItem(int index);
    // A name that is not one plain entry of the folder shows the invalid-character text and gives
    // 0 with ERROR_INVALID_NAME. The caller changes the label.
    BOOL RenameItem(int index, LPCWSTR newName);
    BOOL DeleteItem(int index);
    BOOL ShellFileOperation(LPCWSTR from, LPCWSTR to, UINT operation);
    // A row for the name at `index`; its index, or -1.
    int InsertName(int index, LPCWSTR name);

  private:
    void FilePath(LPCWSTR name, IDvWideString& out) const;
};
