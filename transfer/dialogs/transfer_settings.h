// file.transfer.inx of the options folder: what the upload and download dialogs and the remote
// file browser remember (modes, the remote folder history, the last local folders).
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "common/xml_document.h"
#include "terminal/session/terminal_session.h"

constexpr LPCWSTR kTransferSettingsFileName = u"\\file.transfer.inx";
constexpr LPCWSTR kTransferSettingsRoot = u"PelicantermFileTransfer";
constexpr LPCWSTR kDownloadSettings = u"Common/Download";
constexpr LPCWSTR kUploadSettings = u"Common/Upload";
constexpr LPCWSTR kDownloadFileNames = u"Common/Download/LocalFileName";
constexpr LPCWSTR kRemotePathHistory = u"Common/RemotePath";
constexpr LPCWSTR kDownloadLocalPath = u"Mobile/Download/LocalPath";
constexpr LPCWSTR kUploadLocalPath = u"Mobile/Upload/LocalPath";
constexpr LPCWSTR kModeAttribute = u"Mode";
constexpr LPCWSTR kOverwriteAttribute = u"Overwrite";

constexpr int32_t kRemotePathHistoryLength = 7;
constexpr int32_t kFileNameHistoryLength = 5;

// The settings file opened for reading or changing; a missing or unreadable file reads as empty.
class IDvTransferSettings {
  public:
    explicit IDvTransferSettings(LPCWSTR path);
    // The element below the root (created with `create`); null without one.
    IDvXmlNode* Element(LPCWSTR path, bool create);
    // "Item1" of the element, or "".
    LPCWSTR FirstItem(LPCWSTR path);
    void SetFirstItem(LPCWSTR path, LPCWSTR text);
    // A file that cannot be written is not reported.
    void Save();

  private:
    IDvWideString path_;
    IDvXmlDocument document_;
};

// The documents folder, created when missing.
void GetTransferDocumentsFolder(IDvWideString& out);
// The session's link is SSH with an SSH2 session.
bool HasSsh2Session(IDvTerminalSession* session);
// The link exists and is connected.
bool IsSessionConnected(IDvTerminalSession* session);
// The first of `modes` whose name equals `name` without regard to case, or 0.
int FindTransferMode(LPCWSTR name, const int* modes, int count);
