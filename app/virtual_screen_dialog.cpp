/*
 * Lets the user edit the screen's virtual size in a two-number property grid. The current size is
 * copied into the dialog, the grid is built from it, and after the dialog closes its result code
 * decides whether the edited numbers, zeros or nothing go back to the screen. The session is
 * resized only when the screen reports a change.
 */
#include "app/virtual_screen_dialog.h"

#include "common/settings/grid_dialog.h"
#include "terminal/screen/screen_data.h"

namespace {

constexpr UINT IDR_VIRTUAL_SCREEN_BAR = 1025;  // "Apply" (1) and "Reset" (1311)
constexpr INT_PTR IDM_APPLY = 1;
constexpr INT_PTR IDM_RESET_VIRTUAL_SIZE = 1311;
constexpr int32_t IDS_VIRTUAL_SCREEN_SIZE = 5830;
constexpr int32_t IDS_VIRTUAL_WIDTH = 5831;
constexpr int32_t IDS_VIRTUAL_HEIGHT = 5832;
// What a screen without a virtual size shows.
constexpr int32_t kShownWidth = 80;
constexpr int32_t kShownHeight = 25;

constexpr IDvGridBuildEntry kPage[] = {
    {GRID_ITEM_GROUP, IDS_VIRTUAL_SCREEN_SIZE},
    {GRID_ITEM_NUMBER, IDS_VIRTUAL_WIDTH},
    {GRID_ITEM_NUMBER, IDS_VIRTUAL_HEIGHT},
};

struct VirtualScreenDialog : IDvGridDialog {
    int32_t width = 0;
    int32_t height = 0;
    IDvPropertyGridItem* widthItem = nullptr;
    IDvPropertyGridItem* heightItem = nullptr;

    void OnInitDialog() override {
        // The callback recognises the number rows by id, fills in their start values and keeps
        // their pointers, through which the edited numbers are read later.
        grid.Build(kPage, int32_t(std::size(kPage)), 0, [this](IDvPropertyGridItem* item, int32_t id) {
            if (item && id == IDS_VIRTUAL_WIDTH) (widthItem = item)->value.number = width;
            if (item && id == IDS_VIRTUAL_HEIGHT) (heightItem = item)->value.number = height;
        });
        IDvGridDialog::OnInitDialog();
    }
};

}  // namespace

void RunVirtualScreenDialog(IDvApplication& app) {
    IDvTerminalSession& session = *app.host.session;
    if (!session.screen) return;
    VirtualScreenDialog dialog;
    dialog.menuBarId = IDR_VIRTUAL_SCREEN_BAR;
    session.screen->GetVirtualSize(&dialog.width, &dialog.height);
    // Zero by zero stands for no virtual size, so 80 x 25 is shown instead; the screen itself is
    // not changed until Apply.
    if (dialog.width == 0 && dialog.height == 0) {
        dialog.width = kShownWidth;
        dialog.height = kShownHeight;
    }
    const INT_PTR result = dialog.Run(app.mainWindow);
    bool changed = false;
    // Both rows must have been built; any result other than Apply or Reset leaves the size alone.
    if (result == IDM_APPLY && dialog.widthItem && dialog.heightItem)
        changed =
            session.screen->SetVirtualSize(dialog.widthItem->value.number, dialog.heightItem->value.number);
    else if (result == IDM_RESET_VIRTUAL_SIZE)
        changed = session.screen->SetVirtualSize(0, 0);
    if (changed) session.OnSize();
}
