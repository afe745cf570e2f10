// Construction, re-initialisation, the output hold, the connection flag, the reset and the
// layout core of the text screen.
#include "terminal/screen/screen_data_textterm.h"

#include <algorithm>

#include "platform/user.h"
#include "terminal/screen/print_job.h"
#include "terminal/screen/terminal_requests.h"

IDvScreenData_TextTerm::IDvScreenData_TextTerm(HWND window) : IDvScreenData(window) {
    imeLine = IDvScreenLine::Create(nullptr);
    keyMap.SetBuiltInKeys();
    renderer.SetTabStops(&tabStops);
    renderer.SetBackground(&background);
    InitTerminalState();
    UpdateEnterKey();
}

IDvScreenData_TextTerm::~IDvScreenData_TextTerm() {
    StopViewTimers();
    EndPrintJob(this);
    FreeAllLines();
    IDvScreenLine::Free(imeLine);
    if (outputHold != nullptr) CloseHandle(outputHold);
}

void IDvScreenData_TextTerm::DropSelection() {
    selectionAnchor = IDvSelectionEnd{};
    selectionEnd = IDvSelectionEnd{};
    for (IDvScreenLine* line = firstLine; line != nullptr; line = line->next) {
        if ((line->flags & LINE_SELECTED) != 0)
            line->flags = uint8_t((line->flags & ~LINE_SELECTED) | LINE_DIRTY);
    }
}

namespace {

// Lines kept for reuse: about what one received chunk scrolls out of a full history. Lines that
// grew long are freed rather than kept.
constexpr int32_t kSpareLineLimit = 512;
constexpr int32_t kSpareLineCapacity = 256;

}  // namespace

IDvScreenLine* IDvScreenData_TextTerm::NewLine() {
    IDvScreenLine* line = spareLines_;
    if (line == nullptr) return IDvScreenLine::Create(&lineCount);
    spareLines_ = line->next;
    --spareCount_;
    line->next = nullptr;
    line->Adopt(&lineCount);
    return line;
}

void IDvScreenData_TextTerm::ReleaseLine(IDvScreenLine* line) {
    if (line == selectionAnchor.line || line == selectionEnd.line) {
        line->flags &= uint8_t(~LINE_SELECTED);
        DropSelection();
    }
    if (spareCount_ >= kSpareLineLimit || line->capacity > kSpareLineCapacity) {
        IDvScreenLine::Free(line);
        return;
    }
    line->Recycle();
    line->next = spareLines_;
    spareLines_ = line;
    ++spareCount_;
}

void IDvScreenData_TextTerm::FreeAllLines() {
    for (IDvScreenLine* list : {firstLine, spareLines_}) {
        while (list != nullptr) {
            IDvScreenLine* next = list->next;
            IDvScreenLine::Free(list);
            list = next;
        }
    }
    firstLine = lastLine = cursorLine = viewTop = spareLines_ = nullptr;
    spareCount_ = 0;
    selectionAnchor = IDvSelectionEnd{};
    selectionEnd = IDvSelectionEnd{};
}

void IDvScreenData_TextTerm::InitTerminalState() {
    EndPrintJob(this);
    FreeAllLines();
    // The list is never empty; without memory for its first line the screen cannot exist, as
    // for any other allocation failure during construction.
    IDvScreenLine* line = NewLine();
    if (line == nullptr) std::abort();
    firstLine = lastLine = cursorLine = viewTop = line;
    viewTopIndex = 0;
    cursorLineIndex = 0;
    cursorIndex = 0;
    cursorRow = 0;
    halfCell = 0;
    horizontalOffset = 0;
    attr = IDvCellAttribute{};
    activeSet = -1;
    g0 = 0;
    g1 = 0;
    remoteFolder.Assign(nullptr, 0);
    remoteFolderFixed = 0;
    regionTop = -1;
    regionBottom = -1;
    savedCursor = IDvSavedCursor{};
    decoder.Reinitialize();
    if (outputHold == nullptr) {
        outputHold = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    } else {
        SetEvent(outputHold);
    }
}

bool IDvScreenData_TextTerm::HoldOutput(bool hold, bool close) {
    if (outputHold == nullptr) return true;
    if (close) {
        SetEvent(outputHold);
        CloseHandle(outputHold);
        outputHold = nullptr;
        return true;
    }
    bool flowing = WaitForSingleObject(outputHold, 0) == WAIT_OBJECT_0;
    if (flowing == !hold) return false;
    if (hold) {
        ResetEvent(outputHold);
    } else {
        SetEvent(outputHold);
    }
    return true;
}

void IDvScreenData_TextTerm::SetConnected(bool flag) {
    IDvScreenData::SetConnected(flag);
    if (!flag) {
        EndPrintJob(this);
        HoldOutput(false, true);
    }
}

void IDvScreenData_TextTerm::Reset(bool full) {
    EnterLock();
    // Trailing empty lines go, but never the line the view starts on.
    while (lastLine != viewTop && lastLine != firstLine && lastLine->length == 0) {
        IDvScreenLine* line = lastLine;
        lastLine = line->prev;
        ReleaseLine(line);
    }
    if (lastLine->length > 0) {
        IDvScreenLine* line = NewLine();
        if (line != nullptr) {
            line->prev = lastLine;
            lastLine->next = line;
            lastLine = line;
        }
    }
    cursorLine = lastLine;
    cursorLineIndex = lineCount - 1;
    cursorRow = 0;
    cursorIndex = 0;
    halfCell = 0;
    viewTop = lastLine;
    viewTopIndex = lineCount - 1;
    horizontalOffset = 0;
    if (full) {
        attr = IDvCellAttribute{};
        activeSet = -1;
        g0 = 0;
        g1 = 0;
        mode = savedMode;
        regionTop = -1;
        regionBottom = -1;
    }
    ApplyHistoryLimit();
    LeaveCriticalSection(&lock);
    if (full && window != nullptr) {
        // A column mode the host set goes with the modes: the layout is made again and the
        // session tells the link the size, as after the reset sequence.
        OnResize(0, 0);
        SendMessageW(window, WM_TERMINAL_REQUEST, TERMREQ_TERMINAL_RESET, 0);
    }
    InvalidateWindow();
}

void IDvScreenData_TextTerm::SetTerminalSize(int32_t newColumns, int32_t newRows) {
    columns = std::clamp(newColumns, MIN_COLUMNS, MAX_COLUMNS);
    rows = std::clamp(newRows, 1, MAX_ROWS);
    visibleColumns = columns;
    visibleRows = rows;
    regionTop = -1;
    regionBottom = -1;
    tabStops.limit = columns;
    // Lines below the area top stay; the row count only moves where the area starts.
    if (cursorRow > rows - 1) cursorRow = rows - 1;
    while (lastLine != cursorLine && lastLine != firstLine && lastLine != viewTop && lastLine->length == 0) {
        IDvScreenLine* line = lastLine;
        lastLine = line->prev;
        ReleaseLine(line);
    }
    mode |= MODE_REPAINT_VIEW;
}
