/*
 * Turns a device path into an open parent folder plus one host name, and lists folders by the same
 * rules. ResolveDevicePath splits and checks the path, picks the area, then walks down folder by
 * folder, matching each component without case. OpenResolved and ListFolder work from its result:
 * an invalid rootFd stands for the fixed folder without a host side, an invalid parentFd for an
 * area's own folder. Most failures come back as platform error codes, while OpenResolved leaves
 * its cause in errno.
 */
#include "platform/files/device_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/errors.h"
#include "platform/files/beneath_open.h"
#include "platform/files/device_root.h"
#include "platform/files/host_error.h"
#include "platform/files/host_name.h"
#include "platform/files/name_fold.h"

namespace platform::files {
namespace {

constexpr std::u16string_view kProgramFilesName = u"Program Files";
constexpr std::u16string_view kProgramFolderName = u"Pelicanterm";
constexpr std::u16string_view kExecutableSuffix = u".exe";
constexpr size_t kMaxHostNameBytes = NAME_MAX;

bool IsSeparator(char16_t c) {
    return c == u'\\' || c == u'/';
}

// Separators cannot occur in a component that SplitPath made, but a host file name may hold a
// backslash, and IsValidDeviceName takes names that were not split.
bool IsForbidden(char16_t c, bool wildcardsAllowed) {
    if (c < 0x20) return true;
    switch (c) {
        case u'<':
        case u'>':
        case u':':
        case u'"':
        case u'|':
        case u'\\':
        case u'/':
            return true;
        case u'*':
        case u'?':
            return !wildcardsAllowed;
        default:
            return false;
    }
}

// Also fills `host` with the UTF-8 name. The length limit here is in bytes: 100 characters of
// three bytes each make 300, too long for a host name although the device path is short enough.
DWORD CheckComponent(std::u16string_view name, bool wildcardsAllowed, std::string* host) {
    if (name == u"." || name == u"..") return ERROR_INVALID_NAME;
    for (char16_t c : name) {
        if (IsForbidden(c, wildcardsAllowed)) return ERROR_INVALID_NAME;
    }
    if (!Utf16ToUtf8(name, host)) return ERROR_INVALID_NAME;
    if (host->size() > kMaxHostNameBytes) return ERROR_FILENAME_EXCED_RANGE;
    return ERROR_SUCCESS;
}

// The size test comes first because the subtraction would wrap for a text shorter than the suffix.
bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix) {
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Reads the entries of an open folder, with their host status when `withStatus` (a name lookup
// needs none). In the program folder an executable "X" is also the device name "X.exe", as the
// programs find each other by that name.
DWORD ReadEntries(int folderFd, int rootFd, const std::string& folderRelative, Area area, bool deviceRoot,
                  bool withStatus, std::vector<FolderEntry>* entries) {
    // A fresh open has its own read position, which a duplicated descriptor would share with
    // folderFd. After fdopendir succeeds, closedir also closes this descriptor.
    int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return ErrorFromErrno(errno);
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        int error = errno;
        ::close(listFd);
        return ErrorFromErrno(error);
    }
    while (dirent* entry = ::readdir(dir)) {
        FolderEntry item;
        item.host = entry->d_name;
        if (item.host == "." || item.host == "..") continue;
        // Names that the device could not spell are skipped, not reported as errors; one of
        // MAX_PATH units would leave no room for the terminator in cFileName.
        if (!Utf8ToUtf16(item.host, &item.name) || item.name.size() >= size_t(MAX_PATH)) continue;
        if (std::any_of(item.name.begin(), item.name.end(), [](char16_t c) { return IsForbidden(c, false); }))
            continue;
        if (deviceRoot && EqualsNoCase(item.name, kProgramFilesName))
            continue;  // shadowed by the fixed folder
        // The program folder needs the status even for a name lookup, since the execute bits
        // decide whether ".exe" is added.
        if (!withStatus && area != Area::Program) {
            entries->push_back(std::move(item));
            continue;
        }
        // An entry may vanish between readdir and this call; it is then left out and the listing
        // goes on.
        if (::fstatat(folderFd, entry->d_name, &item.info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(item.info.st_mode)) {
            // The link is opened by its path from the root, so that a target reached through ".."
            // is still judged against the root and not against this folder.
            std::string relative = folderRelative.empty() ? item.host : folderRelative + "/" + item.host;
            UniqueFd target = OpenBeneath(rootFd, relative, O_PATH);
            if (!target.Valid() || ::fstat(target.Get(), &item.info) != 0) continue;
        }
        // An executable "tool" is listed as "tool.exe", while "tool.EXE" keeps its name. `host`
        // stays "tool", which is how a lookup of "tool.exe" arrives at the real file.
        if (area == Area::Program && S_ISREG(item.info.st_mode) && (item.info.st_mode & 0111) &&
            !EndsWithNoCase(item.name, kExecutableSuffix)) {
            item.name += kExecutableSuffix;
        }
        entries->push_back(std::move(item));
    }
    ::closedir(dir);
    return ERROR_SUCCESS;
}

// Finds the entry of `folderFd` named `name` without regard to case: the entry of exactly that
// name first, else the first matching one in host-name order (so the choice is stable).
bool FindEntry(int folderFd, int rootFd, const std::string& folderRelative, Area area,
               std::u16string_view name, const std::string& hostName, std::string* found) {
    struct stat info;
    // The exact spelling costs one status call and no listing. Links are not followed, so a
    // dangling one still counts as an entry.
    if (::fstatat(folderFd, hostName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        *found = hostName;
        return true;
    }
    std::vector<FolderEntry> entries;
    if (ReadEntries(folderFd, rootFd, folderRelative, area, false, false, &entries) != ERROR_SUCCESS)
        return false;
    const FolderEntry* best = nullptr;
    for (const FolderEntry& entry : entries) {
        // readdir gives no fixed order, hence the smallest host name: with "Readme" and "README"
        // present, "readme" finds "README", as 'E' sorts before 'e'.
        if (EqualsNoCase(entry.name, name) && (!best || entry.host < best->host)) best = &entry;
    }
    if (!best) return false;
    *found = best->host;
    return true;
}

// "\a//b\" gives "a" and "b"; "\" and "" give no components, which means the root. The scan stops
// at MAX_PATH units, however long the string is.
DWORD SplitPath(LPCWSTR path, std::vector<std::u16string>* components) {
    if (!path) return ERROR_INVALID_PARAMETER;
    size_t length = 0;
    while (path[length] != 0) {
        if (++length >= size_t(MAX_PATH)) return ERROR_FILENAME_EXCED_RANGE;
    }
    std::u16string_view text(path, length);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        if (end > start) components->emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

// For a folder on the way, ENOENT means a missing folder, and ENOTDIR that a file stands in its
// place, as in "\a.txt\b".
DWORD OpenFolderError(int error) {
    return (error == ENOENT || error == ENOTDIR) ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(error);
}

}  // namespace

// The empty name is refused here because CheckComponent would accept it.
bool IsValidDeviceName(std::u16string_view name) {
    std::string host;
    return !name.empty() && CheckComponent(name, false, &host) == ERROR_SUCCESS;
}

DWORD ResolveDevicePath(LPCWSTR path, NameUse use, ResolvedPath* out, std::u16string* pattern) {
    *out = ResolvedPath();
    std::vector<std::u16string> components;
    if (DWORD error = SplitPath(path, &components)) return error;
    std::vector<std::string> hostNames(components.size());
    // All components are checked before any lookup, so a forbidden character in the last one gives
    // ERROR_INVALID_NAME even when a folder before it is missing.
    for (size_t i = 0; i < components.size(); ++i) {
        bool isPattern = use == NameUse::Pattern && i + 1 == components.size();
        if (DWORD error = CheckComponent(components[i], isPattern, &hostNames[i])) return error;
    }
    // "\Temp\*.txt" leaves "Temp" to resolve and hands out "*.txt". A trailing separator adds no
    // component, so "\Temp\" makes "Temp" itself the pattern.
    if (use == NameUse::Pattern) {
        if (components.empty()) return ERROR_FILE_NOT_FOUND;
        if (pattern) *pattern = std::move(components.back());
        components.pop_back();
        hostNames.pop_back();
    }

    size_t index = 0;
    out->rootFd = OpenDeviceRoot();
    if (!out->rootFd.Valid()) return ErrorFromErrno(errno);
    if (!components.empty() && EqualsNoCase(components[0], kProgramFilesName)) {
        // The fixed folder has no host folder; OpenResolved answers the invalid descriptor with
        // EACCES.
        out->rootFd.Reset();
        out->area = Area::ProgramFiles;
        if (components.size() == 1) {
            out->exists = true;
            out->topLevel = true;
            out->name = kProgramFilesName;
            // Only the mode is set; size and times stay zero.
            out->info.st_mode = S_IFDIR | 0555;
            return ERROR_SUCCESS;
        }
        if (!EqualsNoCase(components[1], kProgramFolderName)) {
            if (components.size() > 2) return ERROR_PATH_NOT_FOUND;
            out->name = components[1];
            out->leaf = out->requested = hostNames[1];
            return ERROR_SUCCESS;  // a missing entry of the fixed folder
        }
        out->area = Area::Program;
        out->rootFd = OpenProgramFolder();
        if (!out->rootFd.Valid()) return ERROR_PATH_NOT_FOUND;
        index = 2;
        if (components.size() == 2) {
            // Returning before parentFd is set is what makes IsFolderItself() true; the same holds
            // for "\" below.
            out->exists = ::fstat(out->rootFd.Get(), &out->info) == 0;
            out->name = kProgramFolderName;
            return out->exists ? ERROR_SUCCESS : ErrorFromErrno(errno);
        }
    }
    if (index == components.size()) {  // "\" itself
        out->exists = ::fstat(out->rootFd.Get(), &out->info) == 0;
        return out->exists ? ERROR_SUCCESS : ErrorFromErrno(errno);
    }

    // A duplicate, because `folder` moves down with the walk while rootFd must stay at the top for
    // OpenBeneath.
    UniqueFd folder(::fcntl(out->rootFd.Get(), F_DUPFD_CLOEXEC, 0));
    std::string relative;
    // For "\temp\a\x" `relative` grows from "" to "Temp" to "Temp/a", built from the spellings
    // found on the host.
    for (; index < components.size(); ++index) {
        bool last = index + 1 == components.size();
        if (last) out->requested = hostNames[index];
        std::string found;
        if (!FindEntry(folder.Get(), out->rootFd.Get(), relative, out->area, components[index],
                       hostNames[index], &found)) {
            if (!last) return ERROR_PATH_NOT_FOUND;
            out->leaf = hostNames[index];
            out->name = components[index];
            break;
        }
        if (!last) {
            relative = relative.empty() ? found : relative + "/" + found;
            // Opened from the root by the whole path, not from `folder`: a link may lead up and
            // across as long as it stays below rootFd.
            UniqueFd next = OpenBeneath(out->rootFd.Get(), relative, O_RDONLY | O_DIRECTORY);
            if (!next.Valid()) return OpenFolderError(errno);
            folder = std::move(next);
            continue;
        }
        out->leaf = found;
        if (!Utf8ToUtf16(found, &out->name)) out->name = components[index];
        if (::fstatat(folder.Get(), found.c_str(), &out->info, AT_SYMLINK_NOFOLLOW) != 0) {
            return ErrorFromErrno(errno);
        }
        out->exists = true;
        if (S_ISLNK(out->info.st_mode)) {
            out->isLink = true;
            std::string linkRelative = relative.empty() ? found : relative + "/" + found;
            UniqueFd target = OpenBeneath(out->rootFd.Get(), linkRelative, O_PATH);
            if (!target.Valid()) {
                if (errno != ENOENT) return ErrorFromErrno(errno);
                // isLink stays true and `info` keeps the link's own status, so read `info` only
                // when `exists` is set.
                out->exists = false;  // a dangling link inside the root: creating follows it
            } else if (::fstat(target.Get(), &out->info) != 0) {
                return ErrorFromErrno(errno);
            }
        }
    }
    // Must come before `relative` is moved away. It also holds for a missing leaf directly under
    // "\".
    out->topLevel = out->area == Area::Device && relative.empty();
    out->parent = std::move(relative);
    out->parentFd = std::move(folder);
    return ERROR_SUCCESS;
}

UniqueFd OpenResolved(const ResolvedPath& path, int flags, unsigned mode) {
    if (!path.rootFd.Valid()) {
        errno = EACCES;
        return UniqueFd();
    }
    if (path.IsFolderItself()) return UniqueFd(::openat(path.rootFd.Get(), ".", flags | O_CLOEXEC));
    if (path.isLink) return OpenBeneath(path.rootFd.Get(), path.Relative(), flags, mode);
    // Relative to the kept parent descriptor, so renaming a folder above does not redirect it.
    // O_NOFOLLOW covers a link put in the entry's place since it was resolved.
    return UniqueFd(::openat(path.parentFd.Get(), path.leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
}

// Appends to `entries` in no sorted order, without clearing it first.
DWORD ListFolder(const ResolvedPath& folder, std::vector<FolderEntry>* entries) {
    if (folder.area == Area::ProgramFiles) {
        UniqueFd program = OpenProgramFolder();
        FolderEntry entry;
        if (program.Valid() && ::fstat(program.Get(), &entry.info) == 0) {
            entry.host = "Pelicanterm";
            entry.name = kProgramFolderName;
            entries->push_back(std::move(entry));
        }
        return ERROR_SUCCESS;
    }
    UniqueFd fd = OpenResolved(folder, O_RDONLY | O_DIRECTORY);
    if (!fd.Valid()) return OpenFolderError(errno);
    bool deviceRoot = folder.area == Area::Device && folder.IsFolderItself();
    DWORD error = ReadEntries(fd.Get(), folder.rootFd.Get(), folder.IsFolderItself() ? "" : folder.Relative(),
                              folder.area, deviceRoot, true, entries);
    // Stands in for any host folder of that name, which ReadEntries has skipped, so the name
    // appears once.
    if (error == ERROR_SUCCESS && deviceRoot) {
        FolderEntry fixed;
        fixed.host = "Program Files";
        fixed.name = kProgramFilesName;
        fixed.info.st_mode = S_IFDIR | 0555;
        entries->push_back(std::move(fixed));
    }
    return error;
}

}  // namespace platform::files
