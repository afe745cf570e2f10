// IDvMemoDialog: a small full-screen plain-text editor under a header band, for a text file (a
// session token's memo, a command-macro file) or a list of lines held in memory. The caller
// builds it on its stack, sets the caption, the file or the lines and the edit font, and runs it.
#pragma once

#include "common/kit/dialog.h"
#include "common/kit/window.h"
#include "common/strings.h"
#include "platform/shell.h"

struct IDvMemoDialog : IDvDialog {
    HWND window = nullptr;
    HWND menuBar = nullptr;
    IDvWindow edit;
    HFONT editFont = nullptr;         // the dialog deletes it
    LPCWSTR caption = nullptr;        // not owned
    LPCWSTR filePath = nullptr;       // not owned; file mode when `lines` is null
    IDvStringArray* lines = nullptr;  // not owned
    SHACTIVATEINFO activateInfo{sizeof(SHACTIVATEINFO), nullptr, 0, 0, 0, 0};

    IDvMemoDialog() = default;
    ~IDvMemoDialog() override;

    // 1 after Save or Done, 2 after Cancel, a close, or a file that could not be read.
    INT_PTR Run(HWND parent);
    // The file's name without folder and last extension, " | " when that is not empty, then the
    // caption.
    void BuildCaption(IDvWideString& out) const;
    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Open(HWND hwnd);
    void Layout();
    void Paint();
    int LoadFile();
    void FillFromLines();
    void FinishLoad();
    // True when the file holds the edit's text now (or was removed for an empty edit).
    bool SaveFile();
    void StoreLines();
    void OnSave();
    void OnCancel();
};
