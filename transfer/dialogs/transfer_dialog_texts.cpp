/*
 * Turns names and folders supplied by the caller into text for the transfer dialogs: a quoted
 * one-line list, full remote paths, and a warning box. Both list builders skip null and empty
 * entries, so the result can hold fewer names than the input. The list text is replaced on each
 * call, while the remote paths are added to whatever the output array already holds.
 */
#include "transfer/dialogs/transfer_dialog_texts.h"

#include "common/kit/window_error_message.h"
#include "platform/text.h"
#include "platform/user.h"

void JoinQuotedFileList(const IDvStringArray& list, IDvWideString* text) {
    text->Assign(nullptr, 0);
    for (int32_t i = 0; i < list.count; ++i) {
        LPCWSTR entry = list.items[i];
        if (entry == nullptr || entry[0] == 0) continue;
        // Testing the text rather than the index avoids a leading comma when the first entries
        // were skipped.
        if (text->length > 0) text->Append(u",", 1);
        text->Append(u"\"", 1);
        // Runs between quotes go in whole; each quote gets its backslash.
        LPCWSTR run = entry;
        // The terminator also flushes the last run before the loop ends: a"b gives the run a, then
        // \", then the run b.
        for (LPCWSTR c = entry;; ++c) {
            if (*c != 0 && *c != u'"') continue;
            if (c > run) text->Append(run, int32_t(c - run));
            if (*c == 0) break;
            text->Append(u"\\\"", 2);
            run = c + 1;
        }
        text->Append(u"\"", 1);
    }
}

void PrefixRemoteFiles(LPCWSTR folder, const IDvStringArray& names, IDvStringArray& out) {
    IDvWideString prefix(folder);
    if (prefix.length > 0) {
        bool slash = false, backslash = false;
        for (int32_t i = 0; i < prefix.length; ++i) {
            slash = slash || prefix.Text()[i] == u'/';
            backslash = backslash || prefix.Text()[i] == u'\\';
        }
        // "C:\tmp" gets a backslash; "/srv", "a/b\c" and plain "docs" get "/". An empty folder
        // stays empty, so its names go out bare.
        prefix.EnsureTrailingChar(!slash && backslash ? u'\\' : u'/');
    }
    IDvWideString request;
    for (int32_t i = 0; i < names.count; ++i) {
        LPCWSTR name = names.items[i];
        if (name == nullptr || name[0] == 0) continue;
        request.Assign(prefix.Text(), prefix.length);
        request.Append(name, lstrlenW(name));
        out.Add(request.Text());
    }
}

void ShowSsh2OnlyModeMessage(HWND owner, LPCWSTR modeName) {
    static const char16_t kTail[] =
        u" ] can only be used in SSH2 sessions. Please select a different file transfer mode.";
    IDvWideString text;
    text.Assign(u"[ ", 2);
    if (modeName != nullptr) text.Append(modeName, lstrlenW(modeName));
    text.Append(kTail, int32_t(std::size(kTail) - 1));
    MessageBoxW(owner, text.Text(), kErrorCaption, MB_ICONEXCLAMATION);
}
