/*
 * Runs a modal loop whose end test also plays the scripted answer, at most one step per call and
 * only when the queue is idle.
 */
#include "platform/user/dialog_modal.h"

namespace platform::user {
namespace {

bool QueueIdle() {
    // The high word holds the kinds of message now waiting.
    return HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0;
}

}  // namespace

bool RunScriptedModal(HWND window, ModalScript script, const ModalAnswer& answer,
                      const std::function<bool()>& ended, const std::function<void(INT_PTR)>& endWith,
                      const std::function<bool(MSG&)>& preTranslate, ModalInput input) {
    enum class Step { Drive, Answer, Done } step = script == ModalScript::Answered ? Step::Drive : Step::Done;
    auto done = [&] {
        if (ended() || !IsWindow(window)) return true;
        if (step == Step::Done || !QueueIdle()) return false;
        if (step == Step::Drive) {
            // The step advances before the callback runs, so `drive` is not run twice.
            step = Step::Answer;
            if (answer.drive) {
                answer.drive(window);
                return ended() || !IsWindow(window);
            }
        }
        step = Step::Done;
        endWith(answer.result);
        return ended() || !IsWindow(window);
    };
    return RunModalLoop(window, done, preTranslate, input);
}

}  // namespace platform::user
