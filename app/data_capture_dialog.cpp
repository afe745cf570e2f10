/*
 * Lets the user set up a session capture and then starts it. RunDataCaptureDialog loads the stored
 * choices into a local DataCaptureSettings, and the dialog fills its grid rows from it. After OK,
 * Collect copies the rows back, the settings are saved and the capture file is opened. Cancelling
 * leaves both the settings file and the session alone.
 */
#include "app/data_capture_dialog.h"

#include <iterator>

#include "app/data_capture_settings.h"
#include "common/file_views/folder_picker_dialog.h"
#include "common/settings/grid_dialog.h"
#include "terminal/session/session_capture.h"

namespace {

constexpr UINT kOkCancelBar = 101;

constexpr int32_t IDS_CAPTURE = 6500;
constexpr int32_t IDS_CAPTURE_MODE = 6501;
constexpr int32_t IDS_SAVE_TO = 6510;
constexpr int32_t IDS_FOLDER_PATH = 6511;
constexpr int32_t IDS_FILE_NAME = 6512;
constexpr int32_t IDS_OPTIONS = 6520;
constexpr int32_t IDS_APPEND = 6521;
constexpr int32_t IDS_REMEMBER = 6522;

// The grid's rows in display order, each group heading followed by its items. The ids also tell
// the callback in OnInitDialog which row it is given, so a new row needs a case there and a line
// in Collect.
constexpr IDvGridBuildEntry kPage[] = {
    {GRID_ITEM_GROUP, IDS_CAPTURE},    {GRID_ITEM_CHOICE, IDS_CAPTURE_MODE}, {GRID_ITEM_GROUP, IDS_SAVE_TO},
    {GRID_ITEM_PICK, IDS_FOLDER_PATH}, {GRID_ITEM_TEXT, IDS_FILE_NAME},      {GRID_ITEM_GROUP, IDS_OPTIONS},
    {GRID_ITEM_BOOL, IDS_APPEND},      {GRID_ITEM_BOOL, IDS_REMEMBER},
};

// CAPTURE_NONE is left out, so the user can't pick it. The names are those of the settings file.
constexpr IDvPropertyGridItem::ChoicePair kModeChoices[] = {
    {kCaptureModeNames[CAPTURE_TEXT_ONLY], CAPTURE_TEXT_ONLY},
    {kCaptureModeNames[CAPTURE_RAW_DATA], CAPTURE_RAW_DATA},
};

// `settings` is borrowed from the caller and must be set before Run and outlive the dialog. The
// item pointers are caught while the grid is built and stay null for a row that was not delivered.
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
                    // The list must have its choices before a value can be selected in it.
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

    // Acts only on the folder row's pick button. The picker opens at the row's present path, and
    // the row keeps its text if the picker is cancelled or ends with nothing selected.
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
            // Anything but raw data counts as text only, so the stored mode is a valid one even if
            // the row has no selection.
            settings->mode = mode == CAPTURE_RAW_DATA ? CAPTURE_RAW_DATA : CAPTURE_TEXT_ONLY;
        }
        if (folderItem) settings->folder.Assign(folderItem->GetTextPtr(), -1);
        if (fileItem) settings->fileName.Assign(fileItem->GetTextPtr(), -1);
        if (appendItem) settings->append = appendItem->value.number != 0;
        if (rememberItem) settings->remember = rememberItem->value.number != 0;
    }
};

}  // namespace

// False covers both a cancelled dialog and a capture file that did not open.
bool RunDataCaptureDialog(HWND parent, const IDvOptions& options, IDvTerminalSession& session,
                          CaptureMode mode) {
    IDvWideString settingsPath;
    BuildDataCaptureSettingsPath(options, settingsPath);
    // Declared before the dialog, so it is still alive when the dialog, which points to it, is
    // destroyed.
    DataCaptureSettings settings;
    LoadDataCaptureSettings(settingsPath.Text(), mode, settings);

    DataCaptureDialog dialog;
    dialog.menuBarId = kOkCancelBar;
    dialog.settings = &settings;
    if (dialog.Run(parent) != IDOK) return false;
    dialog.Collect();

    // Saved before the capture is opened, so the choices are kept even if opening the file fails.
    SaveDataCaptureSettings(settingsPath.Text(), settings);

    IDvWideString path;
    path.Assign(settings.folder.Text(), settings.folder.length);
    // The separator joins the two parts: folder \Logs and name a.txt give \Logs\a.txt.
    path.EnsureTrailingChar(u'\\');
    path.Append(settings.fileName.Text(), settings.fileName.length);
    return OpenDataCapture(session, path.Text(), settings.mode == CAPTURE_RAW_DATA, settings.append);
}
