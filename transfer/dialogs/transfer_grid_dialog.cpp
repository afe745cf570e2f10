/*
 * Holds the steps common to the transfer dialogs, which derive from this one and supply OnOK and
 * UpdateItems. A change of the mode item leads to UpdateItems, and the OK command leads to OnOK,
 * for which MayTransfer does the checks. RunTransferGridDialog then hands the transfer left in the
 * dialog to the progress window.
 */
#include "transfer/dialogs/transfer_grid_dialog.h"

#include "common/settings/history_lists.h"
#include "transfer/dialogs/transfer_dialog_texts.h"
#include "transfer/dialogs/transfer_mode_choice.h"
#include "transfer/dialogs/transfer_progress_window.h"

void IDvTransferGridDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDOK) {
        OnOK();
        return;
    }
    IDvGridDialog::OnCommand(hwnd, wParam, lParam);
}

void IDvTransferGridDialog::OnGridNotify(HWND, WPARAM code, IDvPropertyGridItem* item) {
    if (code == GRIDN_CHANGED && item != nullptr && item == modeItem_) UpdateItems();
}

int IDvTransferGridDialog::SelectedMode() const {
    // 0 means that there is no mode item.
    return modeItem_ ? modeItem_->GetSelectedValue() : 0;
}

bool IDvTransferGridDialog::MayTransfer(int mode) {
    grid.EndEdit(true);
    if (!IsSessionConnected(session)) {
        EndDialog(window, IDCANCEL);
        return false;
    }
    if (mode == TRANSFER_MODE_SCP && !HasSsh2Session(session)) {
        ShowSsh2OnlyModeMessage(window, GetTransferModeName(mode));
        return false;
    }
    return true;
}

void IDvTransferGridDialog::PresetModeAndFolder(const int* modes, int count, LPCWSTR settingsElement,
                                                IDvPropertyGridItem* folderItem) {
    IDvXmlNode* stored = settings->Element(settingsElement, false);
    IDvXmlAttribute* mode = stored ? stored->FindAttribute(kModeAttribute, FALSE) : nullptr;
    // Without a stored element the name passed is null, which matches no mode, so the default for
    // the link stays selected.
    FillTransferModeChoice(modeItem_, modes, count, session, mode ? mode->value : nullptr);
    LoadChoiceHistory(settings->Element(kRemotePathHistory, false), folderItem, kRemotePathHistoryLength,
                      true);
    IDvWideString remote;
    // This runs after the stored mode was selected, so a host request wins over the remembered
    // choice.
    if (GetPresetRemoteFolder(session, requestFolder, remote) && modeItem_)
        if (IDvChoiceList* list = modeItem_->GetChoiceList(false)) list->SelectValue(TRANSFER_MODE_SCP);
    // An empty folder leaves the item as the history load left it.
    if (remote.length > 0 && folderItem) folderItem->SetValueText(remote.Text());
}

void RunTransferGridDialog(IDvTransferGridDialog& dialog, HWND owner, HWND* progressSlot) {
    if (dialog.Run(owner) != IDOK || dialog.transfer == nullptr) return;
    RunTransferWithProgress(owner, dialog.transfer, progressSlot);
}
