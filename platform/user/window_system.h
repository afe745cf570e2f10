// The window system's shared state: windows, classes, per-thread queues.
//
// Locks, in the order they may be taken: TreeLock() (every window and class field, the
// focus, activation and capture of every thread), then surface locks (pixels), then
// WaitLock() (queue contents). No window procedure is ever called with any of them held.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/region.h"
#include "platform/gdi/surface.h"
#include "platform/user.h"

namespace platform::user {

class MessageQueue;

// A message sent to another thread's window (or a task to run on that thread).
struct SentMessage {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<LRESULT()> task;         // run on the receiving thread instead of a procedure
    std::shared_ptr<MessageQueue> sender;  // null for notifications (nobody waits)
    // Guarded by WaitLock().
    LRESULT result = 0;
    bool replied = false;
};

struct Timer {
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT interval = 0;
    uint64_t due = 0;
    TIMERPROC procedure = nullptr;
    uint64_t serial = 0;             // creation order breaks ties between equal due times
    std::function<void()> internal;  // the layer's own timers (caret blink): never a WM_TIMER
};

struct CaretState {
    HWND window = nullptr;
    int width = 0;
    int height = 0;
    POINT pos{0, 0};
    int hideLevel = 0;   // shown at 0
    bool drawn = false;  // currently inverted on screen
    bool blinkOn = true;
};

class MessageQueue {
  public:
    explicit MessageQueue(DWORD threadId) : threadId(threadId) {}
    const DWORD threadId;

    // Guarded by WaitLock().
    std::deque<MSG> posted;
    // Device input that runs code on this thread (a pressed device button), in the order of the
    // `kInputTaskWhenTaken` entries of `posted`.
    std::deque<std::function<void()>> inputTasks;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<Timer> timers;
    uint64_t timerSerial = 0;
    bool quit = false;
    int quitCode = 0;
    bool alive = true;
    size_t paintWindows = 0;  // windows of the thread with something to paint
    uint64_t changes = 0;     // moves on every post, quit, paint and timer change
    uint64_t fetchSeen = 0;   // `changes` when the owner last looked (WaitMessage waits past it)

    // Guarded by TreeLock().
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    CaretState caret;

    // Owner thread only.
    std::vector<std::shared_ptr<SentMessage>> receiving;  // null entries: direct calls and dispatches
    // The running modal loops, innermost last.
    struct ModalFrame {
        HWND window;
        const std::function<bool(MSG&)>* preTranslate;
        bool ownWindowOnly;
    };
    std::vector<ModalFrame> modalFrames;
    BYTE keyState[256] = {};
    MSG current{};
};

struct ScrollBarState {
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool tracking = false;
};

struct WindowClass {
    std::u16string name;
    WNDCLASSW info{};
    ATOM atom = 0;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> windowClass;
    std::shared_ptr<MessageQueue> queue;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT_PTR id = 0;  // child id, or the menu of a top-level window
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::vector<BYTE> extra;
    Window* parent = nullptr;  // the desktop for top-level windows
    Window* owner = nullptr;
    std::vector<Window*> children;  // z-order, topmost first
    std::u16string text;
    RECT rect{};  // parent's client coordinates (screen for top-level windows)
    bool minimized = false;
    bool destroying = false;
    Window* lastActivePopup = nullptr;

    gdi::Region update;  // client coordinates
    bool eraseNeeded = false;
    ScrollBarState scroll[2];
    std::shared_ptr<gdi::Surface> surface;  // top-level windows: the backing store
    std::u16string imeResult;

    bool IsChild() const { return (style & WS_CHILD) != 0; }
    int Width() const { return rect.right - rect.left; }
    int Height() const { return rect.bottom - rect.top; }
};

std::recursive_mutex& TreeLock();
using TreeGuard = std::lock_guard<std::recursive_mutex>;

// The calling thread's queue, made on first use.
std::shared_ptr<MessageQueue> CurrentQueue();
std::shared_ptr<MessageQueue> QueueOfThread(DWORD threadId);

// Windows by handle (TreeLock held). Null for unknown and remote handles.
Window* Find(HWND handle);
Window* Desktop();
HWND NewHandle(std::unique_ptr<Window> window);
void FreeWindow(Window* window);  // unlinks and deletes
HWND& ForegroundWindow();         // TreeLock held
// Tree order, parents first; `visit` must not change the tree.
void ForEachWindow(const std::function<void(Window*)>& visit);

// Z-order (TreeLock held). A window goes to the top of its siblings, or, among top-level
// windows, to the top of those that are not WS_EX_TOPMOST when it is not topmost itself.
void RaiseInZOrder(Window* w);

// Geometry (TreeLock held). The client area lies inside the window's frame and scroll bars.
RECT ClientInWindow(const Window* w);  // relative to the window's top-left corner
POINT WindowScreenOrigin(const Window* w);
POINT ClientScreenOrigin(const Window* w);
Window* TopLevelOf(Window* w);
bool VisibleChain(const Window* w);
// Window origin within its top-level window's backing surface.
POINT OriginInTopLevel(const Window* w);
bool IsDescendant(const Window* ancestor, const Window* w);

// Procedure calls without locks: the window's procedure at the time of the call.
LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Queue operations (messages.cpp).
// The window of device key and character messages in a queue: the thread's focus window (its
// active window, as system keys, when nothing has the focus) at the time the message is taken
// from the queue, so that keys typed right after a tap go where the tap moved the focus.
inline const HWND kFocusWhenTaken = reinterpret_cast<HWND>(~uintptr_t(0xFF));
// The place in `posted` of the queue's next input task: it runs when the thread reaches it.
inline const HWND kInputTaskWhenTaken = reinterpret_cast<HWND>(~uintptr_t(0xFE));
bool PostToQueue(const std::shared_ptr<MessageQueue>& queue, const MSG& message, bool front = false);
// Runs `task` on the thread of `window` and returns its result (directly when that is the
// calling thread); 0 when the thread has ended.
LRESULT RunOnWindowThread(HWND window, const std::function<LRESULT()>& task);
// Places `task` in the queue's posted input (InjectButtonAction); false when the queue is gone
// or full.
bool PostInputTask(const std::shared_ptr<MessageQueue>& queue, std::function<void()> task);
// Runs `task` on that thread without waiting.
bool PostTaskToQueue(const std::shared_ptr<MessageQueue>& queue, std::function<LRESULT()> task);
void NoteQueueChange(MessageQueue& queue);  // WaitLock held
void RemovePostedFor(HWND window);
// Serves every message sent to the calling thread; true when there was one.
bool ServeSentMessages(MessageQueue& queue);
// Waits until something arrives for the queue after the state `seen`, until `handles` or
// until `timeout` (for MsgWaitForMultipleObjects); returns like WaitForObjects.
DWORD WaitForQueue(MessageQueue& queue, uint64_t seen, DWORD count, const HANDLE* handles, BOOL waitAll,
                   DWORD milliseconds, DWORD wakeMask);

// Painting state (painting.cpp), TreeLock held.
void InvalidateClient(Window* w, const gdi::Region& region, bool erase);
void ValidateClient(Window* w, const gdi::Region* region);
bool NeedsPaint(const Window* w);
void NotePaintChange(Window* w, bool hadPaint);
void ResizeBackingSurface(Window* top);
// Repaints the frame of a window (border, caption, scroll bars) into its backing surface.
void DrawNonClient(Window* w);
// The top-level window's visible region of a window in backing-surface coordinates.
gdi::Region VisibleRegion(const Window* w, bool clientOnly);

// Timers of a window that is going away.
void KillWindowTimers(HWND window);
// Focus, activation and capture of a window that is going away or hidden (focus.cpp).
void ForgetWindowState(HWND window);
HWND InputCapture();
void ActivateAfterLoss(HWND lost);

// Cross-process windows (remote_windows.cpp).
void StartWindowServiceOnce();

}  // namespace platform::user
