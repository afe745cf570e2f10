// Searches: FindFirstFileW and its family, and the storage-card enumeration.
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/files/device_path.h"
#include "platform/files/file_attributes.h"
#include "platform/files/file_time.h"
#include "platform/files/name_fold.h"
#include "platform/files/wildcard.h"
#include "platform/kernel/kernel_object.h"

namespace platform::files {
namespace {

// One match with its attributes already worked out, so that later steps of the search need neither
// the host folder nor the registry.
struct FoundEntry {
    std::u16string name;
    DWORD attributes;
    struct stat info;
};

// The matches are taken when the search starts, as a snapshot of the folder.
class FileSearch : public KernelObject {
  public:
    explicit FileSearch(std::vector<FoundEntry> entries) : entries_(std::move(entries)) {}

    // Hands out the next match and moves on. At the end it returns false and leaves the caller's
    // record untouched. The record is cleared before it is filled, which also puts the terminating
    // zero after the copied name.
    bool Next(WIN32_FIND_DATAW* data) {
        std::lock_guard guard(lock_);
        if (next_ >= entries_.size()) return false;
        const FoundEntry& entry = entries_[next_++];
        *data = WIN32_FIND_DATAW{};
        data->dwFileAttributes = entry.attributes;
        data->ftCreationTime = FileTimeFromTimespec(entry.info.st_mtim);
        data->ftLastAccessTime = FileTimeFromTimespec(entry.info.st_atim);
        data->ftLastWriteTime = FileTimeFromTimespec(entry.info.st_mtim);
        // Folders report size 0, not the host's size of the directory itself. A file of 5 GiB is
        // split into high part 1 and low part 0x40000000.
        uint64_t size = S_ISDIR(entry.info.st_mode) ? 0 : uint64_t(entry.info.st_size);
        data->nFileSizeHigh = DWORD(size >> 32);
        data->nFileSizeLow = DWORD(size);
        // Listed names are shorter than MAX_PATH (ListFolder leaves longer ones out).
        std::copy(entry.name.begin(), entry.name.end(), data->cFileName);
        return true;
    }

  private:
    // Guards next_, so threads that share a search handle do not get the same entry twice or skip
    // one.
    std::mutex lock_;
    std::vector<FoundEntry> entries_;
    size_t next_ = 0;
};

HANDLE FailHandle(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// Orders names by their case-folded characters, and a name before its longer extensions: data
// comes before data1. Names that differ only in case count as equal.
bool FoldedLess(const FoundEntry& a, const FoundEntry& b) {
    size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = FoldCase(a.name[i]), y = FoldCase(b.name[i]);
        if (x != y) return x < y;
    }
    return a.name.size() < b.name.size();
}

// Delivers the first match and creates the handle for the rest. The caller has checked data for
// null. An empty result gets no handle, only noneError, which differs between file and card
// searches.
HANDLE StartSearch(std::vector<FoundEntry> entries, WIN32_FIND_DATAW* data, DWORD noneError) {
    if (entries.empty()) return FailHandle(noneError);
    auto search = std::make_shared<FileSearch>(std::move(entries));
    search->Next(data);
    HANDLE handle = InsertHandle(search);
    SetLastError(ERROR_SUCCESS);
    return handle;
}

}  // namespace
}  // namespace platform::files

using namespace platform::files;

// Resolves the folder and splits off the name pattern, lists the folder, keeps the matching
// entries with their attributes, and sorts them. All of this happens before the first result is
// returned, so FindNextFileW only walks the finished list.
HANDLE FindFirstFileExW(LPCWSTR pattern, FINDEX_INFO_LEVELS level, void* data, FINDEX_SEARCH_OPS search,
                        void* filter, DWORD flags) {
    if (level != FindExInfoStandard || filter || flags || !data ||
        (search != FindExSearchNameMatch && search != FindExSearchLimitToDirectories)) {
        return FailHandle(ERROR_INVALID_PARAMETER);
    }
    ResolvedPath folder;
    std::u16string namePattern;
    if (DWORD error = ResolveDevicePath(pattern, NameUse::Pattern, &folder, &namePattern))
        return FailHandle(error);
    if (!folder.exists || !S_ISDIR(folder.info.st_mode)) return FailHandle(ERROR_PATH_NOT_FOUND);
    std::vector<FolderEntry> listed;
    if (DWORD error = ListFolder(folder, &listed)) return FailHandle(error);

    bool deviceRoot = folder.area == Area::Device && folder.IsFolderItself();
    std::vector<std::u16string> cards;
    // Only entries directly in the device root can be storage cards; for other folders the list
    // stays empty.
    if (deviceRoot) cards = StorageCardNames();
    std::vector<FoundEntry> found;
    for (FolderEntry& entry : listed) {
        if (search == FindExSearchLimitToDirectories && !S_ISDIR(entry.info.st_mode)) continue;
        if (!MatchesPattern(namePattern, entry.name)) continue;
        // Seen from the device root, the program folder would inherit the root's area. Giving it
        // its own makes AttributesOf report it as read-only, as a direct query by name relies on
        // the area too.
        Area area = (deviceRoot && entry.host == "Program Files") ? Area::ProgramFiles : folder.area;
        DWORD attributes = AttributesOf(area, deviceRoot, entry.name, entry.info, cards);
        // The name is moved out here, after the match and the attributes have used it.
        found.push_back(FoundEntry{std::move(entry.name), attributes, entry.info});
    }
    std::sort(found.begin(), found.end(), FoldedLess);
    return StartSearch(std::move(found), static_cast<WIN32_FIND_DATAW*>(data), ERROR_FILE_NOT_FOUND);
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
    return FindFirstFileExW(pattern, FindExInfoStandard, data, FindExSearchNameMatch, nullptr, 0);
}

BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data) {
    std::shared_ptr<FileSearch> object = platform::LookupHandleAs<FileSearch>(search);
    // A handle that is not a search is reported first, even when data is null as well.
    if (!object || !data) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!object->Next(data)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE search) {
    // Checks the kind of object before closing, so a file handle passed by mistake is refused and
    // stays open.
    if (!platform::LookupHandleAs<FileSearch>(search)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(search);
}

// Lists the configured storage cards that are present as top-level folders, in the order of
// StorageCardNames and without sorting. The result is an ordinary FileSearch, so FindNextFileW and
// FindClose work on its handle.
HANDLE FindFirstFlashCard(WIN32_FIND_DATAW* data) {
    if (!data) return FailHandle(ERROR_INVALID_PARAMETER);
    std::vector<std::u16string> cards = StorageCardNames();
    std::vector<FoundEntry> found;
    for (const std::u16string& card : cards) {
        if (!IsValidDeviceName(card)) continue;
        std::u16string path = u"\\" + card;
        ResolvedPath resolved;
        // A configured card without a matching top-level folder is left out and does not fail the
        // search.
        if (ResolveDevicePath(path.c_str(), NameUse::Plain, &resolved) != ERROR_SUCCESS || !resolved.exists ||
            !resolved.topLevel || !S_ISDIR(resolved.info.st_mode)) {
            continue;
        }
        DWORD attributes = AttributesOf(resolved.area, true, resolved.name, resolved.info, cards);
        // Reports the name from the resolved path, not the spelling in the registry.
        found.push_back(FoundEntry{resolved.name, attributes, resolved.info});
    }
    return StartSearch(std::move(found), data, ERROR_NO_MORE_FILES);
}

BOOL FindNextFlashCard(HANDLE search, WIN32_FIND_DATAW* data) {
    return FindNextFileW(search, data);
}
