// Modal loops and their scripted answers.
#include <mutex>

#include "platform/user/window_system.h"

namespace {

std::mutex g_sourceLock;
platform::ModalAnswerSource* g_source = nullptr;  // g_sourceLock

}  // namespace

namespace {

using ModalFrame = platform::user::MessageQueue::ModalFrame;

bool InWindow(HWND window, HWND target) {
    return target == window || IsChild(window, target);
}

// The loop whose `preTranslate` sees `message`: the innermost, unless it takes only its own
// window's messages and the message is for the window of an outer loop.
const ModalFrame& FrameFor(const std::vector<ModalFrame>& frames, const MSG& message) {
    const ModalFrame& inner = frames.back();
    if (!inner.ownWindowOnly || !message.hwnd || InWindow(inner.window, message.hwnd)) return inner;
    for (size_t i = frames.size() - 1; i-- > 0;) {
        if (frames[i].window && InWindow(frames[i].window, message.hwnd)) return frames[i];
    }
    return inner;
}

bool IsAbove(HWND upper, HWND window) {
    for (HWND w = GetWindow(window, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV))
        if (w == upper) return true;
    return false;
}

// A nested dialog or box stands above the modal windows it was opened over, topmost ones too.
// One already in front is left where it is: a move in the window order is news to the window
// (a panel closes when something moves it).
void RaiseAboveOuterModals(const std::vector<ModalFrame>& frames, HWND window) {
    bool outerTopmost = false, covered = false;
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        if (!frames[i].window || !IsWindowVisible(frames[i].window)) continue;
        outerTopmost = outerTopmost || (GetWindowLongW(frames[i].window, GWL_EXSTYLE) & WS_EX_TOPMOST);
        covered = covered || IsAbove(frames[i].window, window);
    }
    if (covered)
        SetWindowPos(window, outerTopmost ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace

bool platform::RunModalLoop(HWND owner, const std::function<bool()>& done,
                            const std::function<bool(MSG&)>& preTranslate, ModalInput input) {
    auto queue = platform::user::CurrentQueue();
    const bool ownWindowOnly = input == ModalInput::OwnWindow;
    queue->modalFrames.push_back(ModalFrame{owner, preTranslate ? &preTranslate : nullptr, ownWindowOnly});
    if (ownWindowOnly && owner && queue->modalFrames.size() > 1)
        RaiseAboveOuterModals(queue->modalFrames, owner);
    bool finished = true;
    while (!done()) {
        // A modal whose owner went away has nothing left to serve.
        if (owner && !IsWindow(owner)) {
            finished = false;
            break;
        }
        MSG message;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The outer loop still has to see it.
                PostQuitMessage(int(message.wParam));
                finished = false;
                break;
            }
            const ModalFrame& frame = FrameFor(queue->modalFrames, message);
            if (frame.preTranslate && (*frame.preTranslate)(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
            continue;
        }
        if (done()) break;
        WaitMessage();
    }
    queue->modalFrames.pop_back();
    return finished;
}

int platform::ModalLoopDepth() {
    return int(platform::user::CurrentQueue()->modalFrames.size());
}

HWND platform::InnermostModalWindow() {
    const auto& frames = platform::user::CurrentQueue()->modalFrames;
    return frames.empty() ? nullptr : frames.back().window;
}

void platform::HideEndedModal(HWND ended) {
    const auto& frames = platform::user::CurrentQueue()->modalFrames;
    if (frames.empty() || frames.back().window == ended) return;  // its own loop ends next
    bool running = false;
    for (const ModalFrame& frame : frames) running = running || frame.window == ended;
    if (!running) return;
    ShowWindow(ended, SW_HIDE);
    if (HWND inner = frames.back().window; inner && IsWindowVisible(inner)) SetForegroundWindow(inner);
}

void platform::SetModalAnswerSource(ModalAnswerSource* source) {
    std::lock_guard guard(g_sourceLock);
    g_source = source;
}

platform::ModalScript platform::TakeModalAnswer(ModalKind kind, const std::u16string& what,
                                                ModalAnswer* answer) {
    ModalAnswerSource* source;
    {
        std::lock_guard guard(g_sourceLock);
        source = g_source;
    }
    if (!source) return ModalScript::NotScripted;
    ModalAnswer taken;
    if (!source->NextAnswer(kind, what, &taken)) return ModalScript::Unanswered;
    if (answer) *answer = std::move(taken);
    return ModalScript::Answered;
}
