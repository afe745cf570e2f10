/*
 * Runs SFTP requests one at a time over an SSH2 channel and builds folder listings from them.
 * BeginPacket and the Put methods assemble a request in packet_, then SendRequest marks it
 * pending, writes it and waits; on the reading thread DataSink and OnData frame the incoming
 * bytes, fill answer_ and set replyEvent_. What the two threads share is guarded by lock_. StartUp
 * must have agreed on the version before other requests are made, and ListFolder chains the folder
 * requests under one deadline.
 */
#include "transfer/sftp/sftp_client.h"

#include <algorithm>

#include "common/big_endian.h"
#include "common/context_registry.h"
#include "platform/codepage.h"
#include "transfer/sftp/sftp_limits.h"

namespace {

// The channel's sink context is a client's serial number, looked up here: a sink call that
// comes after Destroy (the reading thread may have picked up the context just before the
// channel dropped it) finds nothing, and Destroy cannot free a client while a sink call for it
// runs.
IDvContextRegistry<IDvSftpClient> g_clients;

// A wait that meets no window message stops for this long before it looks again.
constexpr DWORD kOtherMessagePauseMs = 20;

}  // namespace

IDvSftpClient::IDvSftpClient(IDvSsh2Connection* session, HWND owner, UINT codePage)
    : session_(session), owner_(owner), codePage_(codePage ? codePage : CP_UTF8) {}

IDvSftpClient::~IDvSftpClient() {
    // Leaving the registry comes first: from then on a sink call finds no client, so it cannot
    // reach the members freed below.
    if (serial_ != 0) g_clients.Remove(serial_);
    if (channel_) {
        // The sinks go even when the caller did not close the channel.
        channel_->dataSink.store(nullptr);
        channel_->sinkContext.store(nullptr);
    }
    if (replyEvent_) CloseHandle(replyEvent_);
}

IDvSftpClient* IDvSftpClient::Create(IDvSsh2Connection* session, HWND owner, UINT codePage) {
    if (!session) return nullptr;
    auto* client = new IDvSftpClient(session, owner, codePage);
    client->replyEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!client->replyEvent_) {
        Destroy(client);
        return nullptr;
    }
    // The channel is set up on a thread of its own so that this thread keeps dispatching the
    // owner's messages meanwhile.
    HANDLE thread = CreateThread(nullptr, 0, StartThread, client, 0, nullptr);
    if (!thread) {
        Destroy(client);
        return nullptr;
    }
    // Wait may also return on a failure, so the plain wait after it makes sure that StartUp is
    // done with the client before it is used or deleted.
    client->Wait(&thread, 1, -1);
    WaitForSingleObject(thread, INFINITE);
    DWORD started = 0;
    GetExitCodeThread(thread, &started);
    CloseHandle(thread);
    if (!started) {
        Destroy(client);
        return nullptr;
    }
    client->timeout_ = kSftpRequestTimeout;
    return client;
}

void IDvSftpClient::Destroy(IDvSftpClient* client) {
    delete client;
}

DWORD IDvSftpClient::StartThread(LPVOID context) {
    return static_cast<IDvSftpClient*>(context)->StartUp() ? 1 : 0;
}

// Runs on the thread made by Create. SendRequest dispatches no messages here, because an owner
// window of Create's caller belongs to another thread.
bool IDvSftpClient::StartUp() {
    IDvSsh2ChannelRef channel = session_->OpenSessionChannel();
    if (!channel) return false;
    serial_ = g_clients.Add(this);
    // The context is stored before the sink, so that no sink call meets the sink without its
    // serial number.
    channel->sinkContext.store(reinterpret_cast<void*>(serial_));
    channel->dataSink.store(DataSink);
    channel_ = channel;
    static constexpr uint8_t kSftp[] = {0, 0, 0, 4, 's', 'f', 't', 'p'};
    bool ok = session_->SendChannelRequest(*channel, "subsystem", 9, true, kSftp, sizeof kSftp);
    if (ok) {
        timeout_ = kSftpRequestTimeout;
        BeginPacket(SSH_FXP_INIT, false);
        PutUint32(3);
        ok = SendRequest();
    }
    if (!ok) {
        // With channel_ emptied here the destructor skips the sinks; its removal of the serial
        // number still makes a late sink call find nothing.
        session_->CloseChannel(*channel);
        session_->Channels().Remove(channel.get());
        channel_ = IDvSsh2ChannelRef();
    }
    return ok;
}

void IDvSftpClient::CloseChannel() {
    if (!channel_) return;
    session_->CloseChannel(*channel_);
    session_->Channels().Remove(channel_.get());
}

bool IDvSftpClient::ChannelLost() const {
    std::lock_guard guard(lock_);
    return lost_;
}

// ---- receiving (the connection's reading thread)

void IDvSftpClient::DataSink(const uint8_t* bytes, int32_t length, void* context) {
    if (length <= 0) return;
    g_clients.With(reinterpret_cast<uintptr_t>(context),
                   [&](IDvSftpClient& client) { client.OnData(bytes, size_t(length)); });
}

// Holds lock_ for the whole chunk, the framer's callback included, so the callback must not take
// it again. A chunk may hold several packets: the first that matches clears pending_, and the rest
// of the chunk is dropped.
void IDvSftpClient::OnData(const uint8_t* bytes, size_t length) {
    std::lock_guard guard(lock_);
    if (lost_) return;
    const bool framed = framer_.Feed(
        bytes, length,
        [](const uint8_t* packet, size_t n, void* context) {
            auto* self = static_cast<IDvSftpClient*>(context);
            if (self->pending_ == 0) return;
            // Bounds one answer only; ReadDir applies the limits that run across the whole
            // listing.
            const size_t room = self->pending_ == SSH_FXP_READDIR ? kMaxSftpEntries : 1;
            if (!ReadSftpAnswer(packet, n, self->pending_, self->pendingId_, self->codePage_, room,
                                self->answer_))
                return;
            self->pending_ = 0;
            SetEvent(self->replyEvent_);
        },
        this);
    if (!framed) {
        // A length beyond the limit: the stream cannot be framed any more.
        lost_ = true;
        if (pending_) {
            pending_ = 0;
            answer_.accepted = false;
            SetEvent(replyEvent_);
        }
    }
}

// ---- requests (the UI thread)

void IDvSftpClient::BeginPacket(uint8_t type, bool withId) {
    packet_.assign(4, 0);  // the length, filled in by SendRequest
    packet_.push_back(type);
    if (withId) PutUint32(++requestId_);
}

void IDvSftpClient::PutUint32(uint32_t value) {
    uint8_t bytes[4];
    StoreUint32(bytes, value);
    packet_.insert(packet_.end(), bytes, bytes + 4);
}

void IDvSftpClient::PutString(const void* bytes, size_t length) {
    PutUint32(uint32_t(length));
    const auto* p = static_cast<const uint8_t*>(bytes);
    packet_.insert(packet_.end(), p, p + length);
}

void IDvSftpClient::PutPath(LPCWSTR path) {
    const int units = int(std::char_traits<char16_t>::length(path ? path : u""));
    std::string bytes;
    if (units > 0) {
        // The length sent counts encoded bytes, not UTF-16 units: "é" is one unit but two bytes in
        // UTF-8. A null path goes out as an empty string.
        const int n = WideCharToMultiByte(codePage_, 0, path, units, nullptr, 0, nullptr, nullptr);
        if (n > 0) {
            bytes.resize(size_t(n));
            WideCharToMultiByte(codePage_, 0, path, units, bytes.data(), n, nullptr, nullptr);
        }
    }
    PutString(bytes.data(), bytes.size());
}

bool IDvSftpClient::Wait(const HANDLE* handles, DWORD count, int milliseconds) {
    const DWORD limit = milliseconds < 0 ? INFINITE : DWORD(milliseconds);
    // Messages can only be taken from a window of the calling thread; without such an owner a
    // plain wait does.
    const bool dispatch =
        owner_ && IsWindow(owner_) && GetWindowThreadProcessId(owner_, nullptr) == GetCurrentThreadId();
    if (!dispatch) return WaitForMultipleObjects(count, handles, FALSE, limit) < WAIT_OBJECT_0 + count;
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const DWORD start = GetTickCount();
    bool signalled = false;
    while (true) {
        const DWORD elapsed = GetTickCount() - start;
        if (limit != INFINITE && elapsed >= limit) break;
        const DWORD remaining = limit == INFINITE ? INFINITE : limit - elapsed;
        const DWORD r = MsgWaitForMultipleObjects(count, handles, FALSE, remaining, QS_ALLINPUT);
        if (r < WAIT_OBJECT_0 + count) {
            signalled = true;
            break;
        }
        if (r != WAIT_OBJECT_0 + count) break;  // time-out or failure
        MSG message;
        if (PeekMessageW(&message, owner_, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        } else if (WaitForMultipleObjects(count, handles, FALSE, std::min(remaining, kOtherMessagePauseMs)) <
                   WAIT_OBJECT_0 + count) {
            // A message for another window: it stays queued for the thread's own loop.
            signalled = true;
            break;
        }
    }
    SetCursor(previous);
    return signalled;
}

bool IDvSftpClient::SendRequest() {
    if (!channel_) return false;
    int timeout = timeout_;
    if (hasDeadline_) {
        // The signed difference survives a wrap of the tick count: with deadline_ at 0x10 and the
        // clock at 0xFFFFFFF0, 0x20 or 32 ms are left. A time-out of 30000 ms with 1200 ms left is
        // cut to 1200, and a negative one, meaning no limit, takes the time left too.
        const int left = int(deadline_ - GetTickCount());
        if (left <= 0) {
            // The listing's time is up: nothing more is asked.
            cutShort_ = true;
            return false;
        }
        if (timeout < 0 || left < timeout) timeout = left;
    }
    // The length field does not count itself: INIT takes 4 + 1 + 4 = 9 bytes and announces 5.
    const uint32_t payload = uint32_t(packet_.size() - 4);
    StoreUint32(packet_.data(), payload);
    {
        // All of this precedes the write, because the answer may arrive before WriteChannel
        // returns. Resetting the event later could erase that answer's signal and leave the
        // request waiting for its time-out.
        std::lock_guard guard(lock_);
        if (lost_) return false;
        pending_ = packet_[4];
        pendingId_ = packet_[4] == SSH_FXP_INIT ? 0 : requestId_;
        answer_ = IDvSftpAnswer();
        ResetEvent(replyEvent_);
    }
    bool written = session_->WriteChannel(*channel_, packet_.data(), int32_t(packet_.size()));
    if (written) {
        const HANDLE handles[2] = {replyEvent_, channel_->closedEvent};
        if (!Wait(handles, 2, timeout) && TimeIsUp()) cutShort_ = true;
    }
    std::lock_guard guard(lock_);
    // Whether an answer came is told by pending_, not by Wait, which also returns true for a
    // closed channel. An answer that arrived just before the close or the time-out still counts.
    if (written && pending_ == 0) return answer_.accepted;
    // No answer: a written request that is answered later finds nothing pending.
    pending_ = 0;
    if (WaitForSingleObject(channel_->closedEvent, 0) == WAIT_OBJECT_0) lost_ = true;
    return false;
}

bool IDvSftpClient::OpenDir(LPCWSTR path) {
    endOfList_ = false;
    listedNameBytes_ = 0;
    BeginPacket(SSH_FXP_OPENDIR, true);
    PutPath(path);
    if (!SendRequest()) return false;
    std::lock_guard guard(lock_);
    handle_ = std::move(answer_.handle);
    return true;
}

bool IDvSftpClient::ReadDir(std::vector<IDvSftpEntry>& entries) {
    if (handle_.empty()) return false;
    BeginPacket(SSH_FXP_READDIR, true);
    PutString(handle_.data(), handle_.size());
    if (!SendRequest()) return false;
    std::lock_guard guard(lock_);
    if (answer_.endOfList) {
        endOfList_ = true;
        return false;
    }
    for (IDvSftpEntry& entry : answer_.entries) {
        const size_t bytes = entry.name.size() * sizeof(char16_t);
        // Subtracting avoids an overflow, and listedNameBytes_ never passes the limit. With 10
        // bytes left, a six-unit name needs 12 and ends the listing.
        if (entries.size() >= kMaxSftpEntries || bytes > kMaxSftpListingNameBytes - listedNameBytes_) {
            // No further READDIR: a server that keeps answering would otherwise be asked for ever.
            cutShort_ = true;
            break;
        }
        listedNameBytes_ += bytes;
        entries.push_back(std::move(entry));
    }
    answer_.entries.clear();
    if (cutShort_) {
        endOfList_ = true;
        return false;
    }
    return true;
}

bool IDvSftpClient::CloseDir() {
    if (handle_.empty()) return true;
    BeginPacket(SSH_FXP_CLOSE, true);
    PutString(handle_.data(), handle_.size());
    // Forgotten before the answer is known, so a failed CLOSE is not repeated by the next
    // CloseDir.
    handle_.clear();
    return SendRequest();
}

// The path is both input and output: it is replaced by the answer's first name on success and
// keeps its value on a failure.
bool IDvSftpClient::NameRequest(uint8_t type, IDvWideString& path) {
    BeginPacket(type, true);
    PutPath(path.Text());
    if (!SendRequest()) return false;
    std::lock_guard guard(lock_);
    if (answer_.entries.empty()) return false;
    const std::u16string& name = answer_.entries.front().name;
    path.Assign(name.c_str(), int32_t(name.size()));
    return true;
}

bool IDvSftpClient::RealPath(IDvWideString& path) {
    return NameRequest(SSH_FXP_REALPATH, path);
}

bool IDvSftpClient::ReadLink(IDvWideString& path) {
    return NameRequest(SSH_FXP_READLINK, path);
}

bool IDvSftpClient::Stat(LPCWSTR path, IDvSftpAttributes* attributes) {
    BeginPacket(SSH_FXP_STAT, true);
    PutPath(path);
    if (!SendRequest()) return false;
    std::lock_guard guard(lock_);
    if (attributes) *attributes = answer_.attributes;
    return true;
}

// The text as given goes first, because a name may really begin with "~" or end in a space. After
// it, "~/src" tries "./src", "  docs " tries "  docs" and then "docs", "/var/log//" tries
// "/var/log", and an empty path tries ".". If none opens, path is unchanged; if one opens but
// REALPATH fails, path becomes the variant that opened.
bool IDvSftpClient::OpenFolder(IDvWideString& path) {
    const std::u16string given(path.Text());
    std::vector<std::u16string> tries{given};
    if (!given.empty() && given[0] == u'~') tries.push_back(u"." + given.substr(1));
    if (!given.empty() && given.back() == u' ') {
        tries.push_back(given.substr(0, given.size() - 1));
        const size_t first = given.find_first_not_of(u' ');
        tries.push_back(first == std::u16string::npos
                            ? std::u16string()
                            : given.substr(first, given.find_last_not_of(u' ') - first + 1));
    }
    if (!given.empty() && given.back() == u'/') {
        const size_t last = given.find_last_not_of(u'/');
        tries.push_back(last == std::u16string::npos ? std::u16string() : given.substr(0, last + 1));
    }
    if (given.empty()) tries.push_back(u".");
    for (const std::u16string& candidate : tries) {
        if (ChannelLost()) return false;
        if (!OpenDir(candidate.c_str())) continue;
        CloseDir();
        path.Assign(candidate.c_str(), int32_t(candidate.size()));
        IDvWideString canonical(candidate.c_str());
        if (RealPath(canonical)) path.Assign(canonical.Text(), -1);
        return true;
    }
    return false;
}

void IDvSftpClient::ResolveLinks(LPCWSTR folder, std::vector<IDvSftpEntry>& entries) {
    std::u16string prefix(folder ? folder : u"");
    // "/home" gives the prefix "/home/", while "/" stays as it is; a null or empty folder counts
    // as "/".
    if (prefix.empty() || prefix.back() != u'/') prefix += u'/';
    for (IDvSftpEntry& entry : entries) {
        if (!entry.IsLink()) continue;
        if (ChannelLost() || TimeIsUp()) return;
        const std::u16string full = prefix + entry.name;
        entry.kind = kSftpEntryLink | kSftpEntryFile;
        IDvSftpAttributes attributes;
        // STAT follows links, so these permissions are the target's. When it fails, opening the
        // resolved path shows whether it is a folder, and permissions then hold just a type.
        if (Stat(full.c_str(), &attributes)) {
            entry.permissions = attributes.permissions;
        } else {
            IDvWideString canonical(full.c_str());
            if (RealPath(canonical) && OpenDir(canonical.Text())) {
                CloseDir();
                entry.permissions = kSftpTypeFolder;
            } else {
                entry.permissions = kSftpTypeFile;
            }
        }
        if ((entry.permissions & kSftpTypeMask) == kSftpTypeFolder)
            entry.kind = kSftpEntryLink | kSftpEntryFolder;
        IDvWideString target(full.c_str());
        // A link "latest" to "v2/bin" shows as "latest -> v2/bin"; without an answer displayText
        // is left alone.
        if (ReadLink(target)) entry.displayText = entry.name + u" -> " + target.Text();
    }
}

bool IDvSftpClient::ListFolder(LPCWSTR folder, std::vector<IDvSftpEntry>& entries) {
    cutShort_ = false;
    hasDeadline_ = true;
    deadline_ = GetTickCount() + DWORD(listingTimeout_);
    bool ok = OpenDir(folder);
    if (ok) {
        // ReadDir returns false for an end, a bound and a failure alike; the flags read after the
        // loop tell them apart.
        while (ReadDir(entries)) {
        }
        // A READDIR that ran out of the listing's time ends it as cut short.
        ok = EndOfList() || cutShort_;
    }
    CloseDir();
    // By now ok is settled, which matters because an OpenDir made while resolving clears
    // endOfList_. The deadline still runs here, so many slow links cannot stretch the listing.
    if (ok) ResolveLinks(folder, entries);
    hasDeadline_ = false;
    return ok;
}
