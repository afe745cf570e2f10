// Scripted answers for every modal loop of the device: message boxes, dialogs, popup menus and
// input boxes take the next answer in order. A modal with no answer left, or of another kind
// than the next answer, is reported as a failure and ends at once with its cancel result, so
// that no test ever waits on a modal loop.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/user.h"

namespace platform::testing {

using FailureReporter = std::function<void(const std::string& message)>;

class ModalScript : public ModalAnswerSource {
  public:
    explicit ModalScript(FailureReporter report) : report_(std::move(report)) {}

    // The next message box returns `result` (IDOK...IDNO). `drive`, when given, runs first
    // inside the box's loop with the box's window (it may press a button itself).
    void AnswerMessageBox(int result, std::function<void(HWND box)> drive = nullptr);
    // The next dialog runs `drive` once it is initialised and idle (find and drive its controls
    // there), then ends with `result` unless it ended itself meanwhile.
    void AnswerDialog(INT_PTR result, std::function<void(HWND dialog)> drive = nullptr);
    // The next popup menu opens the cascade to `command` and chooses it; a command that is not
    // in the menu (or is greyed) is a failure and cancels the menu.
    void AnswerPopupMenu(UINT command);
    void CancelPopupMenu();
    // The next popup menu runs `drive` with its first popup window (inject keys or taps there);
    // it is cancelled when the queue is idle again and nothing was chosen.
    void DrivePopupMenu(std::function<void(HWND popup)> drive);
    void AnswerInputBox(INT_PTR result, std::function<void(HWND box)> drive = nullptr);

    // Answers not yet used, and what every modal that asked described (caption, text or items).
    size_t Pending() const;
    std::vector<std::u16string> Asked() const;

    bool NextAnswer(ModalKind kind, const std::u16string& what, ModalAnswer* answer) override;

  private:
    struct Entry {
        ModalKind kind;
        ModalAnswer answer;
    };
    void Push(ModalKind kind, ModalAnswer answer);
    void Report(const std::string& message) const;

    FailureReporter report_;
    mutable std::mutex lock_;
    std::deque<Entry> entries_;
    std::vector<std::u16string> asked_;
};

const char* ModalKindName(ModalKind kind);

}  // namespace platform::testing
