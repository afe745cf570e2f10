// IDvFileList: the finger-friendly file list of both programs. One column of rows, each with an
// optional check box, the shell's small icon, the name (a shortcut as its name, " -> " and its
// target) and, for files, the size. An owner-data, owner-drawn list view whose rows the object
// keeps itself; the folder access is virtual so that a remote variant can list another source.
//
// The parent hands its WM_DRAWITEM for the list's id to OnDrawItem, and hears of folder changes,
// failures and check changes through WM_NOTIFY with the FLN_ codes.
#pragma once

#include <cstdint>

#include "common/kit/window.h"
#include "common/strings.h"
#include "platform/list_view.h"

constexpr int kFileListId = 101;

constexpr UINT FLN_FOLDER_CHANGED = UINT(-200);
constexpr UINT FLN_FOLDER_FAILED = UINT(-201);
constexpr UINT FLN_CHECK_CHANGED = UINT(-202);

// FLN_FOLDER_FAILED: the target that could not be opened (empty when none is known).
struct IDvFileListFailure {
    NMHDR hdr;
    WCHAR path[MAX_PATH];
};

// Row kinds, with the shortcut bit; the check bit.
constexpr BYTE kFileItemFile = 1;
constexpr BYTE kFileItemFolder = 2;
constexpr BYTE kFileItemShortcut = 0x80;
constexpr BYTE kFileItemChecked = 0x80;

// Options of the list.
constexpr DWORD kFileListCheckBoxes = 1;
constexpr DWORD kFileListMultipleSelection = 2;

struct IDvFileListItem {
    LPWSTR name = nullptr;         // owned
    LPWSTR displayText = nullptr;  // owned or null
    DWORD sizeLow = 0;
    DWORD sizeHigh = 0;
    BYTE kind = kFileItemFile;
    BYTE check = 0;
    int icon = 0;
    uint64_t lastWrite = 0;  // file time; 0 when unknown

    ~IDvFileListItem();
    bool IsFolder() const { return (kind & ~kFileItemShortcut) == kFileItemFolder; }
    bool IsShortcut() const { return (kind & kFileItemShortcut) != 0; }
    bool IsChecked() const { return (check & kFileItemChecked) != 0; }
    LPCWSTR Shown() const { return displayText ? displayText : name; }
};

// A new row with copies of the texts; null when memory runs out.
IDvFileListItem* NewFileListItem(LPCWSTR name, LPCWSTR displayText, uint64_t size, BYTE kind, int icon,
                                 uint64_t lastWrite);

// The rows in display order; they belong to the array.
struct IDvFileListItems {
    IDvFileListItem** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    static constexpr int32_t kGrowthStep = 64;

    IDvFileListItems() = default;
    IDvFileListItems(const IDvFileListItems&) = delete;
    IDvFileListItems& operator=(const IDvFileListItems&) = delete;
    ~IDvFileListItems() { Clear(); }

    // Takes the item; the new count, or -1 when memory runs out (the item is then not taken).
    int32_t Add(IDvFileListItem* item);
    void Clear();
};

// Folders before everything else; then by name in the platform's order.
int CompareFolderFirst(const IDvFileListItem* first, const IDvFileListItem* second);
int CompareFileListItems(const IDvFileListItem* first, const IDvFileListItem* second);

struct IDvFileList : IDvWindow {
    WNDPROC previousProc = nullptr;
    HIMAGELIST systemImageList = nullptr;  // not owned
    IDvWideString folder;
    WCHAR separator = u'\\';
    int32_t checkedCount = 0;
    DWORD options = kFileListCheckBoxes | kFileListMultipleSelection;
    IDvFileListItems items;
    HDC backDC = nullptr;
    HBITMAP backBitmap = nullptr;
    HGDIOBJ backPrevious = nullptr;
    int backWidth = 0;
    int backHeight = 0;
    int iconWidth;
    int checkAreaWidth;
    int smallMargin;
    int textMargin;
    int sizeMargin;
    int penDownItem = -1;
    int lastPenItem = -1;
    UINT autoScrollTimer = 0;
    IDvWideString backFolder;
    IDvWideString backSelection;

    IDvFileList();
    HWND Detach() override;
    ~IDvFileList() override;
    // True when the key was handled.
    virtual bool OnKeyDown(int key);
    // Fills `items` from `folder`; the count.
    virtual int32_t LoadItems();
    virtual bool IsFolder(LPCWSTR path);
    // A shortcut row's target into `out`; true when that target is a folder.
    virtual bool ResolveLink(const IDvFileListItem* item, IDvWideString& out);

    BOOL Create(HWND parent, const RECT& rect, int unused);
    void SetUpImageList();
    BOOL SetFolder(LPCWSTR path);
    void Refresh(LPCWSTR selectName);
    // 1 when the list changed.
    BOOL OpenItem(int index);
    BOOL GoUp();
    void GoBack();
    void RememberBack(LPCWSTR backTo, LPCWSTR selection);
    void ToggleCheck(int index);
    void CheckAll();
    void UncheckAll(int keep);
    void NotifyCheckChange(int32_t previousCount);
    bool IsSelectedFolder() const;
    void FitColumn();
    int GetIconIndex(LPCWSTR path, BYTE kind, bool attributesOnly) const;
    BOOL OnDrawItem(const DRAWITEMSTRUCT* draw);

    // The row at `index`, or null.
    IDvFileListItem* Item(int index) const;
    // The focused row's index, or -1.
    int FocusedIndex() const;
    // folder + separator + name, with no second separator after a folder that ends with one.
    void JoinPath(LPCWSTR name, IDvWideString& out) const;

  private:
    static LRESULT ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnListMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void DrawItem(HDC dc, const RECT& rect, const IDvFileListItem* item, bool selected);
    void Notify(UINT code);
    void RedrawRows(int first, int last);
    void SelectOnly(int index);
    void OnPenMove(POINT point);
    void StopAutoScroll();
    int RowHeight() const;
    void FreeBackBuffer();
};
