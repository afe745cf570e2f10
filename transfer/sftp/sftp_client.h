// IDvSftpClient: the "sftp" subsystem on a session channel of a running SSH2 connection,
// speaking SFTP version 3 (draft-ietf-secsh-filexfer-02) for folder listings: open, read and
// close a folder, resolve a path, read a link, read a path's attributes.
//
// Threads: requests are made from one thread (the UI thread), one at a time; while it waits
// for an answer it dispatches the owner window's messages. Answers arrive on the connection's
// reading thread through the channel's data sink, which reassembles the packet stream and
// hands a complete answer over under the client's lock. An answer that comes after its request
// gave up (time-out) no longer matches the pending request and is dropped whole.
//
// Ownership: made by Create, freed by Destroy. The caller closes the channel first
// (CloseChannel) while the connection still exists; Destroy itself touches only the client.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/strings.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "ssh/ssh2/ssh2_connection.h"
#include "transfer/sftp/sftp_answer.h"
#include "transfer/sftp/sftp_framer.h"
#include "transfer/sftp/sftp_limits.h"

class IDvSftpClient {
  public:
    // Opens the channel and the subsystem and agrees on version 3; null when the channel, the
    // subsystem or the version is refused. `owner` (may be null) is the window whose messages
    // are dispatched during every wait; `codePage` 0 means UTF-8.
    static IDvSftpClient* Create(IDvSsh2Connection* session, HWND owner, UINT codePage);
    static void Destroy(IDvSftpClient* client);

    IDvSftpClient(const IDvSftpClient&) = delete;
    IDvSftpClient& operator=(const IDvSftpClient&) = delete;

    // Each is false on a failure answer, a time-out, a lost channel or a failed write.
    bool OpenDir(LPCWSTR path);
    // Adds one NAME answer's entries ("." and ".." left out); false at the end of the listing
    // (EndOfList() then tells it from a failure), and once the entries reach a listing bound
    // (entries or name bytes; CutShort() then says so and EndOfList() is true).
    bool ReadDir(std::vector<IDvSftpEntry>& entries);
    bool EndOfList() const { return endOfList_; }
    // The last listing stopped at a bound (entries, name bytes or its time) before its end.
    bool CutShort() const { return cutShort_; }
    // True also when no handle is held.
    bool CloseDir();
    bool RealPath(IDvWideString& path);
    bool ReadLink(IDvWideString& path);
    bool Stat(LPCWSTR path, IDvSftpAttributes* attributes);
    // Tries the path and its usual variants (see the .cpp) until one opens as a folder; the
    // path becomes the server's canonical form of it.
    bool OpenFolder(IDvWideString& path);
    // Every link entry of a listing of `folder` becomes link + folder or link + file, with its
    // permissions and " -> target" display text.
    void ResolveLinks(LPCWSTR folder, std::vector<IDvSftpEntry>& entries);
    // The whole listing of a folder: open, read to the end, close, resolve links, all within
    // the listing time; a listing cut short by a bound is a success with CutShort() set (links
    // not resolved in time stay plain link entries).
    bool ListFolder(LPCWSTR folder, std::vector<IDvSftpEntry>& entries);
    void SetListingTimeout(int milliseconds) { listingTimeout_ = milliseconds; }

    // The channel (a use is held for the client's life); closing it is the caller's part.
    IDvSsh2Channel* Channel() const { return channel_.get(); }
    // Closes the channel on the connection; call while the connection exists.
    void CloseChannel();
    bool ChannelLost() const;
    void SetTimeout(int milliseconds) { timeout_ = milliseconds; }

  private:
    IDvSftpClient(IDvSsh2Connection* session, HWND owner, UINT codePage);
    ~IDvSftpClient();

    static DWORD StartThread(LPVOID context);
    bool StartUp();
    static void DataSink(const uint8_t* bytes, int32_t length, void* context);
    void OnData(const uint8_t* bytes, size_t length);

    // Starts a packet of `type` (with the next request id when `withId`).
    void BeginPacket(uint8_t type, bool withId);
    void PutUint32(uint32_t value);
    void PutString(const void* bytes, size_t length);
    void PutPath(LPCWSTR path);
    // Sends the packet and waits for its answer; true when the handler accepted it.
    bool SendRequest();
    // Waits for one of the handles, at most `milliseconds` (< 0: no limit); true when one was set.
    bool Wait(const HANDLE* handles, DWORD count, int milliseconds);
    bool NameRequest(uint8_t type, IDvWideString& path);
    bool TimeIsUp() const { return hasDeadline_ && int(deadline_ - GetTickCount()) <= 0; }

    IDvSsh2Connection* const session_;
    IDvSsh2ChannelRef channel_;
    uintptr_t serial_ = 0;  // its number in the sink registry, once started
    const HWND owner_;
    const UINT codePage_;
    int timeout_ = -1;
    HANDLE replyEvent_ = nullptr;

    // Shared with the reading thread, under lock_.
    mutable std::mutex lock_;
    uint8_t pending_ = 0;  // the type of the request awaiting its answer, 0 for none
    uint32_t pendingId_ = 0;
    bool lost_ = false;  // the channel closed, or its stream could not be framed
    IDvSftpFramer framer_;
    IDvSftpAnswer answer_;

    // The UI thread's own.
    std::vector<uint8_t> packet_;
    uint32_t requestId_ = 0;
    std::vector<uint8_t> handle_;
    bool endOfList_ = false;
    bool cutShort_ = false;
    size_t listedNameBytes_ = 0;
    int listingTimeout_ = kSftpListingTimeout;
    // While a listing runs, every request ends by this tick count.
    bool hasDeadline_ = false;
    DWORD deadline_ = 0;
};
