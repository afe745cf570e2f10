// The in-place "EDIT" of a tree or list item's label. Enter and a lost focus end it with the
// text, Esc without; the owner hears of the end once, after the edit has let go of the focus.
#pragma once

#include <functional>
#include <string>

#include "platform/user.h"

namespace platform::controls {

class LabelEditor {
  public:
    // The edited text, or null when the edit was cancelled.
    using EndHandler = std::function<void(const std::u16string* text)>;

    LabelEditor() = default;
    ~LabelEditor();
    LabelEditor(const LabelEditor&) = delete;
    LabelEditor& operator=(const LabelEditor&) = delete;

    // A bordered edit child of `owner` over `rect` holding `text`, all selected and focused; null
    // when it cannot be made.
    HWND Begin(HWND owner, RECT rect, const std::u16string& text, HFONT font, EndHandler onEnd);
    // Ends an edit that runs (nothing otherwise): the handler runs, then the edit is destroyed.
    void End(bool cancel);
    HWND Edit() const { return edit_; }

  private:
    static LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND owner_ = nullptr;
    HWND edit_ = nullptr;
    WNDPROC previous_ = nullptr;
    EndHandler onEnd_;
};

}  // namespace platform::controls
