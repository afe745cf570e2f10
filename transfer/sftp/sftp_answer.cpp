/*
 * Parses one SFTP packet against the single request that is waiting and turns it into a handle,
 * entries or attributes. ReadSftpAnswer first matches type and id, then branches on the pending
 * request; ReadAttrs reads the attribute block of names and STAT answers, KindOf sorts an entry
 * into folder, link or file, and ToWide converts names to UTF-16. Two results come out: the return
 * value says whether the packet belongs to the request, answer.accepted whether the request
 * succeeded.
 */
#include "transfer/sftp/sftp_answer.h"

#include <algorithm>
#include <span>
#include <string>

#include "platform/codepage.h"
#include "ssh/crypto/ssh_reader.h"
#include "transfer/sftp/sftp_limits.h"

namespace {

// Converts in two calls, one to learn the length and one to fill the buffer. The byte count is
// passed explicitly, so no closing NUL is needed or counted: the UTF-8 bytes C3 A9 give one unit.
// Empty input or a failed conversion gives an empty string.
std::u16string ToWide(std::span<const uint8_t> bytes, UINT codePage) {
    if (bytes.empty()) return {};
    const auto* text = reinterpret_cast<LPCSTR>(bytes.data());
    const int n = MultiByteToWideChar(codePage, 0, text, int(bytes.size()), nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(size_t(n), u'\0');
    MultiByteToWideChar(codePage, 0, text, int(bytes.size()), out.data(), n);
    return out;
}

// A name from a listing that names something inside the folder: not empty, not "." or "..",
// no separator and no NUL (a POSIX file name never holds them).
bool IsPlainName(std::span<const uint8_t> name) {
    if (name.empty()) return false;
    // Only the exact names are refused: ".profile" and "..." pass.
    if ((name.size() == 1 && name[0] == '.') || (name.size() == 2 && name[0] == '.' && name[1] == '.'))
        return false;
    return std::none_of(name.begin(), name.end(), [](uint8_t c) { return c == '/' || c == 0; });
}

struct ReadAttributes {
    uint32_t flags = 0;
    uint64_t size = 0;
    uint32_t permissions = 0;
    uint32_t atime = 0;
    uint32_t mtime = 0;
};

// ATTRS (draft-ietf-secsh-filexfer-02 §5): fields by flags, extended pairs skipped.
ReadAttributes ReadAttrs(SshReader& reader) {
    ReadAttributes a;
    // The fields carry no tags, so each flagged one must be read in this order, even the uid and
    // gid that are not kept, or later ones would come from the wrong bytes. Size and permissions
    // alone make 4 + 8 + 4 = 16 bytes.
    a.flags = reader.Uint32();
    if (a.flags & SSH_FILEXFER_ATTR_SIZE) a.size = reader.Uint64();
    if (a.flags & SSH_FILEXFER_ATTR_UIDGID) reader.Bytes(8);
    if (a.flags & SSH_FILEXFER_ATTR_PERMISSIONS) a.permissions = reader.Uint32();
    if (a.flags & SSH_FILEXFER_ATTR_ACMODTIME) {
        a.atime = reader.Uint32();
        a.mtime = reader.Uint32();
    }
    if (a.flags & SSH_FILEXFER_ATTR_EXTENDED) {
        const uint32_t count = reader.Uint32();
        // The count comes from the server; the reader's state ends the loop when the packet runs
        // out first.
        for (uint32_t i = 0; i < count && reader.Ok(); ++i) {
            reader.String();
            reader.String();
        }
    }
    return a;
}

uint8_t KindOf(const ReadAttributes& a, std::span<const uint8_t> longname) {
    if (a.flags & SSH_FILEXFER_ATTR_PERMISSIONS) {
        const uint32_t type = a.permissions & kSftpTypeMask;
        if (type == kSftpTypeFolder) return kSftpEntryFolder;
        if (type == kSftpTypeLink) return kSftpEntryLink | kSftpEntryFile;
        return kSftpEntryFile;
    }
    // Ten mode characters, as in "drwxr-xr-x", and at least one more byte; with a shorter text the
    // entry counts as a file.
    if (longname.size() >= 11) {
        if (longname[0] == 'd') return kSftpEntryFolder;
        if (longname[0] == 'l') return kSftpEntryLink | kSftpEntryFile;
    }
    return kSftpEntryFile;
}

}  // namespace

bool ReadSftpAnswer(const uint8_t* packet, size_t length, uint8_t pending, uint32_t id, UINT codePage,
                    size_t room, IDvSftpAnswer& answer) {
    if (length == 0) return false;
    SshReader reader(packet, length);
    const uint8_t type = reader.Byte();
    bool accepted = false;
    if (pending == SSH_FXP_INIT) {
        if (type != SSH_FXP_VERSION) return false;
        accepted = reader.Uint32() == 3 && reader.Ok();
    } else {
        // Only the answer to the pending request counts; anything else (a late answer to a
        // request that gave up) is dropped whole.
        if (type == SSH_FXP_VERSION || reader.Uint32() != id || !reader.Ok()) return false;
        switch (pending) {
            case SSH_FXP_OPENDIR:
                if (type == SSH_FXP_HANDLE) {
                    const std::span<const uint8_t> handle = reader.String();
                    // An empty handle is refused because the client takes an empty handle_ to mean
                    // that no folder is open.
                    accepted = reader.Ok() && !handle.empty() && handle.size() <= kMaxSftpHandle;
                    if (accepted) answer.handle.assign(handle.begin(), handle.end());
                }
                break;
            case SSH_FXP_READDIR:
            case SSH_FXP_REALPATH:
            case SSH_FXP_READLINK:
                if (type == SSH_FXP_NAME) {
                    const uint32_t count = reader.Uint32();
                    // Each entry takes at least its two string lengths and its flags.
                    for (uint32_t i = 0; i < count && reader.Ok() && reader.Remaining() >= 12; ++i) {
                        const std::span<const uint8_t> name = reader.String();
                        const std::span<const uint8_t> longname = reader.String();
                        const ReadAttributes attrs = ReadAttrs(reader);
                        if (!reader.Ok()) break;
                        if (pending != SSH_FXP_READDIR) {
                            // The answer is its first name, whatever it holds.
                            IDvSftpEntry entry;
                            entry.name = ToWide(name, codePage);
                            answer.entries.push_back(std::move(entry));
                            break;
                        }
                        // Skipped entries are still parsed, since the next one starts where this
                        // one ends.
                        if (!IsPlainName(name) || answer.entries.size() >= room) continue;
                        IDvSftpEntry entry;
                        entry.name = ToWide(name, codePage);
                        entry.kind = KindOf(attrs, longname);
                        entry.size = attrs.size;
                        entry.permissions = attrs.permissions;
                        answer.entries.push_back(std::move(entry));
                    }
                    // A READDIR answer holding just "." and ".." is a success without entries, so
                    // the listing goes on; a path request needs its one name.
                    accepted = pending == SSH_FXP_READDIR || !answer.entries.empty();
                } else if (type == SSH_FXP_STATUS && pending == SSH_FXP_READDIR) {
                    const uint32_t code = reader.Uint32();
                    accepted = reader.Ok() && (code == SSH_FX_OK || code == SSH_FX_EOF);
                    answer.endOfList = accepted;
                }
                break;
            case SSH_FXP_CLOSE:
                accepted = true;
                break;
            case SSH_FXP_STAT:
                if (type == SSH_FXP_ATTRS) {
                    const ReadAttributes attrs = ReadAttrs(reader);
                    accepted = reader.Ok();
                    answer.attributes =
                        IDvSftpAttributes{attrs.flags, attrs.permissions, attrs.atime, attrs.mtime};
                }
                break;
            default:
                return false;  // no handler: dropped without an answer
        }
    }
    // A refusal, such as STATUS for OPENDIR, also gets here: it returns true with accepted false,
    // which ends the wait as a failure.
    answer.accepted = accepted;
    return true;
}
