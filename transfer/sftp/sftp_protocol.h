// SFTP version 3 (draft-ietf-secsh-filexfer-02): the packet types, attribute flags and status
// codes the client uses, and what it reads from listings.
#pragma once

#include <cstdint>
#include <string>

// SFTP packet types (draft-ietf-secsh-filexfer-02 §3).
constexpr uint8_t SSH_FXP_INIT = 1;
constexpr uint8_t SSH_FXP_VERSION = 2;
constexpr uint8_t SSH_FXP_CLOSE = 4;
constexpr uint8_t SSH_FXP_OPENDIR = 11;
constexpr uint8_t SSH_FXP_READDIR = 12;
constexpr uint8_t SSH_FXP_REALPATH = 16;
constexpr uint8_t SSH_FXP_STAT = 17;
constexpr uint8_t SSH_FXP_READLINK = 19;
constexpr uint8_t SSH_FXP_STATUS = 101;
constexpr uint8_t SSH_FXP_HANDLE = 102;
constexpr uint8_t SSH_FXP_NAME = 104;
constexpr uint8_t SSH_FXP_ATTRS = 105;

constexpr uint32_t SSH_FILEXFER_ATTR_SIZE = 0x1;
constexpr uint32_t SSH_FILEXFER_ATTR_UIDGID = 0x2;
constexpr uint32_t SSH_FILEXFER_ATTR_PERMISSIONS = 0x4;
constexpr uint32_t SSH_FILEXFER_ATTR_ACMODTIME = 0x8;
constexpr uint32_t SSH_FILEXFER_ATTR_EXTENDED = 0x80000000;
constexpr uint32_t SSH_FX_OK = 0;
constexpr uint32_t SSH_FX_EOF = 1;

// Entry kinds: a file, a folder, and the link bit (a link is link + file until resolved).
constexpr uint8_t kSftpEntryFile = 1;
constexpr uint8_t kSftpEntryFolder = 2;
constexpr uint8_t kSftpEntryLink = 0x80;

// File-type bits of the permissions (POSIX st_mode).
constexpr uint32_t kSftpTypeMask = 0xF000;
constexpr uint32_t kSftpTypeFolder = 0x4000;
constexpr uint32_t kSftpTypeFile = 0x8000;
constexpr uint32_t kSftpTypeLink = 0xA000;

struct IDvSftpEntry {
    std::u16string name;
    std::u16string displayText;  // empty: the name; a link's is name + " -> " + target
    uint64_t size = 0;
    uint8_t kind = kSftpEntryFile;
    uint32_t permissions = 0;

    bool IsFolder() const { return (kind & ~kSftpEntryLink) == kSftpEntryFolder; }
    bool IsLink() const { return (kind & kSftpEntryLink) != 0; }
};

struct IDvSftpAttributes {
    uint32_t flags = 0;
    uint32_t permissions = 0;
    uint32_t atime = 0;
    uint32_t mtime = 0;
};
