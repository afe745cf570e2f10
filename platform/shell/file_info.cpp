// SHGetFileInfo: display names, shell attributes and system icons of device files.
#include <string_view>

#include "platform/files.h"
#include "platform/files/name_fold.h"
#include "platform/shell.h"
#include "platform/shell/shortcut_file.h"

namespace {

constexpr std::u16string_view kShortcutSuffix = u".lnk";
constexpr std::u16string_view kProgramSuffix = u".exe";
constexpr std::u16string_view kRootDisplayName = u"My Device";
constexpr UINT kUnsupportedFlags = SHGFI_ICON | SHGFI_TYPENAME;

// The text must be longer than the suffix, so a file named just ".lnk" is no shortcut.
// SHGetFileInfo relies on this when it strips the suffix: at least one character is left.
bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix) {
    return text.size() > suffix.size() &&
           platform::files::EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Trailing separators go first, so "\Temp\" gives "Temp". A path of separators alone gives an
// empty view, which SHGetFileInfo shows as kRootDisplayName. The view points into the caller's
// string.
std::u16string_view LastComponent(std::u16string_view path) {
    while (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.remove_suffix(1);
    size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

int IconOf(std::u16string_view name, DWORD attributes, UINT flags) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // The temporary bit on a directory stands for a storage card, here and in ShellAttributes.
        // It is tested before SHGFI_OPENICON, so a card has no open form.
        if (attributes & FILE_ATTRIBUTE_TEMPORARY) return platform::kIconStorageCard;
        return (flags & SHGFI_OPENICON) ? platform::kIconOpenFolder : platform::kIconFolder;
    }
    return EndsWithNoCase(name, kProgramSuffix) ? platform::kIconProgram : platform::kIconDocument;
}

// A shortcut shows its target's icon; one whose target cannot be read, a document's.
int ShortcutIcon(LPCWSTR path, UINT flags) {
    std::u16string target;
    if (platform::shell::ReadShortcutTarget(path, &target) != ERROR_SUCCESS) return platform::kIconDocument;
    // With its quotes left on, a target would miss the ".exe" test in IconOf. The size test keeps
    // a lone quote from counting as both ends.
    if (target.size() >= 2 && target.front() == u'"' && target.back() == u'"')
        target = target.substr(1, target.size() - 2);
    DWORD attributes = GetFileAttributesW(target.c_str());
    // A target that is gone still gets an icon by its name: a program's for ".exe", else a
    // document's.
    if (attributes == INVALID_FILE_ATTRIBUTES) attributes = FILE_ATTRIBUTE_NORMAL;
    return IconOf(target, attributes, flags);
}

DWORD ShellAttributes(DWORD attributes, bool shortcut) {
    DWORD result = SFGAO_FILESYSTEM;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) result |= SFGAO_FOLDER;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_TEMPORARY))
        result |= SFGAO_REMOVABLE;
    if (attributes & FILE_ATTRIBUTE_READONLY) result |= SFGAO_READONLY;
    if (attributes & FILE_ATTRIBUTE_HIDDEN) result |= SFGAO_HIDDEN;
    if (shortcut) result |= SFGAO_LINK;
    return result;
}

DWORD_PTR Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

DWORD_PTR SHGetFileInfo(LPCWSTR path, DWORD attributes, SHFILEINFO* info, UINT infoSize, UINT flags) {
    if (!path || !info || infoSize < sizeof(SHFILEINFO)) return Fail(ERROR_INVALID_PARAMETER);
    if (flags & kUnsupportedFlags) return Fail(ERROR_NOT_SUPPORTED);
    std::u16string_view name = LastComponent(path);
    // With this flag the caller's attributes stand and the path need not exist.
    if (!(flags & SHGFI_USEFILEATTRIBUTES)) {
        attributes = GetFileAttributesW(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) return 0;  // the files layer's error stands
    }
    // A folder named "x.lnk" stays a folder and keeps its full name.
    bool shortcut = !(attributes & FILE_ATTRIBUTE_DIRECTORY) && EndsWithNoCase(name, kShortcutSuffix);

    *info = SHFILEINFO{};
    if (flags & SHGFI_DISPLAYNAME) {
        std::u16string_view display = name;
        if (display.empty()) display = kRootDisplayName;
        if (shortcut) display.remove_suffix(kShortcutSuffix.size());
        // Only a name taken from the attributes alone was never checked by the files layer.
        if (display.size() >= size_t(MAX_PATH)) return Fail(ERROR_FILENAME_EXCED_RANGE);
        // copy() writes no terminator, so it is added after; the length check keeps its index
        // below MAX_PATH.
        display.copy(info->szDisplayName, display.size());
        info->szDisplayName[display.size()] = 0;
    }
    if (flags & SHGFI_ATTRIBUTES) info->dwAttributes = ShellAttributes(attributes, shortcut);
    if (flags & SHGFI_SYSICONINDEX) {
        // Under SHGFI_USEFILEATTRIBUTES the shortcut is not opened and gets the icon of its own
        // name.
        info->iIcon = shortcut && !(flags & SHGFI_USEFILEATTRIBUTES) ? ShortcutIcon(path, flags)
                                                                     : IconOf(name, attributes, flags);
    }
    // A failed look at a shortcut's target may have set an error although this call succeeds.
    SetLastError(ERROR_SUCCESS);
    return (flags & SHGFI_SYSICONINDEX) ? reinterpret_cast<DWORD_PTR>(platform::kSystemImageList) : 1;
}
