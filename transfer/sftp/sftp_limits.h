// Limits of the SFTP client, each against what a hostile server could make it do.
#pragma once

#include <cstdint>

// The longest SFTP packet taken from the server. A folder listing answer of sftp-server is at
// most about 100 names (well under 64 KB); anything longer is refused before anything is
// allocated for it, and the channel is counted as lost since its stream can no longer be framed.
constexpr uint32_t kMaxSftpPacket = 256 * 1024;
// Milliseconds a request waits for its answer once the client has started.
constexpr int kSftpRequestTimeout = 9000;
// The longest folder handle kept (sftp-server's are 4 bytes; RFC draft 02 allows 256).
constexpr uint32_t kMaxSftpHandle = 256;
// Entries of one listing at most: the browser's list stays bounded whatever the server sends.
constexpr size_t kMaxSftpEntries = 200000;
// Bytes of entry names (as UTF-16) in one listing at most: few entries with huge names would
// otherwise pass the entry count and still take hundreds of megabytes.
constexpr size_t kMaxSftpListingNameBytes = 8 * 1024 * 1024;
// Milliseconds one whole listing may take, link resolution included: a server that keeps
// answering READDIR, or leaves each link's questions unanswered, cannot hold the browser longer.
constexpr int kSftpListingTimeout = 20000;
