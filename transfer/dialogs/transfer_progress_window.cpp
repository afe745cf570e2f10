/*
 * Runs one transfer inside a modal window and takes it apart again in a fixed order. OnInitDialog
 * builds the rows, publishes the window handle, attaches the transfer to the session's screen,
 * starts the timer and posts the start command. From then on messages drive everything: terminal
 * requests update the rows or end the run, while link events and timer ticks go on to the
 * transfer. Detach undoes the attachment on every way out, and keyState_ decides what the right
 * key does.
 */
#include "transfer/dialogs/transfer_progress_window.h"

#include <atomic>

#include "common/kit/full_screen_dialog.h"
#include "platform/text.h"
#include "terminal/screen/notification_sound.h"
#include "terminal/screen/screen_data_textterm.h"
#include "terminal/screen/terminal_requests.h"
#include "terminal/session/terminal_session.h"
#include "terminal/session/terminal_window.h"
#include "transfer/dialogs/transfer_notification.h"

namespace {

constexpr int32_t IDS_TRANSFER_STATUS = 6440;
constexpr int32_t IDS_FOLDER_PATH = 6441;
constexpr int32_t IDS_FILE_NAME = 6422;
constexpr int32_t IDS_PROGRESS = 6442;
constexpr int32_t IDS_TIME_LEFT = 6443;
constexpr int32_t IDS_STATUS_MESSAGE = 6444;

constexpr UINT_PTR kTimer = 101;
constexpr UINT kTimerPeriod = 1500;
constexpr WORD IDM_START_TRANSFER = 1400;
constexpr int kModeKey = 5;

// Only a finished request ends the dialog with kFinished; cancel, close and a failed start use
// kEnded, so Run returns false for them.
constexpr INT_PTR kFinished = 1;
constexpr INT_PTR kEnded = 2;

}  // namespace

IDvTransferProgressWindow::IDvTransferProgressWindow(HWND* progressSlot) : progressSlot_(progressSlot) {
    menuBarId = kTransferProgressMenuBar;
}

// Detaching comes before the delete because the screen's slot points at attached_, a member of
// this window, which in turn points at the transfer.
IDvTransferProgressWindow::~IDvTransferProgressWindow() {
    Detach();
    delete transfer_;
}

bool IDvTransferProgressWindow::Run(HWND owner, IDvFileTransfer* transfer) {
    transfer_ = transfer;
    // The slot holds the address of a receiver pointer, not the receiver itself, so this member
    // must stay in place for as long as the screen is attached.
    attached_ = transfer;
    return IDvGridDialog::Run(owner) == kFinished;
}

void IDvTransferProgressWindow::OnInitDialog() {
    IDvWideString group;
    group.LoadResourceText(IDS_TRANSFER_STATUS, false);
    LPCWSTR direction = transfer_ != nullptr && transfer_->upload ? u" | Upload" : u" | Download";
    group.Append(direction, lstrlenW(direction));
    IDvPropertyGridItem* top = grid.AddTopItem(GRID_ITEM_GROUP, group.Text(), IDS_TRANSFER_STATUS);
    if (top != nullptr) {
        IDvPropertyGridItem* folder = top->AddChild(GRID_ITEM_PICK, nullptr, IDS_FOLDER_PATH);
        if (folder != nullptr && transfer_ != nullptr) folder->SetText(transfer_->localFolder.Text());
        fileItem_ = top->AddChild(GRID_ITEM_PICK, nullptr, IDS_FILE_NAME);
        if (fileItem_ != nullptr) fileItem_->SetText(u"Waiting...");
        progressItem_ = top->AddChild(GRID_ITEM_PICK, nullptr, IDS_PROGRESS);
        timeItem_ = top->AddChild(GRID_ITEM_PICK, nullptr, IDS_TIME_LEFT);
        statusItem_ = top->AddChild(GRID_ITEM_PICK, nullptr, IDS_STATUS_MESSAGE);
    }
    IDvGridDialog::OnInitDialog();
    // Leaving here means that nothing was attached, no timer runs and no start command is posted,
    // so Detach has only its KillTimer call to make.
    if (transfer_ == nullptr || transfer_->session == nullptr) {
        EndDialog(window, kEnded);
        return;
    }
    // Link threads may look at the slot to find this window.
    if (progressSlot_ != nullptr) std::atomic_ref<HWND>(*progressSlot_).store(window);
    SetButtonState(PROGRESS_KEY_ABORT);
    SetSoftKeyText(menuBar, kModeKey, GetTransferModeName(transfer_->mode));

    IDvTerminalSession& session = *transfer_->session;
    // The mode is read before it is changed, so that Detach can put back what the user had; a link
    // already in binary mode stays in it.
    savedBinary_ = session.IsTelnetBinaryMode();
    if (session.linkType == LINK_TELNET && !savedBinary_) session.SetTelnetBinaryMode(true);
    if (session.screen != nullptr) {
        std::atomic_ref<IDvTransferReceiver**>(session.screen->transferSlot).store(&attached_);
        attachedToScreen_ = true;
    }
    SetTimer(window, kTimer, kTimerPeriod, nullptr);
    // Posted rather than called, so Start runs from the message loop after this method has
    // returned, with the slot and timer already in place.
    PostMessageW(window, WM_COMMAND, IDM_START_TRANSFER, 0);
}

void IDvTransferProgressWindow::SetButtonState(int state) {
    // The order follows the PROGRESS_KEY_ values, since the state is the index.
    static const char16_t* const kTexts[] = {u"Abort", u"aborting...", u"Close"};
    // Recorded before the menu bar check, because OnCommand relies on the state even when there is
    // no bar to show it.
    keyState_ = state;
    if (menuBar == nullptr) return;
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_BYINDEX | TBIF_TEXT | TBIF_STATE;
    info.pszText = const_cast<LPWSTR>(kTexts[state]);
    // While aborting, the key is disabled; OnCommand also ignores a cancel that arrives by another
    // route.
    info.fsState = state == PROGRESS_KEY_ABORTING ? 0 : TBSTATE_ENABLED;
    SendMessageW(menuBar, TB_SETBUTTONINFO, 1, reinterpret_cast<LPARAM>(&info));
}

void IDvTransferProgressWindow::OnCommand(HWND hwnd, WPARAM wParam, LPARAM) {
    const WORD id = LOWORD(wParam);
    if (id == IDM_START_TRANSFER) {
        // An upload whose file cannot be read fails inside Start; the window stays so that the
        // timer shows the failure.
        if (!transfer_->Start(hwnd) && !transfer_->failed) EndDialog(hwnd, kEnded);
        return;
    }
    // Other commands, IDOK among them, are dropped here and never reach the base class, so they
    // cannot close a running transfer.
    if (id != IDCANCEL) return;
    if (keyState_ == PROGRESS_KEY_CLOSE) {
        EndDialog(hwnd, kEnded);
        return;
    }
    if (keyState_ == PROGRESS_KEY_ABORTING) return;
    uint8_t waitForEnd = 0;
    // The transfer reports through the flag whether its end is still to come. If so, the window
    // stays open as "aborting..." until a finished or failed request closes it; otherwise it
    // closes at once.
    transfer_->Cancel(&waitForEnd);
    if (waitForEnd != 0) {
        SetButtonState(PROGRESS_KEY_ABORTING);
    } else {
        EndDialog(hwnd, kEnded);
    }
}

void IDvTransferProgressWindow::UpdateItem(IDvPropertyGridItem* item, LPCWSTR text) {
    if (item == nullptr) return;
    LPCWSTR shown = item->GetTextPtr();
    if (text == nullptr) text = u"";
    // Reports often repeat a text, and an unchanged row is neither set nor repainted. Null counts
    // as empty on both sides.
    if (lstrcmpW(shown != nullptr ? shown : u"", text) == 0) return;
    item->SetText(text);
    grid.InvalidateItem(item);
}

void IDvTransferProgressWindow::OnTransferRequest(WPARAM code, LPARAM record) {
    switch (code) {
        case TERMREQ_TRANSFER_PROGRESS: {
            const auto* report = reinterpret_cast<const IDvTransferReport*>(record);
            if (report == nullptr) return;
            UpdateItem(fileItem_, report->fileName);
            UpdateItem(progressItem_, report->sizeText);
            UpdateItem(timeItem_, report->timeText);
            UpdateItem(statusItem_, report->statusText);
            return;
        }
        case TERMREQ_TRANSFER_STATUS: {
            const auto* status = reinterpret_cast<const IDvTransferStatus*>(record);
            if (status != nullptr) UpdateItem(statusItem_, status->statusText);
            return;
        }
        case TERMREQ_TRANSFER_FINISHED:
            // Detaching first gives the session its normal input and Telnet mode back before the
            // dialog starts to close.
            Detach();
            SetButtonState(PROGRESS_KEY_CLOSE);
            EndDialog(window, kFinished);
            return;
        case TERMREQ_TRANSFER_FAILED:
            Detach();
            // The user already asked for the end, so the window closes without waiting for another
            // key press.
            if (keyState_ == PROGRESS_KEY_ABORTING) {
                EndDialog(window, kEnded);
            } else {
                // The error stays on show until the user closes the window.
                SetButtonState(PROGRESS_KEY_CLOSE);
            }
            return;
        default:
            return;
    }
}

// Can be called repeatedly: the finished or failed request, OnDestroy and the destructor all come
// here. The timer is stopped each time, but attachedToScreen_ lets the rest, including the Enter
// key sent at the end, happen only once per attachment.
void IDvTransferProgressWindow::Detach() {
    if (window != nullptr) KillTimer(window, kTimer);
    if (!attachedToScreen_ || transfer_ == nullptr) return;
    attachedToScreen_ = false;
    IDvTerminalSession& session = *transfer_->session;
    // Only a Telnet link whose mode differs from the saved one is switched back.
    if (session.linkType == LINK_TELNET && session.IsTelnetBinaryMode() != savedBinary_)
        session.SetTelnetBinaryMode(savedBinary_);
    if (session.screen != nullptr)
        std::atomic_ref<IDvTransferReceiver**>(session.screen->transferSlot).store(nullptr);
    // A receive call that already took the transfer from the slot ends before anything goes.
    transfer_->DetachReceiver();
    if (transfer_->mode != TRANSFER_MODE_SCP && transfer_->mode != TRANSFER_MODE_RAW) {
        // The host's shell gets a fresh prompt after ZMODEM and XMODEM.
        session.suppressedChar = 0;
        OnKeyDown(&session, VK_RETURN, 0);
    }
}

void IDvTransferProgressWindow::OnDestroy(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    // The slot is cleared only if it still holds this window, so a handle stored there by another
    // one survives.
    if (progressSlot_ != nullptr && *progressSlot_ == hwnd)
        std::atomic_ref<HWND>(*progressSlot_).store(nullptr);
    Detach();
    IDvGridDialog::OnDestroy(hwnd, wParam, lParam);
}

INT_PTR IDvTransferProgressWindow::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TERMINAL_REQUEST:
            OnTransferRequest(wParam, lParam);
            return TRUE;
        case WM_TRANSFER_LINK_EVENT:
            if (transfer_ != nullptr) transfer_->OnLinkEvent(int(wParam), lParam);
            return TRUE;
        // Every timer message is consumed here, but only kTimer reaches the transfer.
        case WM_TIMER:
            if (wParam == kTimer && transfer_ != nullptr) transfer_->OnTimer();
            return TRUE;
        default:
            return IDvGridDialog::OnMessage(hwnd, message, wParam, lParam);
    }
}

bool RunTransferWithProgress(HWND owner, IDvFileTransfer* transfer, HWND* progressSlot) {
    if (transfer == nullptr) return false;
    IDvTerminalSession* session = transfer->session;
    IDvTransferProgressWindow window(progressSlot);
    // The transfer belongs to the window from here on and is deleted when this function returns,
    // so the caller must not use its pointer afterwards.
    const bool finished = window.Run(owner, transfer);
    if (finished) {
        ShowTransferNotification(owner, session);
        // The options' completion sound, which the session's screen reads its options from.
        auto* screen = session != nullptr ? dynamic_cast<IDvScreenData_TextTerm*>(session->screen) : nullptr;
        PlayNotificationSound(screen != nullptr && screen->options != nullptr
                                  ? screen->options->transferCompletionSound.Text()
                                  : nullptr);
    }
    return finished;
}
