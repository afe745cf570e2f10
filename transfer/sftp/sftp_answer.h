// Reading one SFTP packet as the answer to the request that waits for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/types.h"
#include "transfer/sftp/sftp_protocol.h"

// What the answers to one request brought.
struct IDvSftpAnswer {
    bool accepted = false;              // the answer asked for, and a success
    bool endOfList = false;             // READDIR: the STATUS that ends the listing
    std::vector<IDvSftpEntry> entries;  // READDIR: this answer's entries; REALPATH, READLINK: the first name
    IDvSftpAttributes attributes;       // STAT
    std::vector<uint8_t> handle;        // OPENDIR
};

// Reads `packet` (type byte first) as the answer to the request of type `pending` and id `id`
// (INIT has none). False when it is not that answer: it is then dropped whole and the request
// still waits. Listing entries that name nothing inside the folder ("", ".", "..", a name with
// "/" or NUL) are left out; `room` is how many entries may still be added.
bool ReadSftpAnswer(const uint8_t* packet, size_t length, uint8_t pending, uint32_t id, UINT codePage,
                    size_t room, IDvSftpAnswer& answer);
