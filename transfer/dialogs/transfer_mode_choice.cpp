/*
 * Works out what a transfer dialog shows first. The mode choice starts from a default that depends
 * on the link and is then overridden by a remembered name, and the folder comes from the host's
 * request or else from the session's screen.
 */
#include "transfer/dialogs/transfer_mode_choice.h"

#include <vector>

#include "terminal/screen/screen_data.h"
#include "transfer/dialogs/transfer_settings.h"
#include "transfer/protocols/file_transfer.h"

void FillTransferModeChoice(IDvPropertyGridItem* item, const int* modes, int count,
                            IDvTerminalSession* session, LPCWSTR storedName) {
    if (item == nullptr) return;
    std::vector<IDvPropertyGridItem::ChoicePair> pairs;
    for (int i = 0; i < count; ++i) pairs.push_back({GetTransferModeName(modes[i]), modes[i]});
    item->SetChoices(pairs.data(), int32_t(pairs.size()), false);
    IDvChoiceList* list = item->GetChoiceList(false);
    if (list == nullptr) return;
    list->SelectValue(HasSsh2Session(session) ? TRANSFER_MODE_SCP : TRANSFER_MODE_ZMODEM);
    // FindTransferMode gives 0 for a null or unknown name, which keeps the default selected above.
    if (const int stored = FindTransferMode(storedName, modes, count)) list->SelectValue(stored);
}

bool GetPresetRemoteFolder(IDvTerminalSession* session, LPCWSTR requestFolder, IDvWideString& out) {
    if (requestFolder != nullptr) {
        // Even an empty request folder counts as a request: it returns true and the screen's
        // folder is not used.
        out.Assign(requestFolder, -1);
        return true;
    }
    if (session != nullptr && session->screen != nullptr)
        out.Assign(session->screen->remoteFolder.Text(), session->screen->remoteFolder.length);
    else
        out.Assign(u"", 0);
    return false;
}
