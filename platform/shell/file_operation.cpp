// SHFileOperationW: moving, copying, deleting and renaming files and whole folders over the
// device file calls.
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/files/device_path.h"
#include "platform/files/name_fold.h"
#include "platform/shell.h"
#include "platform/shell/file_questions.h"

namespace {

using platform::shell::FileQuestion;

// A list names at most this many paths: more than any folder view can select.
constexpr size_t kMaxListEntries = 65536;

enum class Kind { Missing, File, Folder, FolderLink };

// A path that cannot be resolved counts as Missing, whatever the error was. A link is told apart
// from its target only when that is a directory; other links count as File.
Kind KindOf(const std::u16string& path) {
    platform::files::ResolvedPath resolved;
    if (platform::files::ResolveDevicePath(path.c_str(), platform::files::NameUse::Plain, &resolved) !=
            ERROR_SUCCESS ||
        !resolved.exists) {
        return Kind::Missing;
    }
    if (!S_ISDIR(resolved.info.st_mode)) return Kind::File;
    return resolved.isLink ? Kind::FolderLink : Kind::Folder;
}

// The same host entry under two device paths (names that differ only in case).
bool SameEntry(const std::u16string& a, const std::u16string& b) {
    // Inode numbers are unique only within one file system, so the device number is compared too.
    // Both entries must exist; a missing one equals nothing.
    platform::files::ResolvedPath x, y;
    using platform::files::NameUse;
    return platform::files::ResolveDevicePath(a.c_str(), NameUse::Plain, &x) == ERROR_SUCCESS &&
           platform::files::ResolveDevicePath(b.c_str(), NameUse::Plain, &y) == ERROR_SUCCESS && x.exists &&
           y.exists && x.info.st_dev == y.info.st_dev && x.info.st_ino == y.info.st_ino;
}

// Components folded to one case, for comparing places.
std::vector<std::u16string> Components(std::u16string_view path) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) end = path.size();
        // Empty parts are dropped, so leading, doubled and trailing separators make no difference:
        // "\A\\B\" and "\A\B" give the same two components.
        if (end > start) {
            std::u16string part(path.substr(start, end - start));
            for (char16_t& c : part) c = platform::files::FoldCase(c);
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    return parts;
}

// True when `inner` lies below `outer` (not the same place).
bool IsBelow(const std::u16string& inner, const std::u16string& outer) {
    std::vector<std::u16string> a = Components(inner), b = Components(outer);
    // Whole components are compared, not characters: "\A\B\C" lies below "\A\B", but "\A\BC" does
    // not. With the same number of components or fewer, `inner` cannot be below.
    if (a.size() <= b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

std::u16string Join(const std::u16string& folder, std::u16string_view name) {
    std::u16string path = folder;
    if (path.empty() || (path.back() != u'\\' && path.back() != u'/')) path += u'\\';
    path += name;
    return path;
}

// The entry's own name, with the case it has on the device.
std::u16string NameOf(const std::u16string& path) {
    platform::files::ResolvedPath resolved;
    platform::files::ResolveDevicePath(path.c_str(), platform::files::NameUse::Plain, &resolved);
    return resolved.name;
}

// The entries of a double-NUL-terminated list; false when an entry is too long or there are
// too many (the list would then not be what the caller meant).
DWORD ReadList(LPCWSTR list, std::vector<std::u16string>* out) {
    // No list reads as an empty one; Run then rejects it as an invalid parameter.
    if (!list) return ERROR_SUCCESS;
    // Each step skips an entry and its NUL; a second NUL right there ends the list. "a", NUL, "b",
    // NUL, NUL gives two entries. The length and count limits also stop the walk through a list
    // whose end is missing.
    for (const WCHAR* entry = list; *entry;) {
        size_t length = 0;
        while (entry[length]) {
            if (++length >= size_t(MAX_PATH)) return ERROR_FILENAME_EXCED_RANGE;
        }
        if (out->size() >= kMaxListEntries) return ERROR_INVALID_PARAMETER;
        out->emplace_back(entry, length);
        entry += length + 1;
    }
    return ERROR_SUCCESS;
}

// Carries out one request. The methods return an error code and stop at the first error, leaving
// what is already done. A question answered no is not an error: the method returns ERROR_SUCCESS,
// refused_ goes up, and the work continues with the next entry.
class FileOperation {
  public:
    explicit FileOperation(const SHFILEOPSTRUCT& request) : owner_(request.hwnd), flags_(request.fFlags) {}

    bool Aborted() const { return refused_ != 0; }

    // Works depth first, because RemoveDirectoryW takes only empty folders. It asks nothing
    // itself: Run asks before a delete, and Move calls it after its own copy.
    DWORD Delete(const std::u16string& path) {
        switch (KindOf(path)) {
            case Kind::Missing:
                return ERROR_FILE_NOT_FOUND;
            case Kind::FolderLink:
                return Done(RemoveDirectoryW(path.c_str()));  // the link, not its target
            case Kind::File: {
                // Consent was given for the whole list, read-only files included.
                DWORD attributes = GetFileAttributesW(path.c_str());
                // DeleteFileW refuses a read-only file, so the attribute is cleared first. If
                // clearing fails, the error shows in the delete that follows.
                if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
                    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                return Done(DeleteFileW(path.c_str()));
            }
            case Kind::Folder:
                break;
        }
        // All names are read, and the search closed, before the first child is deleted, so the
        // listing does not run over a changing folder.
        std::vector<std::u16string> children;
        if (DWORD error = ListChildren(path, &children)) return error;
        for (const std::u16string& child : children) {
            if (DWORD error = Delete(Join(path, child))) return error;
        }
        return Done(RemoveDirectoryW(path.c_str()));
    }

    DWORD Copy(const std::u16string& from, const std::u16string& to) {
        Kind source = KindOf(from);
        if (source == Kind::Missing) return ERROR_FILE_NOT_FOUND;
        if (SameEntry(from, to)) return ERROR_ALREADY_EXISTS;  // a copy onto itself would empty it
        Kind target = KindOf(to);
        if (source == Kind::File) {
            // TRUE makes CopyFileW fail if the file has appeared since KindOf looked, so nothing
            // is overwritten without a question.
            if (target == Kind::Missing) return Done(CopyFileW(from.c_str(), to.c_str(), TRUE));
            if (target != Kind::File) return ERROR_ALREADY_EXISTS;
            if (!Consent(FileQuestion::ReplaceFile, to)) return ERROR_SUCCESS;
            return Done(CopyFileW(from.c_str(), to.c_str(), FALSE));
        }
        // This must come before the folder is made. Copying "\A" to "\A\B" would create B, find it
        // among the children of "\A", and copy it into itself again and again.
        if (IsBelow(to, from)) return ERROR_ACCESS_DENIED;  // a folder into itself
        if (target == Kind::File) return ERROR_ALREADY_EXISTS;
        if (target == Kind::Missing) {
            if (!CreateDirectoryW(to.c_str(), nullptr)) return GetLastError();
        } else if (!Consent(FileQuestion::MergeFolder, to)) {
            return ERROR_SUCCESS;
        }
        std::vector<std::u16string> children;
        if (DWORD error = ListChildren(from, &children)) return error;
        for (const std::u16string& child : children) {
            std::u16string path = Join(from, child);
            if (KindOf(path) == Kind::FolderLink) continue;  // never followed: it may lead back up
            if (DWORD error = Copy(path, Join(to, child))) return error;
        }
        return ERROR_SUCCESS;
    }

    DWORD Move(const std::u16string& from, const std::u16string& to) {
        Kind source = KindOf(from);
        if (source == Kind::Missing) return ERROR_FILE_NOT_FOUND;
        // Must come before the target is examined: for "\a.txt" to "\A.txt" the target is the
        // source itself, and the replace branch below would delete it.
        if (SameEntry(from, to)) return Done(MoveFileW(from.c_str(), to.c_str()));  // a change of case
        if (source == Kind::Folder && IsBelow(to, from)) return ERROR_ACCESS_DENIED;
        Kind target = KindOf(to);
        if (target == Kind::Missing) {
            // With nothing in the way the entry is renamed as a whole, its children included,
            // without listing them.
            if (MoveFileW(from.c_str(), to.c_str())) return ERROR_SUCCESS;
            if (GetLastError() != ERROR_NOT_SAME_DEVICE) return GetLastError();
            // A storage card on another host file system: copy, then remove the source.
            if (DWORD error = Copy(from, to)) return error;
            return Delete(from);
        }
        bool sourceIsFolder = source == Kind::Folder;
        // A folder and something that is not a folder do not replace each other; this is refused
        // before any question.
        if (sourceIsFolder != (target == Kind::Folder)) return ERROR_ALREADY_EXISTS;
        if (!sourceIsFolder) {
            if (!Consent(FileQuestion::ReplaceFile, to)) return ERROR_SUCCESS;
            if (!DeleteFileW(to.c_str())) return GetLastError();
            // The target is gone now, so the second call takes the rename branch above and asks
            // nothing more.
            return Move(from, to);
        }
        if (!Consent(FileQuestion::MergeFolder, to)) return ERROR_SUCCESS;
        std::vector<std::u16string> children;
        if (DWORD error = ListChildren(from, &children)) return error;
        // refused_ counts over the whole request, so the change during this loop is what matters.
        // If an earlier source left it at 1 and it is still 1 after the loop, nothing was refused
        // here and the emptied folder can go.
        unsigned refusedBefore = refused_;
        for (const std::u16string& child : children) {
            if (DWORD error = Move(Join(from, child), Join(to, child))) return error;
        }
        // What the user chose to keep stays in the source folder.
        if (refused_ != refusedBefore) return ERROR_SUCCESS;
        return Done(RemoveDirectoryW(from.c_str()));
    }

    bool Consent(FileQuestion question, const std::u16string& path) {
        // FOF_NOCONFIRMATION is tested first, so no box appears and the answer is yes.
        if ((flags_ & FOF_NOCONFIRMATION) || platform::shell::AskFileQuestion(owner_, question, path))
            return true;
        ++refused_;
        return false;
    }

  private:
    // Takes the result of a call made in its argument, so the last error is read right after that
    // call.
    static DWORD Done(BOOL result) { return result ? ERROR_SUCCESS : GetLastError(); }

    static DWORD ListChildren(const std::u16string& folder, std::vector<std::u16string>* names) {
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileW(Join(folder, u"*").c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) {
            // A folder without entries makes the search fail with ERROR_FILE_NOT_FOUND; that is an
            // empty list, not an error.
            return GetLastError() == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : GetLastError();
        }
        // FindFirstFileW has already filled in the first entry, so it is stored before the next
        // one is asked for.
        do {
            names->emplace_back(data.cFileName);
        } while (FindNextFileW(search, &data));
        FindClose(search);
        return ERROR_SUCCESS;
    }

    HWND owner_;
    FILEOP_FLAGS flags_;
    unsigned refused_ = 0;  // questions answered no
};

// Where a copy or move of `from` lands: inside `to` when that is a folder (or when several
// sources share one destination, which is then made), else at `to` itself.
DWORD TargetOf(const std::u16string& from, const std::u16string& to, bool intoFolder,
               std::u16string* target) {
    Kind kind = KindOf(to);
    // The first of several sources makes the folder; the later ones find it there.
    if (intoFolder && kind == Kind::Missing) {
        if (!CreateDirectoryW(to.c_str(), nullptr)) return GetLastError();
        kind = Kind::Folder;
    }
    // The SameEntry test keeps a change of case in place: "\docs" to "\Docs" stays "\Docs" and
    // does not become "\Docs\docs".
    bool inside = (kind == Kind::Folder || kind == Kind::FolderLink) && !SameEntry(from, to);
    *target = inside ? Join(to, NameOf(from)) : to;
    return ERROR_SUCCESS;
}

// Both lists and their counts are checked before the first file is touched by a move, copy or
// rename.
DWORD Run(SHFILEOPSTRUCT* request, FileOperation& operation) {
    std::vector<std::u16string> sources, targets;
    if (DWORD error = ReadList(request->pFrom, &sources)) return error;
    if (sources.empty()) return ERROR_INVALID_PARAMETER;
    UINT function = request->wFunc;
    if (function == FO_DELETE) {  // pTo is not used
        // One question covers the whole list.
        if (!operation.Consent(FileQuestion::Delete, sources.front())) return ERROR_SUCCESS;
        for (const std::u16string& source : sources) {
            if (DWORD error = operation.Delete(source)) return error;
        }
        return ERROR_SUCCESS;
    }
    if (function != FO_MOVE && function != FO_COPY && function != FO_RENAME) return ERROR_INVALID_PARAMETER;
    if (DWORD error = ReadList(request->pTo, &targets)) return error;
    // With three sources, three targets under FOF_MULTIDESTFILES pair up by position, one target
    // is shared, and two are an error.
    bool paired = (request->fFlags & FOF_MULTIDESTFILES) && targets.size() == sources.size();
    if (targets.empty() || (!paired && targets.size() != 1)) return ERROR_INVALID_PARAMETER;
    if (function == FO_RENAME && !paired && sources.size() != 1) return ERROR_INVALID_PARAMETER;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::u16string& from = sources[i];
        const std::u16string& to = targets[paired ? i : 0];
        if (function == FO_RENAME) {
            // A rename never replaces: MoveFileW refuses an existing name.
            if (!MoveFileW(from.c_str(), to.c_str())) return GetLastError();
            continue;
        }
        std::u16string target;
        // A shared destination is made only for several sources; a single one may take the
        // destination as its new name.
        if (DWORD error = TargetOf(from, to, !paired && sources.size() > 1, &target)) return error;
        DWORD error = function == FO_COPY ? operation.Copy(from, target) : operation.Move(from, target);
        if (error) return error;
    }
    return ERROR_SUCCESS;
}

}  // namespace

int SHFileOperationW(SHFILEOPSTRUCT* request) {
    if (!request) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return int(ERROR_INVALID_PARAMETER);
    }
    request->fAnyOperationsAborted = FALSE;
    FileOperation operation(*request);
    DWORD error = Run(request, operation);
    request->fAnyOperationsAborted = operation.Aborted();
    // A real error outranks a refusal. ERROR_CANCELLED means that something was declined, not that
    // nothing was done: other entries may have been processed.
    if (error == ERROR_SUCCESS && operation.Aborted()) error = ERROR_CANCELLED;
    SetLastError(error);
    return int(error);
}
