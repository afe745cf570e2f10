#include "terminal/session/session_macro.h"

#include <atomic>
#include <new>

#include "terminal/links/link_status.h"
#include "terminal/screen/macro_runner.h"
#include "terminal/screen/screen_data_textterm.h"
#include "terminal/session/terminal_session.h"

namespace {

constexpr DWORD kRunnerStopWaitMs = 500;

std::atomic_ref<IDvMacroRunner*> Slot(IDvTerminalSession& session) {
    return std::atomic_ref<IDvMacroRunner*>(session.macroRunner);
}

}  // namespace

bool QueueMacroLine(IDvTerminalSession& session, const WCHAR* text, int32_t length, bool literal) {
    IDvMacroRunner* runner = session.macroRunner;
    if (runner == nullptr) {
        runner = new (std::nothrow) IDvMacroRunner(&session.window);
        if (runner == nullptr) return false;
        Slot(session).store(runner);
    }
    if (session.screen != nullptr) session.screen->macroSlot = &session.macroRunner;
    return runner->AddLine(text, length, literal);
}

bool StartMacroRunner(IDvTerminalSession& session) {
    return session.macroRunner != nullptr && session.macroRunner->Start();
}

bool DeleteMacroRunner(IDvTerminalSession& session) {
    // Out of the slot first: a finish post served while this waits finds no runner, and the
    // receive thread's matcher, which reads the slot inside the screen lock, no longer sees it.
    IDvMacroRunner* runner = Slot(session).exchange(nullptr);
    if (runner == nullptr) return true;
    runner->RequestStop();
    // Passing through the screen lock waits out a matcher that read the slot just before.
    // (The text screen's lock serves the requests sent to this thread while it waits.)
    if (auto* screen = dynamic_cast<IDvScreenData_TextTerm*>(session.screen)) {
        screen->EnterLock();
        LeaveCriticalSection(&screen->lock);
    }
    if (!WaitForLinkThread(runner->Thread(), kRunnerStopWaitMs)) return false;
    delete runner;
    return true;
}

void OnMacroFinished(IDvTerminalSession& session, uint32_t serial) {
    // A stopped runner's late post must not delete the runner that replaced it.
    if (session.macroRunner != nullptr && session.macroRunner->Serial() == serial) DeleteMacroRunner(session);
}
