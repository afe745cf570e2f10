// Gives the remote file browser's folder source listings of arbitrary names, as a hostile
// server could send them were the client to let them through: separators, "." and "..",
// NUL, empty and long names. Every row's path, and every path below a row that is a folder,
// stays one component inside the folder listed.
//
// Input: one byte choosing the folder listed (byte % 3: "/", "/srv/data", "."), one whose low
// bit says the listing was cut short, then entries: a kind byte, a length byte and that many
// UTF-16 units (little-endian).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "transfer/dialogs/sftp_folder_source.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 16;
constexpr LPCWSTR kFolders[] = {u"/", u"/srv/data", u"."};

void Check(bool condition) {
    if (!condition) std::abort();
}

std::vector<IDvSftpEntry> Entries(const uint8_t* data, size_t size) {
    std::vector<IDvSftpEntry> entries;
    size_t at = 0;
    while (at + 2 <= size) {
        IDvSftpEntry entry;
        entry.kind = data[at];
        const size_t units = data[at + 1];
        at += 2;
        for (size_t i = 0; i < units && at + 2 <= size; ++i, at += 2)
            entry.name.push_back(char16_t(data[at] | data[at + 1] << 8));
        entry.size = entry.name.size();
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The path joined from the name is the folder, one separator and the name, and the name is
// one component of it.
void CheckInside(const IDvSftpFolderSource& source, LPCWSTR name, IDvWideString& path) {
    source.JoinPath(name, path);
    std::u16string folder(source.folder.Text(), size_t(source.folder.length));
    if (folder.empty() || folder.back() != u'/') folder += u'/';
    const std::u16string joined(path.Text(), size_t(path.length));
    Check(joined.size() > folder.size() && joined.compare(0, folder.size(), folder) == 0);
    const std::u16string rest = joined.substr(folder.size());
    Check(rest == name);
    Check(rest != u"." && rest != u".." && rest.find(u'/') == std::u16string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > kMaxInputBytes) return 0;
    const std::vector<IDvSftpEntry> entries = Entries(data + 2, size - 2);
    const bool cutShort = (data[1] & 1) != 0;
    IDvSftpFolderSource source;
    source.folder.Assign(kFolders[data[0] % 3], -1);
    source.AddListing(entries, cutShort);
    const int32_t rows = source.items.count - (cutShort ? 1 : 0);
    Check(rows >= 0 && size_t(rows) <= entries.size());
    IDvWideString path;
    for (int32_t i = 0; i < rows; ++i) {
        const IDvFileListItem* item = source.items.items[i];
        CheckInside(source, item->name, path);
        if (!item->IsFolder()) continue;
        // Inside a folder row, its listing's rows stay inside it in turn.
        IDvSftpFolderSource below;
        below.folder.Assign(path.Text(), path.length);
        below.AddListing(entries, false);
        IDvWideString inner;
        for (int32_t j = 0; j < below.items.count; ++j) CheckInside(below, below.items.items[j]->name, inner);
    }
    return 0;
}
