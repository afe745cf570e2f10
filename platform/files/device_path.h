// Device paths to host entries. A device path is split at '\' or '/', each component is checked
// against the platform's name rules and matched without case against the entries of its
// folder; the result names one host entry (or the place where a missing leaf would be) inside
// the device root or the read-only program folder.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/unique_fd.h"
#include "platform/types.h"

namespace platform::files {

enum class Area {
    Device,        // below the device root
    ProgramFiles,  // the fixed folder "\Program Files", holding only the program folder
    Program,       // "\Program Files\Pelicanterm": the host folder of the running executable, read-only
};

struct ResolvedPath {
    Area area = Area::Device;
    UniqueFd rootFd;        // the area's host folder (invalid for Area::ProgramFiles)
    UniqueFd parentFd;      // the folder holding the entry (invalid for an area's own folder)
    std::string parent;     // that folder's host path below rootFd, "" for rootFd itself
    std::string leaf;       // the entry's host name: the existing entry's, else the requested one
    std::u16string name;    // the leaf as the device names it ("" for "\")
    std::string requested;  // the leaf's host name as the caller spelled it
    bool exists = false;
    bool isLink = false;    // the entry is a link (followed, it stays inside the root)
    bool topLevel = false;  // an entry of "\" itself
    struct stat info {};    // the entry's host status (following a link), when it exists

    bool IsFolderItself() const { return !parentFd.Valid(); }
    bool ReadOnly() const { return area != Area::Device; }
    std::string Relative() const { return parent.empty() ? leaf : parent + "/" + leaf; }
};

enum class NameUse {
    Plain,    // every component is a name
    Pattern,  // the last component is a find pattern: it may hold '*' and '?' and is not looked up
};

// Returns ERROR_SUCCESS when every folder on the way exists (the leaf may be missing: see
// `exists`); ERROR_PATH_NOT_FOUND for a missing folder, ERROR_INVALID_NAME for a forbidden
// component, ERROR_FILENAME_EXCED_RANGE beyond MAX_PATH, ERROR_ACCESS_DENIED for a link that
// leads outside the root. With NameUse::Pattern, `out` is the folder that holds the pattern's
// names and `pattern` receives the last component (ERROR_FILE_NOT_FOUND when there is none).
DWORD ResolveDevicePath(LPCWSTR path, NameUse use, ResolvedPath* out, std::u16string* pattern = nullptr);

// Opens the resolved entry (creating it with O_CREAT when missing) without following a link
// out of the root.
UniqueFd OpenResolved(const ResolvedPath& path, int flags, unsigned mode = 0);

struct FolderEntry {
    std::string host;     // host name
    std::u16string name;  // device name
    struct stat info {};  // host status, following links that stay inside the root
};

// The entries of a resolved folder as the device lists them: names that are not valid device
// names (invalid UTF-8, forbidden characters) and links that lead outside are left out.
DWORD ListFolder(const ResolvedPath& folder, std::vector<FolderEntry>* entries);

// True when the name is a valid single device name (not a pattern).
bool IsValidDeviceName(std::u16string_view name);

}  // namespace platform::files
