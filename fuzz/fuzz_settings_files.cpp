// Reads arbitrary bytes as the settings files of the terminal program's options folder: the
// global options with the session defaults, the recent sessions, the text bar's history, the
// transfer dialogs' settings and the data capture and ping dialogs' settings, each through the
// reader the program uses.
//
// Input: one byte choosing the file (byte % 7), then the file's bytes, written into the options
// folder of a data home in a temporary device root. At most ten recent sessions reach the menu
// and at most ten history lines the text bar; the capture and ping settings read back what
// was saved from them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/application.h"
#include "app/data_capture_settings.h"
#include "app/recent_sessions.h"
#include "app/settings/data_home.h"
#include "app/settings/global_options.h"
#include "app/settings/options.h"
#include "app/text_bar.h"
#include "fuzz/fuzz_device_root.h"
#include "platform/files.h"
#include "platform/user.h"
#include "tools/ping/ping_dialog.h"
#include "transfer/dialogs/transfer_settings.h"

namespace {

constexpr size_t kMaxInputBytes = 64 * 1024;
constexpr LPCWSTR kFiles[] = {
    u"\\general.mobile.inx",   u"\\session.defaults.inx",     u"\\recent.sessions.inx", u"\\text.windows.inx",
    kTransferSettingsFileName, u"\\session.data.capture.inx", u"\\tools.ping.inx"};

void Check(bool condition) {
    if (!condition) std::abort();
}

IDvApplication& Application() {
    static IDvApplication* application = [] {
        FuzzDeviceRoot();
        auto* made = new IDvApplication();
        made->options.homePath.Reset(u"\\home");
        return made;
    }();
    return *application;
}

void OptionsFilePath(const IDvOptions& options, LPCWSTR name, IDvWideString& path) {
    BuildDataPath(options, DATA_OPTIONS, path);
    path.Append(name, int32_t(std::char_traits<WCHAR>::length(name)));
}

void CheckCaptureSettings(const IDvOptions& options) {
    IDvWideString path;
    BuildDataCaptureSettingsPath(options, path);
    DataCaptureSettings read;
    LoadDataCaptureSettings(path.Text(), CAPTURE_NONE, read);
    Check(read.mode == CAPTURE_RAW_DATA || read.mode == CAPTURE_TEXT_ONLY);
    Check(read.folder.length > 0 && read.fileName.length > 0);
    SaveDataCaptureSettings(path.Text(), read);
    DataCaptureSettings again;
    LoadDataCaptureSettings(path.Text(), CAPTURE_NONE, again);
    Check(again.mode == read.mode && again.append == read.append && again.remember == read.remember);
}

// The request the settings of the element give, and whether they hold an address.
bool ReadPing(IDvXmlNode* element, IDvPingRequest& request, IDvPropertyGrid& grid) {
    LoadPingSettings(element, grid);
    return ReadPingRequest(grid, request);
}

void CheckPingSettings(const IDvOptions& options) {
    IDvWideString path;
    OptionsFilePath(options, u"\\tools.ping.inx", path);
    IDvXmlDocument document;
    document.Load(path.Text());
    IDvPingRequest read;
    IDvPropertyGrid grid;
    const bool hasAddress = ReadPing(FindPingSettings(document, false), read, grid);
    Check(read.packetSize >= 0);
    Check(!hasAddress || read.targetHost.length > 0);
    // What the dialog saves reads back as the same request.
    IDvXmlDocument saved;
    IDvXmlNode* element = FindPingSettings(saved, true);
    Check(element != nullptr);
    SavePingSettings(grid, element);
    IDvPingRequest again;
    IDvPropertyGrid reloaded;
    Check(ReadPing(element, again, reloaded) == hasAddress);
    Check(again.replyTimeout == read.replyTimeout && again.packetSize == read.packetSize &&
          again.audioFeedback == read.audioFeedback);
    Check(!hasAddress || (again.targetHost.length == read.targetHost.length &&
                          std::memcmp(again.targetHost.Text(), read.targetHost.Text(),
                                      size_t(read.targetHost.length)) == 0));
}

void WriteOptionsFile(const IDvOptions& options, LPCWSTR name, const uint8_t* data, size_t size) {
    IDvWideString path;
    OptionsFilePath(options, name, path);
    HANDLE file = CreateFileW(path.Text(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    Check(file != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    Check(size == 0 || WriteFile(file, data, DWORD(size), &written, nullptr));
    CloseHandle(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInputBytes) return 0;
    IDvApplication& application = Application();
    IDvOptions& options = application.options;
    const int file = data[0] % 7;
    WriteOptionsFile(options, kFiles[file], data + 1, size - 1);
    switch (file) {
        case 0:
        case 1:
            LoadOptions(options, nullptr, false);
            break;
        case 2: {
            HMENU menu = CreatePopupMenu();
            Check(menu != nullptr);
            AppendMenuW(menu, MF_STRING, IDM_RECENT_FIRST, u"(none)");
            Check(FillRecentMenu(options, menu));
            Check(GetMenuItemCount(menu) >= 1 && GetMenuItemCount(menu) <= kMaxRecentSessions);
            DestroyMenu(menu);
            break;
        }
        case 3: {
            IDvStringArray history;
            ReadTextBarHistory(application, history);
            Check(history.count <= kTextBarHistorySize);
            break;
        }
        case 5:
            CheckCaptureSettings(options);
            break;
        case 6:
            CheckPingSettings(options);
            break;
        default: {
            IDvWideString path;
            BuildDataPath(options, DATA_OPTIONS, path);
            path.Append(kTransferSettingsFileName,
                        int32_t(std::char_traits<WCHAR>::length(kTransferSettingsFileName)));
            IDvTransferSettings settings(path.Text());
            for (LPCWSTR element : {kDownloadSettings, kUploadSettings, kDownloadFileNames,
                                    kRemotePathHistory, kDownloadLocalPath, kUploadLocalPath})
                Check(settings.FirstItem(element) != nullptr);
            break;
        }
    }
    // Whatever was read is dropped before the next input.
    options.defaults.Clear();
    return 0;
}
