// The clipboard: one per device process, opened by one thread at a time. Data handed to it
// is movable memory that the clipboard owns until it is emptied.
#include <map>
#include <mutex>

#include "platform/user.h"

namespace {

constexpr DWORD kErrorClipboardNotOpen = 1418;

// `lock` guards every other field, and each function below takes it for its whole run.
struct Clipboard {
    std::mutex lock;
    DWORD openBy = 0;  // thread id, 0 when closed
    HWND owner = nullptr;
    std::map<UINT, HGLOBAL> formats;
    DWORD sequence = 0;  // changes of the contents
};

Clipboard& Board() {
    static auto* board = new Clipboard;  // lives until exit
    return *board;
}

// Call with board.lock held.
bool OpenedByCaller(Clipboard& board) {
    return board.openBy == GetCurrentThreadId();
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    if (board.openBy && !OpenedByCaller(board)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The thread that has it open may open it again, which just replaces the owner. Opens are not
    // counted, so one CloseClipboard ends them all.
    board.openBy = GetCurrentThreadId();
    board.owner = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    if (!OpenedByCaller(board)) {
        SetLastError(kErrorClipboardNotOpen);
        return FALSE;
    }
    // The contents stay for the next thread that opens the clipboard.
    board.openBy = 0;
    return TRUE;
}

BOOL EmptyClipboard() {
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    if (!OpenedByCaller(board)) {
        SetLastError(kErrorClipboardNotOpen);
        return FALSE;
    }
    // Handles obtained earlier from GetClipboardData are invalid after this.
    for (auto& [format, data] : board.formats) LocalFree(data);
    board.formats.clear();
    ++board.sequence;
    return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL data) {
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    if (!OpenedByCaller(board) || !data) {
        SetLastError(kErrorClipboardNotOpen);
        return nullptr;
    }
    auto& slot = board.formats[format];
    // Setting the same handle again must not free it, or the slot would keep a dead handle.
    // Ownership passes only on success; after a null return the data is still the caller's.
    if (slot && slot != data) LocalFree(slot);
    slot = data;
    ++board.sequence;
    return data;
}

HGLOBAL GetClipboardData(UINT format) {
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    if (!OpenedByCaller(board)) {
        SetLastError(kErrorClipboardNotOpen);
        return nullptr;
    }
    auto found = board.formats.find(format);
    // The handle still belongs to the clipboard, so the caller must not free it. It lasts until
    // the clipboard is emptied or the format is set to other data.
    return found == board.formats.end() ? nullptr : found->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    // Unlike reading the data, this works without opening the clipboard.
    return board.formats.count(format) ? TRUE : FALSE;
}

DWORD GetClipboardSequenceNumber() {
    Clipboard& board = Board();
    std::lock_guard guard(board.lock);
    // Emptying and then setting two formats raises this by 3, so comparing two readings shows
    // whether the contents changed.
    return board.sequence;
}
