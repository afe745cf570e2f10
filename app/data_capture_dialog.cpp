#include "app/data_capture_dialog.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "app/settings/data_home.h"
#include "common/file_views/folder_picker_dialog.h"
#include "common/settings/grid_dialog.h"
#include "common/xml_document.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "terminal/session/session_capture.h"

namespace {

constexpr UINT kOkCancelBar = 101;
constexpr LPCWSTR kSettingsFile = u"\\session.data.capture.inx";
constexpr LPCWSTR kRoot = u"PelicantermSessionDataCapture/Mobile";
constexpr LPCWSTR kOptions = u"Options";
constexpr LPCWSTR kMode = u"Mode";
constexpr LPCWSTR kFolderPath = u"FolderPath";
constexpr LPCWSTR kFileName = u"FileName";
constexpr LPCWSTR kAppend = u"AppendToFileIfAlreadyExists";
constexpr LPCWSTR kRemember = u"RememberFileName";

constexpr int32_t IDS_CAPTURE = 6500;
constexpr int32_t IDS_CAPTURE_MODE = 6501;
constexpr int32_t IDS_SAVE_TO = 6510;
constexpr int32_t IDS_FOLDER_PATH = 6511;
constexpr int32_t IDS_FILE_NAME = 6512;
constexpr int32_t IDS_OPTIONS = 6520;
constexpr int32_t IDS_APPEND = 6521;
constexpr int32_t IDS_REMEMBER = 6522;

constexpr IDvGridBuildEntry kPage[] = {
    {GRID_ITEM_GROUP, IDS_CAPTURE},    {GRID_ITEM_CHOICE, IDS_CAPTURE_MODE}, {GRID_ITEM_GROUP, IDS_SAVE_TO},
    {GRID_ITEM_PICK, IDS_FOLDER_PATH}, {GRID_ITEM_TEXT, IDS_FILE_NAME},      {GRID_ITEM_GROUP, IDS_OPTIONS},
    {GRID_ITEM_BOOL, IDS_APPEND},      {GRID_ITEM_BOOL, IDS_REMEMBER},
};

// The mode names of the settings file, indexed by mode.
constexpr LPCWSTR kModeNames[] = {u"None", u"Raw Data", u"Text Only"};
constexpr IDvPropertyGridItem::ChoicePair kModeChoices[] = {
    {kModeNames[CAPTURE_TEXT_ONLY], CAPTURE_TEXT_ONLY},
    {kModeNames[CAPTURE_RAW_DATA], CAPTURE_RAW_DATA},
};

CaptureMode ModeNamed(LPCWSTR name) {
    for (size_t mode = 0; name && mode < std::size(kModeNames); ++mode)
        if (lstrcmpiW(name, kModeNames[mode]) == 0) return CaptureMode(mode);
    return CAPTURE_NONE;
}

LPCWSTR AttributeText(IDvXmlNode* node, LPCWSTR name) {
    IDvXmlAttribute* attribute = node ? node->FindAttribute(name, FALSE) : nullptr;
    return attribute && attribute->value ? attribute->value : u"";
}

// "session.YYYY-MM-DD.hhmmss.txt" with the local date and time.
void DatedFileName(IDvWideString& out) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char name[64];
    std::snprintf(name, sizeof name, "session.%04d-%02d-%02d.%02d%02d%02d.txt", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    WCHAR text[64];
    int i = 0;
    for (; name[i]; ++i) text[i] = WCHAR(name[i]);
    text[i] = 0;
    out.Assign(text, i);
}

struct DataCaptureSettings {
    CaptureMode mode = CAPTURE_TEXT_ONLY;
    IDvWideString folder;
    IDvWideString fileName;
    bool append = false;
    bool remember = false;
};

void LoadSettings(IDvXmlNode* root, CaptureMode callerMode, DataCaptureSettings& settings) {
    settings.mode = callerMode != CAPTURE_NONE ? callerMode : ModeNamed(AttributeText(root, kMode));
    if (settings.mode == CAPTURE_NONE) settings.mode = CAPTURE_TEXT_ONLY;
    settings.folder.Assign(AttributeText(root, kFolderPath), -1);
    if (settings.folder.length == 0) GetDefaultHomeFolder(settings.folder);
    settings.fileName.Assign(AttributeText(root, kFileName), -1);
    if (settings.fileName.length == 0) DatedFileName(settings.fileName);
    IDvXmlNode* options = root ? root->FindPath(kOptions, FALSE, nullptr) : nullptr;
    settings.append = options && options->GetIntAttribute(kAppend, 0) != 0;
    settings.remember = options && options->GetIntAttribute(kRemember, 0) != 0;
}

void SaveSettings(IDvXmlNode* root, const DataCaptureSettings& settings) {
    root->RemoveAllAttributes();
    root->SetAttribute(kMode, kModeNames[settings.mode]);
    root->SetAttribute(kFolderPath, settings.folder.Text());
    root->SetAttribute(kFileName, settings.remember ? settings.fileName.Text() : u"");
    if (IDvXmlNode* options = root->FindPath(kOptions, TRUE, nullptr)) {
        options->SetAttribute(kAppend, settings.append ? u"1" : u"0");
        options->SetAttribute(kRemember, settings.remember ? u"1" : u"0");
    }
}

struct DataCaptureDialog : IDvGridDialog {
    DataCaptureSettings* settings = nullptr;
    IDvPropertyGridItem* modeItem = nullptr;
    IDvPropertyGridItem* folderItem = nullptr;
    IDvPropertyGridItem* fileItem = nullptr;
    IDvPropertyGridItem* appendItem = nullptr;
    IDvPropertyGridItem* rememberItem = nullptr;

    void OnInitDialog() override {
        grid.Build(kPage, int32_t(std::size(kPage)), 0, [this](IDvPropertyGridItem* item, int32_t id) {
            if (!item) return;
            switch (id) {
                case IDS_CAPTURE_MODE:
                    modeItem = item;
                    item->SetChoices(kModeChoices, int32_t(std::size(kModeChoices)), false);
                    if (IDvChoiceList* list = item->GetChoiceList(false)) list->SelectValue(settings->mode);
                    break;
                case IDS_FOLDER_PATH:
                    (folderItem = item)->SetText(settings->folder.Text());
                    break;
                case IDS_FILE_NAME:
                    (fileItem = item)->SetText(settings->fileName.Text());
                    break;
                case IDS_APPEND:
                    (appendItem = item)->value.number = settings->append;
                    break;
                case IDS_REMEMBER:
                    (rememberItem = item)->value.number = settings->remember;
                    break;
                default:
                    break;
            }
        });
        IDvGridDialog::OnInitDialog();
    }

    void OnGridNotify(HWND hwnd, WPARAM code, IDvPropertyGridItem* item) override {
        if (code != GRIDN_PICK_VALUE || !item || item->id != IDS_FOLDER_PATH) return;
        IDvFolderPickerDialog picker;
        picker.title.Assign(u"Select a folder.", -1);
        picker.tree.selectedPath.Assign(item->GetTextPtr(), -1);
        picker.tree.selectedKind = kFolderTreeFolder;
        if (picker.Run(hwnd, nullptr) == IDOK && picker.tree.selectedKind != kFolderTreeNone)
            item->SetText(picker.tree.selectedPath.Text());
    }

    // The items' values after OK.
    void Collect() const {
        if (modeItem) {
            const int32_t mode = modeItem->GetSelectedValue();
            settings->mode = mode == CAPTURE_RAW_DATA ? CAPTURE_RAW_DATA : CAPTURE_TEXT_ONLY;
        }
        if (folderItem) settings->folder.Assign(folderItem->GetTextPtr(), -1);
        if (fileItem) settings->fileName.Assign(fileItem->GetTextPtr(), -1);
        if (appendItem) settings->append = appendItem->value.number != 0;
        if (rememberItem) settings->remember = rememberItem->value.number != 0;
    }
};

}  // namespace

bool RunDataCaptureDialog(HWND parent, const IDvOptions& options, IDvTerminalSession& session,
                          CaptureMode mode) {
    IDvWideString settingsPath;
    BuildDataPath(options, DATA_OPTIONS, settingsPath);
    settingsPath.Append(kSettingsFile, int32_t(std::char_traits<WCHAR>::length(kSettingsFile)));
    DataCaptureSettings settings;
    {
        IDvXmlDocument document;
        document.Load(settingsPath.Text());
        LoadSettings(document.FindPath(kRoot, FALSE), mode, settings);
    }

    DataCaptureDialog dialog;
    dialog.menuBarId = kOkCancelBar;
    dialog.settings = &settings;
    if (dialog.Run(parent) != IDOK) return false;
    dialog.Collect();

    IDvXmlDocument document;
    document.Load(settingsPath.Text());
    if (IDvXmlNode* root = document.FindPath(kRoot, TRUE)) {
        SaveSettings(root, settings);
        document.Save(settingsPath.Text());
    }

    IDvWideString path;
    path.Assign(settings.folder.Text(), settings.folder.length);
    path.EnsureTrailingChar(u'\\');
    path.Append(settings.fileName.Text(), settings.fileName.length);
    return OpenDataCapture(session, path.Text(), settings.mode == CAPTURE_RAW_DATA, settings.append);
}
