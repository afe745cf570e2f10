/*
 * Holds the process's windows in one table keyed by handle, together with the foreground window
 * and the message queue of each thread that has asked for one. NewHandle puts a window in the
 * table and FreeWindow takes it out; the tree itself is made of plain pointers between table
 * entries. The geometry functions walk those parent links to turn nested client coordinates into
 * screen or backing-surface positions. A thread's queue is made by CurrentQueue and ended when the
 * thread exits, which also frees the windows bound to it. Apart from the functions that take
 * TreeLock themselves, callers must hold it.
 */
#include "platform/user/window_system.h"

#include <unordered_map>

#include "platform/kernel/kernel_object.h"
#include "platform/user/screen.h"

namespace platform::user {
namespace {

// The first handle value and the step between handles. Values are multiples of 4 so that
// bit 0 is free (the handheld's "bring owned windows too" flag) and fit in 32 bits so that
// other processes can name them.
constexpr uintptr_t kFirstHandle = 0x10010;
constexpr uintptr_t kHandleStep = 4;
constexpr uintptr_t kLastHandle = 0x7FFFFFF0;

// `windows` owns every Window; parent, child, owner and desktop pointers only borrow from it.
// `queues` is weak, so the table never keeps an ended thread's queue alive.
struct WindowTable {
    std::recursive_mutex lock;
    std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
    uintptr_t next = kFirstHandle;
    Window* desktop = nullptr;
    HWND foreground = nullptr;
    std::unordered_map<DWORD, std::weak_ptr<MessageQueue>> queues;
};

WindowTable& Table() {
    static auto* table = new WindowTable;  // lives until exit, after every thread's queue
    return *table;
}

// Ends a thread's queue: senders waiting on it return 0 at once, and its windows go away
// without messages (the thread cannot run their procedures any more).
void EndQueue(const std::shared_ptr<MessageQueue>& queue) {
    {
        // This lock is dropped before TreeLock is taken below, because the permitted order is tree
        // first, then wait.
        std::lock_guard guard(WaitLock());
        queue->alive = false;
        for (auto& message : queue->sent) message->replied = true;
        queue->sent.clear();
        queue->posted.clear();
        queue->inputTasks.clear();
        queue->timers.clear();
        NotifyWaiters();
    }
    TreeGuard guard(TreeLock());
    // Handles are collected first because freeing changes the tree being walked. Freeing a parent
    // also frees its children, so a later handle in the list may already be gone; the new Find
    // then returns null and skips it.
    std::vector<HWND> owned;
    ForEachWindow([&](Window* w) {
        if (w->queue == queue) owned.push_back(w->handle);
    });
    for (HWND handle : owned) {
        if (Window* w = Find(handle)) {
            ForgetWindowState(handle);
            FreeWindow(w);
        }
    }
    Table().queues.erase(queue->threadId);
}

// The thread-local instance is destroyed at thread exit, which is what triggers EndQueue. A thread
// that never called CurrentQueue has a null queue and nothing to end.
struct QueueHolder {
    std::shared_ptr<MessageQueue> queue;
    ~QueueHolder() {
        if (queue) EndQueue(queue);
    }
};

thread_local QueueHolder t_queue;

}  // namespace

std::recursive_mutex& TreeLock() {
    return Table().lock;
}

std::shared_ptr<MessageQueue> CurrentQueue() {
    if (!t_queue.queue) {
        auto queue = std::make_shared<MessageQueue>(GetCurrentThreadId());
        TreeGuard guard(TreeLock());
        Table().queues[queue->threadId] = queue;
        t_queue.queue = std::move(queue);
    }
    return t_queue.queue;
}

std::shared_ptr<MessageQueue> QueueOfThread(DWORD threadId) {
    TreeGuard guard(TreeLock());
    auto found = Table().queues.find(threadId);
    return found == Table().queues.end() ? nullptr : found->second.lock();
}

Window* Find(HWND handle) {
    auto found = Table().windows.find(reinterpret_cast<uintptr_t>(handle));
    return found == Table().windows.end() ? nullptr : found->second.get();
}

Window* Desktop() {
    WindowTable& table = Table();
    if (!table.desktop) {
        auto desktop = std::make_unique<Window>();
        auto windowClass = std::make_shared<WindowClass>();
        windowClass->name = u"#32769";
        // A class background may be a system colour index plus one, which keeps index 0 distinct
        // from a null brush.
        windowClass->info.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BACKGROUND + 1));
        desktop->windowClass = std::move(windowClass);
        desktop->procedure = DefWindowProcW;
        desktop->style = WS_VISIBLE | WS_CLIPCHILDREN;
        ScreenInfo screen = Screen();
        desktop->rect = RECT{0, 0, screen.width, screen.height};
        Window* raw = desktop.get();
        // The table takes ownership here, so only the raw pointer taken above remains usable.
        NewHandle(std::move(desktop));
        table.desktop = raw;
        ResizeBackingSurface(raw);
        // Nobody runs the desktop's procedure: its background is drawn here.
        gdi::SurfaceLock lock(*raw->surface);
        raw->surface->Fill(raw->surface->Bounds(), GetSysColor(COLOR_BACKGROUND));
    }
    return table.desktop;
}

// Takes ownership but does not link the window to a parent. The counter moves on even when windows
// are freed: the first two get 0x10010 and 0x10014, and a freed 0x10010 returns only after the
// counter has passed kLastHandle and wrapped. The loop skips values still in use after such a
// wrap.
HWND NewHandle(std::unique_ptr<Window> window) {
    WindowTable& table = Table();
    uintptr_t value = table.next;
    while (table.windows.count(value)) {
        value = value >= kLastHandle ? kFirstHandle : value + kHandleStep;
    }
    table.next = value >= kLastHandle ? kFirstHandle : value + kHandleStep;
    HWND handle = reinterpret_cast<HWND>(value);
    window->handle = handle;
    table.windows.emplace(value, std::move(window));
    return handle;
}

void FreeWindow(Window* w) {
    WindowTable& table = Table();
    // Iterates over a copy, since each recursive call erases its window from `w->children`.
    for (Window* child : std::vector<Window*>(w->children)) FreeWindow(child);
    if (w->parent) std::erase(w->parent->children, w);
    // Owner links have no reverse list, so the whole table is scanned. Owned windows survive and
    // merely lose their owner.
    for (auto& [value, other] : table.windows) {
        if (other->owner == w) other->owner = nullptr;
        if (other->lastActivePopup == w) other->lastActivePopup = nullptr;
    }
    // Pending paint is withdrawn while the window still exists, so that NotePaintChange can be
    // given it.
    if (NeedsPaint(w)) {
        w->update.Clear();
        NotePaintChange(w, true);
    }
    if (table.foreground == w->handle) table.foreground = nullptr;
    // Deletes `w`, so this must stay last.
    table.windows.erase(reinterpret_cast<uintptr_t>(w->handle));
}

HWND& ForegroundWindow() {
    return Table().foreground;
}

void RaiseInZOrder(Window* w) {
    auto& siblings = w->parent->children;
    // Erasing comes before taking `place`, because it invalidates iterators. With top-level
    // siblings T, A, B where only T is topmost, raising B gives T, B, A.
    std::erase(siblings, w);
    auto place = siblings.begin();
    if (w->parent == Table().desktop && !(w->exStyle & WS_EX_TOPMOST)) {
        while (place != siblings.end() && ((*place)->exStyle & WS_EX_TOPMOST)) ++place;
    }
    siblings.insert(place, w);
}

void ForEachWindow(const std::function<void(Window*)>& visit) {
    std::function<void(Window*)> walk = [&](Window* w) {
        visit(w);
        for (Window* child : w->children) walk(child);
    };
    for (Window* top : Desktop()->children) walk(top);
}

// WS_CAPTION is two bits, one of them WS_BORDER, hence the comparison with the full mask. With a
// border of 1 and a caption of 24, a captioned child of 100 by 80 gets the client area (1, 25, 99,
// 79). A captioned top-level window gets no border either.
RECT ClientInWindow(const Window* w) {
    const int border = GetSystemMetrics(SM_CXBORDER);
    int left = 0, top = 0, right = 0, bottom = 0;
    // The handheld shows a top-level window's caption in the shell's title bar, not on the
    // window: only child windows draw a caption band.
    const bool caption = (w->style & WS_CAPTION) == WS_CAPTION;
    if (caption && w->IsChild()) {
        left = right = bottom = border;
        top = border + GetSystemMetrics(SM_CYCAPTION);
    } else if (!caption && (w->style & (WS_BORDER | WS_DLGFRAME))) {
        left = top = right = bottom = border;
    }
    if (w->exStyle & WS_EX_CLIENTEDGE) {
        const int edge = GetSystemMetrics(SM_CXEDGE);
        left += edge;
        top += edge;
        right += edge;
        bottom += edge;
    }
    if (w->style & WS_VSCROLL) right += GetSystemMetrics(SM_CXVSCROLL);
    if (w->style & WS_HSCROLL) bottom += GetSystemMetrics(SM_CYHSCROLL);
    RECT client{left, top, w->Width() - right, w->Height() - bottom};
    // A window narrower than its frame and scroll bar yields an empty area, not an inverted one:
    // width 10 less a 13-pixel bar would give right = -3, raised to 0.
    if (client.right < client.left) client.right = client.left;
    if (client.bottom < client.top) client.bottom = client.top;
    return client;
}

// Recurses through ClientScreenOrigin until it reaches a window that is not a child, whose rect is
// already in screen coordinates.
POINT WindowScreenOrigin(const Window* w) {
    POINT origin{w->rect.left, w->rect.top};
    if (w->IsChild() && w->parent) {
        POINT parent = ClientScreenOrigin(w->parent);
        origin.x += parent.x;
        origin.y += parent.y;
    }
    return origin;
}

POINT ClientScreenOrigin(const Window* w) {
    POINT origin = WindowScreenOrigin(w);
    RECT client = ClientInWindow(w);
    return POINT{origin.x + client.left, origin.y + client.top};
}

Window* TopLevelOf(Window* w) {
    while (w && w->IsChild() && w->parent && w->parent != Table().desktop) w = w->parent;
    return w;
}

// The walk stops at the first window without WS_CHILD, so a hidden owner does not count. Null
// gives true.
bool VisibleChain(const Window* w) {
    for (; w; w = w->IsChild() ? w->parent : nullptr) {
        if (!(w->style & WS_VISIBLE)) return false;
    }
    return true;
}

// Each step adds the parent's client offset, as `rect` is relative to the client area but the
// result to the window corner. A child at (5, 6) in a panel with a 1-pixel border at (10, 20) of a
// frameless window gives (16, 27).
POINT OriginInTopLevel(const Window* w) {
    POINT origin{0, 0};
    while (w->IsChild() && w->parent && w->parent != Table().desktop) {
        RECT parentClient = ClientInWindow(w->parent);
        origin.x += w->rect.left + parentClient.left;
        origin.y += w->rect.top + parentClient.top;
        w = w->parent;
    }
    return origin;
}

// Starts at the parent, so a window is not its own descendant.
bool IsDescendant(const Window* ancestor, const Window* w) {
    for (w = w ? w->parent : nullptr; w; w = w->parent) {
        if (w == ancestor) return true;
    }
    return false;
}

LRESULT CallProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure;
    {
        // Only the procedure pointer leaves this scope, since the window may be freed once the
        // lock is released. The caller must not hold TreeLock itself: the mutex is recursive, and
        // the procedure would then run with the outer hold still in place.
        TreeGuard guard(TreeLock());
        Window* w = Find(handle);
        if (!w) return 0;
        procedure = w->procedure;
    }
    return procedure ? procedure(handle, message, wParam, lParam) : 0;
}

}  // namespace platform::user
