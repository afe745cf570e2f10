/*
 * Turns each question of the file operations into a text and caption, shows them in a yes/no
 * message box and reports the answer as a bool.
 */
#include "platform/shell/file_questions.h"

#include <string>

#include "platform/user.h"

namespace platform::shell {
namespace {

struct QuestionTexts {
    std::u16string text;
    const char16_t* caption;
};

QuestionTexts TextsOf(FileQuestion question, std::u16string_view path) {
    std::u16string name(path);
    switch (question) {
        case FileQuestion::Delete:
            return {u"Delete '" + name + u"'?", u"Confirm Delete"};
        case FileQuestion::ReplaceFile:
            return {u"'" + name + u"' already exists. Replace it?", u"Confirm File Replace"};
        case FileQuestion::MergeFolder:
            return {u"The folder '" + name + u"' already exists. Add the items to it?",
                    u"Confirm Folder Replace"};
    }
    // Reached only by a value outside the enumeration.
    return {name, u""};
}

}  // namespace

bool AskFileQuestion(HWND owner, FileQuestion question, std::u16string_view path) {
    QuestionTexts texts = TextsOf(question, path);
    // Anything but Yes counts as no, including a box that could not be shown, so files are then
    // left alone.
    return MessageBoxW(owner, texts.text.c_str(), texts.caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

}  // namespace platform::shell
