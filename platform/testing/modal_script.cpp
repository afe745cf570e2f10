/*
 * Keeps a first-in, first-out queue of modal answers. The Answer, Drive and Cancel methods add
 * entries through Push, and each modal that opens takes the front one through NextAnswer, which
 * also records what was asked. One mutex guards both the queue and that record. Mismatches and
 * failed menu choices go to the test through Report.
 */
#include "platform/testing/modal_script.h"

namespace platform::testing {
namespace {

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            out += "?";
        }
    }
    return out;
}

}  // namespace

const char* ModalKindName(ModalKind kind) {
    switch (kind) {
        case ModalKind::MessageBox:
            return "message box";
        case ModalKind::Dialog:
            return "dialog";
        case ModalKind::PopupMenu:
            return "popup menu";
        case ModalKind::InputBox:
            return "input box";
    }
    return "modal";
}

void ModalScript::Push(ModalKind kind, ModalAnswer answer) {
    std::lock_guard guard(lock_);
    entries_.push_back(Entry{kind, std::move(answer)});
}

// An empty std::function throws when called, hence the test. Call this without lock_ held, as the
// reporter is the test's own code.
void ModalScript::Report(const std::string& message) const {
    if (report_) report_(message);
}

void ModalScript::AnswerMessageBox(int result, std::function<void(HWND)> drive) {
    Push(ModalKind::MessageBox, ModalAnswer{result, std::move(drive)});
}

void ModalScript::AnswerDialog(INT_PTR result, std::function<void(HWND)> drive) {
    Push(ModalKind::Dialog, ModalAnswer{result, std::move(drive)});
}

void ModalScript::AnswerInputBox(INT_PTR result, std::function<void(HWND)> drive) {
    Push(ModalKind::InputBox, ModalAnswer{result, std::move(drive)});
}

void ModalScript::AnswerPopupMenu(UINT command) {
    ModalAnswer answer;
    answer.result = 0;  // what the menu gives when the command could not be chosen
    // The lambda holds `this` and runs only once the menu is open, so the script must outlive any
    // menu it answers.
    answer.drive = [this, command](HWND) {
        if (!ChoosePopupMenuCommand(command))
            Report("scripted popup menu command " + std::to_string(command) +
                   " is not an enabled item of the menu (or of its submenus)");
    };
    Push(ModalKind::PopupMenu, std::move(answer));
}

void ModalScript::DrivePopupMenu(std::function<void(HWND)> drive) {
    Push(ModalKind::PopupMenu, ModalAnswer{0, std::move(drive)});
}

void ModalScript::CancelPopupMenu() {
    Push(ModalKind::PopupMenu, ModalAnswer{0, nullptr});
}

size_t ModalScript::Pending() const {
    std::lock_guard guard(lock_);
    return entries_.size();
}

std::vector<std::u16string> ModalScript::Asked() const {
    std::lock_guard guard(lock_);
    return asked_;
}

bool ModalScript::NextAnswer(ModalKind kind, const std::u16string& what, ModalAnswer* answer) {
    // Filled in under the lock but reported after it is released: a reporter that calls Pending or
    // Asked would otherwise deadlock on the non-recursive mutex.
    std::string failure;
    {
        std::lock_guard guard(lock_);
        // Recorded before any matching, so Asked also lists modals that got no answer.
        asked_.push_back(what);
        if (entries_.empty()) {
            failure = std::string("unanswered ") + ModalKindName(kind) + " \"" + Narrow(what) +
                      "\": the test's modal script has no answer left";
        } else if (entries_.front().kind != kind) {
            failure = std::string("a ") + ModalKindName(kind) + " \"" + Narrow(what) +
                      "\" opened where the script expected a " + ModalKindName(entries_.front().kind);
            // The mismatched answer is used up too. With a dialog and then a message box scripted,
            // an unexpected menu costs the dialog's answer, and a message box opening next still
            // finds its own. The pop comes after the text above, which reads the front entry's
            // kind.
            entries_.pop_front();
        } else {
            *answer = std::move(entries_.front().answer);
            // This is the one path that fills `*answer`; on false the caller's value is untouched.
            entries_.pop_front();
            return true;
        }
    }
    Report(failure);
    return false;
}

}  // namespace platform::testing
