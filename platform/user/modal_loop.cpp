// Modal loops and their scripted answers.
#include <mutex>

#include "platform/user/window_system.h"

namespace {

std::mutex g_sourceLock;
platform::ModalAnswerSource* g_source = nullptr;  // g_sourceLock

}  // namespace

bool platform::RunModalLoop(HWND owner, const std::function<bool()>& done,
                            const std::function<bool(MSG&)>& preTranslate) {
    auto queue = platform::user::CurrentQueue();
    ++queue->modalDepth;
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
            if (preTranslate && preTranslate(message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
            continue;
        }
        if (done()) break;
        WaitMessage();
    }
    --queue->modalDepth;
    return finished;
}

int platform::ModalLoopDepth() {
    return platform::user::CurrentQueue()->modalDepth;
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
