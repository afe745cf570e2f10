// IDvKnownHostsDialog, "SSH Known Hosts": the host keys of known_hosts (SSH1) and known_hosts2
// (SSH2) in the ssh data folder as one list sorted by host, where rows are deleted and Save
// rewrites both files. Each row's item data is an owned IDvByteString: the marker byte of its
// file, then the line as read; the dialog frees it when the row goes.
#pragma once

#include <vector>

#include "common/file_views/list_view.h"
#include "common/kit/dialog.h"
#include "common/strings.h"
#include "platform/shell.h"

constexpr UINT IDR_KNOWN_HOSTS_BAR = 1030;  // "Delete" and "Save"
constexpr WORD IDM_KNOWN_HOSTS_DELETE = 1321;
constexpr WORD IDM_KNOWN_HOSTS_SAVE = 1322;

// Lines of the files that make no row (comments, entries the list cannot show), each with its
// marker byte: a save writes them back after the rows of their file, so no entry is lost.
using IDvKnownHostsKeptLines = std::vector<IDvByteString>;

// Reads both files of the folder into the list (sorted, columns sized). False, after the load
// failure message, when a file exists but cannot be read.
bool LoadKnownHosts(IDvListView& list, LPCWSTR folder, IDvKnownHostsKeptLines& kept, HWND owner);
// Replaces both files by the rows in list order and the kept lines, each line ending in CR LF.
// Both files are written in full before either replaces its file: on false both are unchanged.
bool SaveKnownHosts(HWND list, LPCWSTR folder, const IDvKnownHostsKeptLines& kept);
// Asks, then deletes the selected rows; true when rows were deleted.
bool DeleteSelectedKnownHosts(HWND list, HWND owner);
// Inserts the row of one line at the top of the list, or keeps the line when it makes no row.
// False when the insert failed (the caller keeps the rest of the file's lines).
bool ParseKnownHostLine(const char* line, int32_t length, char marker, HWND list,
                        IDvKnownHostsKeptLines& kept);

struct IDvKnownHostsDialog : IDvDialog {
    HWND window = nullptr;
    HWND menuBar = nullptr;
    LPCWSTR folder = nullptr;  // borrowed: the ssh data folder, with or without a trailing "\"
    IDvListView list;
    IDvKnownHostsKeptLines kept;
    bool modified = false;
    SHACTIVATEINFO activateInfo{};

    // Runs the dialog modally (font "Tahoma" 9); IDOK after a save, else IDCANCEL.
    INT_PTR Run(HWND owner, LPCWSTR sshFolder);
    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Open(HWND hwnd);
    void Layout(bool first);
    void UpdateDeleteKey();
    void Save();
};
