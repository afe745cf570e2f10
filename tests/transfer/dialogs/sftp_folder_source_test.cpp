// The remote folder source's rows from a listing: only names of one component become rows,
// sorted folders first, with the cut-short row last.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/dialogs/sftp_folder_source.h"

namespace {

// `kind` is a set of bits, so a link to a folder can be given as both at once.
IDvSftpEntry Entry(std::u16string name, uint8_t kind = kSftpEntryFile) {
    IDvSftpEntry entry;
    entry.name = std::move(name);
    entry.kind = kind;
    return entry;
}

// Reads the names in row order, so a comparison checks the sorting as well as the choice.
std::vector<std::u16string> Rows(const IDvSftpFolderSource& source) {
    std::vector<std::u16string> rows;
    for (int32_t i = 0; i < source.items.count; ++i) rows.emplace_back(source.items.items[i]->name);
    return rows;
}

TEST(SftpFolderSourceTest, ListingRowsAreNamesInsideTheFolder) {
    IDvSftpFolderSource source;
    source.folder.Assign(u"/srv", -1);
    // Seven of the twelve are dropped: the empty name, "." and "..", and every name with a slash.
    // "a\0/.." is built with its length of 5 because the slash comes after a NUL. "..." and a
    // backslash are ordinary in a name.
    const std::vector<IDvSftpEntry> entries = {
        Entry(u"b.txt"),
        Entry(u".."),
        Entry(u"../../etc", kSftpEntryFolder),
        Entry(u"."),
        Entry(u""),
        Entry(u"/etc/passwd"),
        Entry(u"sub/x"),
        Entry(std::u16string(u"a\0/..", 5)),
        Entry(u".profile"),
        Entry(u"...", kSftpEntryFolder),
        Entry(u"back\\slash"),
        Entry(u"z", kSftpEntryFolder | kSftpEntryLink),
    };
    // `true` marks the listing as incomplete, which adds the last row. "z" sorts with the folders
    // because its kind has the folder bit beside the link bit.
    source.AddListing(entries, true);
    EXPECT_EQ(Rows(source), (std::vector<std::u16string>{u"...", u"z", u".profile", u"b.txt", u"back\\slash",
                                                         u"(listing cut short)"}));
    IDvWideString path;
    source.JoinPath(source.items.items[0]->name, path);
    EXPECT_EQ(std::u16string(path.Text(), size_t(path.length)), u"/srv/...");
}

}  // namespace
