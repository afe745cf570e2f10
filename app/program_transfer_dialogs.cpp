#include "app/program_transfer_dialogs.h"

#include <string>

#include "app/settings/data_home.h"
#include "terminal/screen/terminal_requests.h"
#include "transfer/dialogs/download_dialog.h"
#include "transfer/dialogs/remote_file_browser.h"
#include "transfer/dialogs/transfer_settings.h"
#include "transfer/dialogs/upload_dialog.h"

void IDvProgramTransferDialogs::SettingsPath(IDvWideString& out) const {
    BuildDataPath(options_, DATA_OPTIONS, out);
    out.Append(kTransferSettingsFileName,
               int32_t(std::char_traits<WCHAR>::length(kTransferSettingsFileName)));
}

void IDvProgramTransferDialogs::Open(WPARAM code, HWND owner, HWND* progressSlot, IDvTerminalSession& session,
                                     LPCWSTR folder, LPCWSTR) {
    IDvWideString path;
    SettingsPath(path);
    const LPCWSTR requestFolder = folder ? folder : u"";
    if (code == TERMREQ_UPLOAD_REQUEST)
        RunUploadDialog(owner, progressSlot, session, requestFolder, path.Text());
    else if (code == TERMREQ_DOWNLOAD_REQUEST)
        RunDownloadDialog(owner, progressSlot, session, requestFolder, path.Text());
}

void IDvProgramTransferDialogs::Upload(HWND owner, HWND* progressSlot, IDvTerminalSession& session) {
    IDvWideString path;
    SettingsPath(path);
    RunUploadDialog(owner, progressSlot, session, nullptr, path.Text());
}

void IDvProgramTransferDialogs::Download(HWND owner, HWND* progressSlot, IDvTerminalSession& session) {
    IDvWideString path;
    SettingsPath(path);
    RunDownloadDialog(owner, progressSlot, session, nullptr, path.Text());
}

void IDvProgramTransferDialogs::Browse(HWND owner, HWND* progressSlot, IDvTerminalSession& session) {
    IDvWideString path;
    SettingsPath(path);
    RunRemoteFileBrowser(owner, progressSlot, session, path.Text());
}
