/*
 * Edits a UTF-16 string through an anchor and a caret and remembers one undoable change as a
 * position, the length put in and the text taken out. Replace and Delete update that step before
 * they touch the text, because it needs the characters about to go. Undo swaps the two sides of
 * the step, which makes it its own inverse.
 */
#include "platform/controls/edit_buffer.h"

#include <algorithm>

namespace platform::controls {

std::u16string EditBuffer::SelectedText() const {
    return text_.substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

size_t EditBuffer::SnapToCharacter(size_t position) const {
    position = std::min(position, text_.size());
    // In "a\r\nb", position 2 lies inside the pair and becomes 1.
    if (position > 0 && position < text_.size() && text_[position - 1] == u'\r' && text_[position] == u'\n')
        --position;
    return position;
}

void EditBuffer::Select(size_t anchor, size_t caret) {
    anchor_ = SnapToCharacter(anchor);
    caret_ = SnapToCharacter(caret);
}

void EditBuffer::SetText(std::u16string_view text) {
    text_.assign(text);
    anchor_ = caret_ = 0;
    EmptyUndo();
}

long EditBuffer::Replace(std::u16string_view text, bool undoable, Edit kind, size_t limit) {
    const size_t start = SelectionStart();
    const size_t end = SelectionEnd();
    const size_t kept = text_.size() - (end - start);
    // SetText ignores the limit, so `kept` may exceed it; the room is then 0 instead of a wrapped
    // difference. With limit 10 and 3 of 8 characters selected, 5 are kept and 5 may go in.
    const size_t room = limit > kept ? limit - kept : 0;
    const std::u16string_view insert = text.substr(0, std::min(text.size(), room));
    if (start == end && insert.empty()) return -1;
    if (!undoable) {
        // The old step's position would no longer fit the changed text.
        EmptyUndo();
    } else if (kind == Edit::Typing && start == end && undo_.valid && undo_.kind == Edit::Typing &&
               start == undo_.position + undo_.insertedLength) {
        // After "ab" typed at 4 the step covers 4 to 6, so a key typed at 6 extends it, while one
        // typed elsewhere starts a new step.
        undo_.insertedLength += insert.size();
    } else {
        undo_ = UndoStep{true, start, insert.size(), text_.substr(start, end - start), kind};
    }
    text_.replace(start, end - start, insert);
    anchor_ = caret_ = start + insert.size();
    return long(insert.size());
}

void EditBuffer::Delete(size_t from, size_t to, Edit kind) {
    std::u16string deleted = text_.substr(from, to - from);
    // With "abc" typed at 4, Backspace at 7 deletes 6 to 7 and leaves an inserted length of 2. The
    // test on `from` keeps the merge within the typed text.
    const bool typedRun = undo_.valid && undo_.kind == Edit::Typing && kind == Edit::Deleting &&
                          to == undo_.position + undo_.insertedLength && from >= undo_.position;
    const bool deleteRun =
        undo_.valid && undo_.kind == Edit::Deleting && kind == Edit::Deleting && undo_.insertedLength == 0;
    if (typedRun) {
        // Backspace over what was just typed takes it out of the same step.
        undo_.insertedLength -= to - from;
    } else if (deleteRun && to == undo_.position) {
        // Backspace moves leftwards, so its character goes in front; the Delete key below stays in
        // place and appends.
        undo_.removed.insert(0, deleted);
        undo_.position = from;
    } else if (deleteRun && from == undo_.position) {
        undo_.removed += deleted;
    } else {
        undo_ = UndoStep{true, from, 0, std::move(deleted), kind};
    }
    text_.erase(from, to - from);
    anchor_ = caret_ = from;
}

bool EditBuffer::DeleteBackward() {
    if (HasSelection()) {
        Delete(SelectionStart(), SelectionEnd(), Edit::Other);
        return true;
    }
    if (caret_ == 0) return false;
    size_t from = caret_ - 1;
    if (from > 0 && text_[from - 1] == u'\r' && text_[from] == u'\n') --from;
    Delete(from, caret_, Edit::Deleting);
    return true;
}

bool EditBuffer::DeleteForward() {
    if (HasSelection()) {
        Delete(SelectionStart(), SelectionEnd(), Edit::Other);
        return true;
    }
    if (caret_ >= text_.size()) return false;
    size_t to = caret_ + 1;
    if (text_[caret_] == u'\r' && to < text_.size() && text_[to] == u'\n') ++to;
    Delete(caret_, to, Edit::Deleting);
    return true;
}

bool EditBuffer::Undo() {
    if (!undo_.valid) return false;
    const size_t position = std::min(undo_.position, text_.size());
    const size_t length = std::min(undo_.insertedLength, text_.size() - position);
    std::u16string inserted = text_.substr(position, length);
    text_.replace(position, length, undo_.removed);
    anchor_ = position;
    caret_ = position + undo_.removed.size();
    // Undoing "ab" typed at 4 leaves a step that removed "ab" and inserted nothing, so the next
    // Undo puts it back. Edit::Other keeps later typing from merging into it.
    undo_ = UndoStep{true, position, undo_.removed.size(), std::move(inserted), Edit::Other};
    return true;
}

}  // namespace platform::controls
