// The text of an edit control with its selection and its one-step undo, independent of any
// window: what the "EDIT" class edits and what its messages query.
#pragma once

#include <string>
#include <string_view>

namespace platform::controls {

// Most characters an edit holds unless EM_LIMITTEXT says otherwise (the platform's default).
constexpr size_t kDefaultEditLimit = 32767;

class EditBuffer {
  public:
    const std::u16string& Text() const { return text_; }
    size_t Size() const { return text_.size(); }

    // The selection runs between the anchor and the caret (the end that moves with Shift).
    size_t Anchor() const { return anchor_; }
    size_t Caret() const { return caret_; }
    size_t SelectionStart() const { return anchor_ < caret_ ? anchor_ : caret_; }
    size_t SelectionEnd() const { return anchor_ < caret_ ? caret_ : anchor_; }
    bool HasSelection() const { return anchor_ != caret_; }
    std::u16string SelectedText() const;
    // Both ends are clamped to the text; a caret inside a CR LF pair moves before it.
    void Select(size_t anchor, size_t caret);

    // Replaces the whole text: selection at the start, undo emptied.
    void SetText(std::u16string_view text);

    // What a replacement did, for the notifications.
    enum class Edit { Typing, Deleting, Other };
    // Replaces the selection with `text` (cut to the room left under `limit`) and puts the
    // caret after it. With `undoable`, the change becomes the undo step, merged into the last
    // step while the user types or deletes on at the same place. Returns the number of
    // characters inserted, or -1 when nothing at all changed.
    long Replace(std::u16string_view text, bool undoable, Edit kind, size_t limit);
    // Deletes one character (a CR LF pair counts as one) before or after the caret, or the
    // selection when there is one; false when there was nothing to delete.
    bool DeleteBackward();
    bool DeleteForward();

    bool CanUndo() const { return undo_.valid; }
    // Puts back what the last step replaced; undoing again redoes it. The restored text is
    // selected. False when there is no step.
    bool Undo();
    void EmptyUndo() { undo_ = UndoStep{}; }

  private:
    struct UndoStep {
        bool valid = false;
        size_t position = 0;
        size_t insertedLength = 0;  // what the step put in, starting at `position`
        std::u16string removed;     // what it took out
        Edit kind = Edit::Other;
    };
    void Delete(size_t from, size_t to, Edit kind);
    size_t SnapToCharacter(size_t position) const;

    std::u16string text_;
    size_t anchor_ = 0;
    size_t caret_ = 0;
    UndoStep undo_;
};

}  // namespace platform::controls
