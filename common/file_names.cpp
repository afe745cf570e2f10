// File names: unique names for new and copied files, extensions, sanitising, and the program's
// own folder.
#include "common/file_utils.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Numbered names run " (1)" to " (9998)"; after " (9999)" the numbering goes on below that
// name: "x (9999) (1)".
constexpr uint32_t kHighestNumber = 9999;
// Nine digits give at most 999999999, which fits 32 bits, so the number built in TakeNumberSuffix
// cannot overflow.
constexpr int kMaxNumberDigits = 9;

// The index just after the last "\" of the text (0 without one).
int32_t NamePartStart(LPCWSTR text, int32_t length) {
    for (int32_t i = length; i > 0; --i) {
        if (text[i - 1] == u'\\') return i;
    }
    return 0;
}

// Returns an index into the whole text, not relative to from. Starting at the name part keeps dots
// in folder names out: "a.b\file" searched from 4 gives -1.
int32_t LastDot(LPCWSTR text, int32_t from, int32_t length) {
    for (int32_t i = length - 1; i >= from; --i) {
        if (text[i] == u'.') return i;
    }
    return -1;
}

// When the base ends with " (n)" (n from 1 to 9998) that suffix is cut and n returned; else 0.
uint32_t TakeNumberSuffix(IDvWideString& base, int32_t nameStart) {
    // For "x (12)" end is 6 and open becomes 2, so there are two digits, the number is 12 and the
    // base is cut to "x".
    const int32_t end = base.length;
    if (end == 0 || base.data[end - 1] != u')') return 0;
    int32_t open = end - 2;
    while (open >= nameStart && base.data[open] != u'(') --open;
    // The bracket and the space before it must both lie in the name part, so a suffix is never
    // matched across a "\".
    if (open < nameStart || open == 0 || open - 1 < nameStart || base.data[open - 1] != u' ') return 0;
    const int32_t digits = end - 1 - (open + 1);
    if (digits < 1 || digits > kMaxNumberDigits) return 0;
    uint32_t number = 0;
    for (int32_t i = open + 1; i < end - 1; ++i) {
        if (base.data[i] < u'0' || base.data[i] > u'9') return 0;
        number = number * 10 + uint32_t(base.data[i] - u'0');
    }
    // A base ending in " (9999)" is left whole, so that further numbers are added behind it
    // instead of replacing it.
    if (number < 1 || number >= kHighestNumber) return 0;
    base.SetLength(open - 1);
    return number;
}

void BuildNumbered(IDvWideString& out, const IDvWideString& base, uint32_t number,
                   const IDvWideString& extension) {
    WCHAR suffix[24];
    const int n = wsprintfW(suffix, u" (%u)", number);
    out.Assign(base.Text(), base.length);
    out.Append(suffix, n);
    out.Append(extension.Text(), extension.length);
}

}  // namespace

// The given name is tried first as it stands, then numbered ones, counting on from a number it
// already carries. If "a (3).txt" is taken, the base is "a", the extension ".txt" and the next
// candidate "a (4).txt".
BOOL MakeUniqueFileName(LPWSTR name, LPCWSTR extension, LPCWSTR folder) {
    if (!name) return FALSE;
    IDvWideString prefix(folder);
    if (prefix.length > 0) prefix.EnsureTrailingChar(u'\\');
    // Working on a copy leaves the caller's buffer untouched until a free name is found.
    const IDvWideString given(name);

    // base + extension is the name part of each candidate.
    IDvWideString base, ext;
    const int32_t nameStart = NamePartStart(given.Text(), given.length);
    if (extension) {
        base.Assign(given.Text(), given.length);
        ext.Assign(extension, -1);
    } else {
        const int32_t dot = LastDot(given.Text(), nameStart, given.length);
        const int32_t split = dot >= 0 ? dot : given.length;
        base.Assign(given.Text(), split);
        ext.Assign(given.Text() + split, given.length - split);
    }
    uint32_t number = TakeNumberSuffix(base, nameStart);

    IDvWideString candidateName, candidate;
    candidateName.Assign(given.Text(), given.length);
    candidateName.Append(extension, lstrlenW(extension));
    for (;;) {
        candidate.Assign(prefix.Text(), prefix.length);
        candidate.Append(candidateName.Text(), candidateName.length);
        // A path the device could not hold counts as a failed search: the name stays as it is.
        if (candidate.length > MAX_PATH - 1) return FALSE;
        // An existing folder of that name also counts as taken. The loop ends on any failed query,
        // and the error code read right after it tells a free name from a folder that cannot be
        // reached.
        if (GetFileAttributesW(candidate.Text()) == INVALID_FILE_ATTRIBUTES) break;
        // After "x (9999)" the next number would be 10000, so that name becomes the new base and
        // counting restarts at 1. It is built without the extension, which the next BuildNumbered
        // call adds once.
        if (++number > kHighestNumber) {
            BuildNumbered(candidateName, base, kHighestNumber, IDvWideString());
            base.Assign(candidateName.Text(), candidateName.length);
            number = 1;
        }
        BuildNumbered(candidateName, base, number, ext);
    }
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return FALSE;
    // A passed extension is cut off again: "a (1).txt" with ".txt" has length 9 and keeps 5 units.
    // The copy takes one more for the terminator. The length check in the loop has already ensured
    // that the name fits MAX_PATH.
    const int32_t keep = candidateName.length - (extension ? ext.length : 0);
    lstrcpynW(name, candidateName.Text(), keep + 1);
    return TRUE;
}

LPCWSTR ReplaceFileExtension(IDvWideString& path, LPCWSTR oldExtension, LPCWSTR newExtension) {
    if (oldExtension) {
        // The search covers the whole path, so for "a.b\c" the compared text is ".b\c", which does
        // not match an extension like ".b" and leaves the path as it is.
        const int32_t dot = LastDot(path.Text(), 0, path.length);
        if (dot < 0 || lstrcmpiW(path.Text() + dot, oldExtension) != 0) return nullptr;
        path.SetLength(dot);
    }
    path.Append(newExtension, lstrlenW(newExtension));
    return path.Text();
}

namespace {

bool IsForbiddenNameUnit(WCHAR unit) {
    switch (unit) {
        case u'\\':
        case u'/':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            return true;
        default:
            return unit < 32;
    }
}

}  // namespace

BOOL IsPlainFileName(LPCWSTR name) {
    // Only the exact names "." and ".." are refused for their dots; ".profile" passes here,
    // although SanitizeFileName would turn it into "_profile".
    if (!name || !name[0] || lstrcmpW(name, u".") == 0 || lstrcmpW(name, u"..") == 0) return FALSE;
    for (LPCWSTR p = name; *p; ++p) {
        if (IsForbiddenNameUnit(*p)) return FALSE;
    }
    return TRUE;
}

// Each unit is replaced by exactly one other, so the length stays the same and the buffer needs no
// spare room. "..\a" becomes "_._a".
BOOL SanitizeFileName(LPWSTR name) {
    if (!name) return FALSE;
    BOOL changed = FALSE;
    if (name[0] == u'.') {
        name[0] = u'_';
        changed = TRUE;
    }
    for (LPWSTR p = name; *p; ++p) {
        if (!IsForbiddenNameUnit(*p)) continue;
        *p = u'_';
        changed = TRUE;
    }
    return changed;
}

void GetModuleFolder(IDvWideString& out) {
    WCHAR path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    out.Assign(nullptr, 0);
    // A count that reaches the buffer size means the path was cut, so the result stays empty
    // rather than naming a wrong folder.
    if (n == 0 || n >= DWORD(MAX_PATH)) return;
    out.Assign(path, NamePartStart(path, int32_t(n)));
}
