/*
 * Looks entries up in a known-hosts file and appends new ones. LookupKnownHost and AppendKnownHost
 * both open the file through OpenShared and hold it alone until they close it, but a lookup and
 * the append after it are two separate opens, so the file may change in between. AppendKnownHost
 * accepts only fields that SplitFields can read back whole.
 */
#include <algorithm>
#include <cstring>

#include "platform/errors.h"
#include "platform/files.h"
#include "ssh/keys/armour_reader.h"
#include "ssh/keys/known_hosts.h"

namespace {

// The files are opened without sharing; another open of the same file (the known-hosts
// manager, a second session) lasts a moment, so a sharing violation is waited out this long.
constexpr int kOpenTries = 5;
// Five tries have four waits between them, about 160 ms in all.
constexpr DWORD kOpenRetryMs = 40;
// Fields a known-hosts line is split into for comparison; entries have at most four.
constexpr int32_t kMaxEntryFields = 8;

// kMissing is kept apart from kFailed because a lookup takes a missing file for an unknown host,
// but reports one it cannot open as KNOWNHOST_UNREADABLE.
enum class OpenOutcome { kOpened, kMissing, kFailed };

OpenOutcome OpenShared(LPCWSTR path, DWORD access, DWORD creation, HANDLE* file) {
    for (int attempt = 0;; ++attempt) {
        *file = CreateFileW(path, access, 0, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (*file != INVALID_HANDLE_VALUE) return OpenOutcome::kOpened;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return OpenOutcome::kMissing;
        if (error != ERROR_SHARING_VIOLATION || attempt + 1 == kOpenTries) return OpenOutcome::kFailed;
        Sleep(kOpenRetryMs);
    }
}

struct FieldSpan {
    const BYTE* bytes;
    int32_t length;
};

// Splits the line at bytes at or below 0x20 into at most `limit` fields; returns the count.
int32_t SplitFields(const BYTE* line, int32_t length, FieldSpan* fields, int32_t limit) {
    int32_t count = 0;
    int32_t i = 0;
    // Text behind the last wanted field is left out: with limit 3, "alpha ssh-rsa AAAA note" gives
    // 3 fields and "note" plays no part.
    while (count < limit) {
        while (i < length && line[i] <= 0x20) ++i;
        if (i == length) break;
        const int32_t begin = i;
        while (i < length && line[i] > 0x20) ++i;
        fields[count++] = {line + begin, i - begin};
    }
    return count;
}

bool IsPlainField(const char* field, int32_t length) {
    if (!field || length < 1) return false;
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and count
    // as a control byte.
    return std::none_of(field, field + length, [](char c) { return BYTE(c) <= 0x20; });
}

}  // namespace

KnownHostResult LookupKnownHost(LPCWSTR path, const char* const* fields, const int32_t* lengths,
                                int32_t identityFields, int32_t fieldCount) {
    if (fieldCount < 1 || fieldCount > kMaxEntryFields || identityFields < 1 || identityFields > fieldCount)
        return KNOWNHOST_UNREADABLE;
    HANDLE file;
    switch (OpenShared(path, GENERIC_READ, OPEN_EXISTING, &file)) {
        case OpenOutcome::kMissing:
            return KNOWNHOST_UNKNOWN;
        case OpenOutcome::kFailed:
            return KNOWNHOST_UNREADABLE;
        case OpenOutcome::kOpened:
            break;
    }
    KnownHostResult result = KNOWNHOST_UNKNOWN;
    IDvByteBuffer buffer;
    for (;;) {
        int32_t length = 0;
        bool failed = false;
        if (!ReadFileLine(file, buffer, &length, &failed)) break;
        // A line cut short by a failed read must not be compared, or a stored key could look
        // changed.
        if (failed) {
            result = KNOWNHOST_UNREADABLE;
            break;
        }
        FieldSpan line[kMaxEntryFields];
        if (SplitFields(buffer.data, length, line, fieldCount) < fieldCount) continue;
        // i counts the leading fields that match. For SSH2 (2 identity fields of 3) a different
        // blob stops it at 2, which is a changed key; a different type stops it at 1 and the next
        // line is tried.
        int32_t i = 0;
        while (i < fieldCount && line[i].length == lengths[i] &&
               std::memcmp(line[i].bytes, fields[i], size_t(lengths[i])) == 0)
            ++i;
        if (i == fieldCount) {
            result = KNOWNHOST_KNOWN;
            break;
        }
        if (i >= identityFields) {
            result = KNOWNHOST_CHANGED;
            break;
        }
    }
    CloseHandle(file);
    return result;
}

bool AppendKnownHost(LPCWSTR path, const char* const* fields, const int32_t* lengths, int32_t fieldCount) {
    if (fieldCount < 1) return false;
    IDvByteString entry;
    // Checked before the open, since OPEN_ALWAYS would create the file even for an entry that is
    // then refused.
    for (int32_t i = 0; i < fieldCount; ++i) {
        if (!IsPlainField(fields[i], lengths[i])) return false;
        if (i > 0) entry.Append(" ", 1);
        entry.Append(fields[i], lengths[i]);
    }
    entry.Append("\n", 1);

    HANDLE file;
    if (OpenShared(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, &file) != OpenOutcome::kOpened)
        return false;
    DWORD sizeHigh = 0;
    const DWORD size = GetFileSize(file, &sizeHigh);
    // SetFilePointer gets no high half here, so the offset has to fit a positive LONG.
    bool ok = size != INVALID_FILE_SIZE && sizeHigh == 0 && size <= DWORD(INT32_MAX);
    IDvByteString line;
    if (ok && size > 0) {
        // A last entry without its LF would run into the new one.
        BYTE last = 0;
        DWORD got = 0;
        ok = SetFilePointer(file, LONG(size - 1), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
             ReadFile(file, &last, 1, &got, nullptr) && got == 1;
        if (ok && last != '\n') line.Append("\n", 1);
    }
    // A missing LF and the entry go out in one write, so the undo below removes both.
    line.Append(entry.Text(), entry.length);
    if (ok) ok = SetFilePointer(file, LONG(size), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
    if (ok) {
        DWORD written = 0;
        ok = WriteFile(file, line.Text(), DWORD(line.length), &written, nullptr) &&
             written == DWORD(line.length);
        if (!ok) {
            // SetEndOfFile cuts at the current position, so the seek back has to come first.
            SetFilePointer(file, LONG(size), nullptr, FILE_BEGIN);
            SetEndOfFile(file);
        }
    }
    CloseHandle(file);
    return ok;
}
