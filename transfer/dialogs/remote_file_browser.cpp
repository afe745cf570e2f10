/*
 * Runs a dialog over a remote folder and turns what the user picks into an SCP transfer. The
 * folder source is opened before the dialog starts, and the dialog shows its list and passes
 * messages to the shared full-screen and page handlers before handling its own. One soft key
 * serves both directions: the number of checked entries decides between download and upload.
 * Either one fills the transfer field, which ends the dialog, and the transfer runs only after the
 * source has been closed.
 */
#include "transfer/dialogs/remote_file_browser.h"

#include <cstdlib>

#include "common/file_views/file_browser_dialog.h"
#include "common/file_views/folder_picker_dialog.h"
#include "common/kit/dialog_template.h"
#include "common/kit/full_screen_dialog.h"
#include "common/kit/wait_cursor.h"
#include "common/kit/window_error_message.h"
#include "common/settings/history_lists.h"
#include "platform/text.h"
#include "terminal/screen/screen_data.h"
#include "transfer/dialogs/transfer_progress_window.h"
#include "transfer/protocols/scp_download.h"
#include "transfer/protocols/scp_upload.h"

namespace {

constexpr UINT kBrowserMenuBar = 1013;
constexpr int kHeaderIcon = 13;
constexpr UINT IDS_NO_SHORTCUTS = 2306;

}  // namespace

INT_PTR IDvRemoteFileBrowser::Run(HWND owner) {
    // The pointer is converted to IDvDialog before it becomes an integer, because the dialog
    // procedure is shared by the dialogs and can only read it back as that base type.
    return RunDialogTemplate(owner, &IDvDialog::DialogProc,
                             reinterpret_cast<LPARAM>(static_cast<IDvDialog*>(this)), kDialogFace,
                             kDialogPoints, kFullScreenDialogStyle);
}

void IDvRemoteFileBrowser::Open(HWND hwnd) {
    window = hwnd;
    page_.laidOut = false;
    if (!InitFullScreenDialog(hwnd, kBrowserMenuBar, &menuBar)) return;
    page_.MakeHeaderIcon(kHeaderIcon);
    // Set before the list window is created. The check boxes feed checkedCount, which has to rise
    // above 0 for the left key to download.
    source.options |= kFileListCheckBoxes;
    RECT client{};
    GetClientRect(hwnd, &client);
    if (!source.Create(hwnd, client, 0)) {
        // Ending with IDCANCEL makes RunRemoteFileBrowser return without starting a transfer.
        EndDialog(hwnd, IDCANCEL);
        return;
    }
    source.Refresh(nullptr);
    // Posted, not sent, so that the layout is done after WM_INITDIALOG has been handled.
    PostMessageW(hwnd, WM_SIZE, 0, 0);
}

void IDvRemoteFileBrowser::OnInitMenuPopup(HMENU menu) {
    // The remote folders are "/" separated: at "/" there is nothing above.
    IDvFileListPage::GreyUpAtTop(menu, source);
    EnableMenuItem(menu, kFileOpenCommand, MF_BYCOMMAND | (source.IsSelectedFolder() ? MF_ENABLED : MF_GRAYED));
}

// The label must follow the same checkedCount test as the IDOK command in OnMessage, or the key
// would do something other than it says.
void IDvRemoteFileBrowser::UpdateLeftKey() {
    SetSoftKeyText(menuBar, IDOK, source.checkedCount > 0 ? u"Download" : u"Upload");
}

void IDvRemoteFileBrowser::CheckedRequests(IDvStringArray& out) const {
    IDvWideString prefix(source.folder.Text());
    prefix.EnsureTrailingChar(u'/');
    // Names under the login folder go relative to it.
    const int32_t homeLength = source.home.length;
    int32_t cut = 0;
    // With home "/home/u" (7 characters) and folder "/home/u/docs", the prefix is "/home/u/docs/"
    // and the cut is 8, giving requests such as "docs/a.txt". In the home folder itself the whole
    // prefix goes, leaving "a.txt". The test for "/" at index 7 keeps "/home/user2/" from
    // matching. A home of "/" never cuts: the prefix is either no longer than it or has no second
    // "/" there.
    if (homeLength > 0 && prefix.length > homeLength && prefix.Text()[homeLength] == u'/' &&
        std::char_traits<WCHAR>::compare(prefix.Text(), source.home.Text(), size_t(homeLength)) == 0)
        cut = homeLength + 1;
    IDvWideString request;
    for (int32_t i = 0; i < source.items.count; ++i) {
        const IDvFileListItem* item = source.items.items[i];
        if (!item->IsChecked()) continue;
        request.Assign(prefix.Text() + cut, prefix.length - cut);
        request.Append(item->name, lstrlenW(item->name));
        out.Add(request.Text());
    }
}

// Returns true only when a transfer was made; on false OnMessage leaves the browser open. The
// local folder and the history are saved even if Create gives null.
bool IDvRemoteFileBrowser::Upload() {
    IDvFileBrowserDialog browser;
    browser.refuseFolders = FALSE;
    browser.refuseShortcuts = TRUE;
    browser.shortcutMessageId = IDS_NO_SHORTCUTS;
    IDvStringArray paths;
    if (browser.Run(window, settings->FirstItem(kUploadLocalPath), &paths, u"Start") != 1) return false;
    // The array holds pointers, so the sort moves those and leaves the text in place.
    std::qsort(paths.items, size_t(paths.count), sizeof(WCHAR*), CompareTextEntries);
    const IDvWideString local(browser.list.folder.Text());
    transfer = IDvFileTransfer_SCP_UP::Create(session, local.Text(), source.folder.Text(), paths);
    AddRecentItem(settings->Element(kRemotePathHistory, true), source.folder.Text());
    settings->SetFirstItem(kUploadLocalPath, local.Text());
    settings->Save();
    return transfer != nullptr;
}

bool IDvRemoteFileBrowser::Download() {
    IDvStringArray requests;
    {
        // The inner block ends the wait cursor before the folder picker opens.
        IDvWaitCursor wait;
        CheckedRequests(requests);
    }
    IDvWideString local(settings->FirstItem(kDownloadLocalPath));
    if (local.length == 0) GetTransferDocumentsFolder(local);
    IDvFolderPickerDialog picker;
    picker.title.Assign(u"Select download destination folder.", -1);
    picker.tree.selectedPath.Assign(local.Text(), local.length);
    picker.tree.selectedKind = kFolderTreeFolder;
    if (picker.Run(window, u"Start") != IDOK || picker.tree.selectedKind == kFolderTreeNone) return false;
    const IDvWideString chosen(picker.tree.selectedPath.Text());
    // Unlike the download dialog, this path has no overwrite choice: existing local files are
    // always set to be replaced.
    transfer = IDvFileTransfer_SCP_DN::Create(session, chosen.Text(), TRANSFER_OVERWRITE, requests);
    AddRecentItem(settings->Element(kRemotePathHistory, true), source.folder.Text());
    settings->SetFirstItem(kDownloadLocalPath, chosen.Text());
    settings->Save();
    return transfer != nullptr;
}

INT_PTR IDvRemoteFileBrowser::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = FALSE;
    // The shared handlers come first, and a message either of them claims never reaches the
    // switch. Their answer comes back through handled.
    if (HandleFullScreenMessage(hwnd, message, wParam, lParam, &activateInfo, source, menuBar, &handled) ||
        page_.HandleMessage(hwnd, message, wParam, lParam, source, &handled))
        return handled;
    switch (message) {
        case WM_INITDIALOG:
            Open(hwnd);
            // FALSE tells Windows not to set the default focus.
            return FALSE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (!header || header->hwndFrom != source.window) return FALSE;
            if (header->code == FLN_CHECK_CHANGED) UpdateLeftKey();
            return TRUE;
        }
        case WM_INITMENUPOPUP:
            OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    // The dialog closes only if a transfer was made, so after a cancelled picker
                    // the user can go on browsing.
                    if (source.checkedCount > 0 ? Download() : Upload()) EndDialog(hwnd, IDOK);
                    return TRUE;
                case kFileRefreshCommand:
                    source.Refresh(nullptr);
                    return TRUE;
                case kFileOpenCommand:
                    // The search starts before the first row and gives -1 when no row is both
                    // focused and selected.
                    source.OpenItem(int(SendMessageW(source.window, LVM_GETNEXTITEM, WPARAM(-1),
                                                     LVNI_FOCUSED | LVNI_SELECTED)));
                    return TRUE;
                default:
                    return FALSE;
            }
        default:
            return FALSE;
    }
}

void GetRemoteBrowserStart(IDvTerminalSession& session, IDvTransferSettings& settings, IDvWideString& out) {
    out.Assign(u"", 0);
    if (session.screen != nullptr)
        out.Assign(session.screen->remoteFolder.Text(), session.screen->remoteFolder.length);
    // The history is fed by uploads and downloads made here and by the folder row of the download
    // dialog.
    if (out.length == 0) out.Assign(settings.FirstItem(kRemotePathHistory), -1);
}

void RunRemoteFileBrowser(HWND owner, HWND* progressSlot, IDvTerminalSession& session, LPCWSTR settingsPath) {
    if (!IsSessionConnected(&session) || !HasSsh2Session(&session)) return;
    IDvTransferSettings settings(settingsPath);
    IDvWideString start;
    GetRemoteBrowserStart(session, settings, start);
    IDvRemoteFileBrowser browser;
    browser.session = &session;
    browser.settings = &settings;
    if (!browser.source.Open(&session, start.Text())) {
        browser.source.Close();
        MessageBoxW(owner, u"Starting SSH2 file browser failed.\n(Make sure your server supports SFTP.)",
                    kErrorCaption, MB_ICONEXCLAMATION);
        return;
    }
    const INT_PTR end = browser.Run(owner);
    // Closing here gives up the SFTP client and the hold on the link before the SCP transfer
    // starts. The destructor's later Close then finds nothing left to do.
    browser.source.Close();
    if (end != IDOK || browser.transfer == nullptr) return;
    RunTransferWithProgress(owner, browser.transfer, progressSlot);
}
