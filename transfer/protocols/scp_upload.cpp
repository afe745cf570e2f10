/*
 * Sends the file list as a dialogue in which each record waits for the remote side's answer.
 * OnChannelData collects answers, and OnAcknowledged uses recordState_ to pick the next step: a T
 * record is followed by C, C by the data thread, and the rest by NextFile. SendData writes the
 * file and its end byte on that thread, with earlyAck_ bridging the case where the answer
 * overtakes it. Once the list is used up the channel gets its end of input, and EndOfChannel or
 * OnTimeout finishes the transfer.
 */
#include "transfer/protocols/scp_upload.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "net/link_events.h"
#include "platform/kernel.h"
#include "ssh/ssh2/ssh2_connection.h"
#include "terminal/links/link_status.h"
#include "terminal/screen/terminal_requests.h"
#include "transfer/protocols/scp_answer.h"
#include "transfer/protocols/transfer_limits.h"

IDvFileTransfer_SCP_UP* IDvFileTransfer_SCP_UP::Create(IDvTerminalSession* owner, LPCWSTR folder,
                                                       LPCWSTR remote, const IDvStringArray& files) {
    if (ConnectionOf(owner) == nullptr || files.count == 0) return nullptr;
    auto* transfer = new IDvFileTransfer_SCP_UP;
    transfer->Init(owner, folder, TRANSFER_OVERWRITE);
    transfer->upload = 1;
    transfer->mode = TRANSFER_MODE_SCP;
    CopyCommandOf(owner, transfer->command_);
    transfer->command_.Append(" -r -p -t -d ", 13);
    IDvWideString quoted;
    // Without a remote folder the target is ".", the directory the remote command starts in.
    QuoteScpPath(quoted, remote != nullptr && remote[0] != 0 ? remote : u".");
    IDvByteString bytes;
    bytes.AssignWide(quoted.Text(), quoted.length, UINT(transfer->codePage));
    transfer->command_.Append(bytes.Text(), bytes.length);
    for (int32_t i = 0; i < files.count; ++i) transfer->files_.Add(files.items[i]);
    return transfer;
}

IDvFileTransfer_SCP_UP::~IDvFileTransfer_SCP_UP() {
    // Detached before the data thread is stopped, so no late answer can start another one through
    // OnAcknowledged.
    DetachChannelSink();
    StopDataThread();
    LockProtocol();
    CloseChannel();
    UnlockProtocol();
}

bool IDvFileTransfer_SCP_UP::Start(HWND progressWindow) {
    IDvFileTransfer::Start(progressWindow);
    SendRequest(TERMREQ_TRANSFER_STARTED, reinterpret_cast<LPARAM>(&files_));
    if (command_.length == 0 || ConnectionOf(session) == nullptr) return false;
    StopDataThread();
    response_.Assign(nullptr, 0);
    // No record is sent here: the remote program in sink mode speaks first with a zero byte, and
    // that acknowledgement leads to the first NextFile.
    if (!OpenExecChannel(command_.Text())) return false;
    command_.Reset(nullptr);
    return true;
}

void IDvFileTransfer_SCP_UP::OnChannelData(const uint8_t* bytes, int32_t length) {
    LockProtocol();
    noData_ = false;
    for (int32_t at = 0; at < length && failed.load() == 0;) {
        bool complete = false;
        // At least one byte is taken whenever some are left, so the loop advances. Two zero bytes
        // in one block give two passes and two answers.
        const int32_t taken = TakeScpAnswer(response_, bytes + at, length - at, complete);
        if (taken < 0) {
            Fail(TRANSFER_BAD_COMMAND_FORMAT, nullptr);
            break;
        }
        at += taken;
        if (complete) {
            IDvByteString answer = std::move(response_);
            OnAnswer(answer.Text(), answer.length);
        }
    }
    UnlockProtocol();
    Flush();
}

void IDvFileTransfer_SCP_UP::OnAnswer(const char* answer, int32_t length) {
    IDvWideString text;
    const ScpAnswer kind = ReadScpAnswer(answer, length, UINT(codePage), text);
    if (kind != ScpAnswer::kAcknowledged) {
        // The data thread, if it still writes, stops; the channel's close releases a write
        // that waits for window space. Nothing here waits for it.
        abort_ = 1;
        if (kind == ScpAnswer::kRefused)
            Fail(TRANSFER_UNEXPECTED_RESPONSE, text.Text());
        else
            Fail(TRANSFER_BAD_COMMAND_FORMAT, nullptr);
        return;
    }
    if (dataRunning_) {
        // The answer for the file: acted on when the thread has written its end.
        earlyAck_ = true;
        return;
    }
    OnAcknowledged();
}

// Runs under the protocol lock, on the connect thread or at the end of SendData. Records are only
// queued here; both callers flush after letting the lock go.
void IDvFileTransfer_SCP_UP::OnAcknowledged() {
    switch (recordState_) {
        case 'T': {
            // The C record carries just the last component, since the D records have already led
            // the remote side into the folder. For "docs\a.txt" with a total of 12, slash stops at
            // 5 and the record is "C0644 12 a.txt" with a line end.
            int32_t slash = fileName.length;
            while (slash > 0 && fileName.Text()[slash - 1] != u'\\') --slash;
            IDvByteString name;
            name.AssignWide(fileName.Text() + slash, fileName.length - slash, UINT(codePage));
            char head[48];
            const int n = std::snprintf(head, sizeof head, "C0644 %" PRId64 " ", total.load());
            outbox_.Append(head, n);
            outbox_.Append(name.Text(), name.length);
            outbox_.Append("\n", 1);
            recordState_ = 'C';
            break;
        }
        case 'C':
            // Here 'E' stands for the data phase: the answer to the file's end byte takes the
            // default branch and moves on to NextFile, as the answer to a real E record does.
            recordState_ = 'E';
            StartDataThread();
            break;
        default:
            NextFile();
            break;
    }
}

// A call queues one record and returns, fails, or reaches the end of the list; only entries that
// are folders are passed within the loop. The caller holds the protocol lock.
void IDvFileTransfer_SCP_UP::NextFile() {
    for (;;) {
        if (nextFile_ >= files_.count) {
            // End of input for the remote program; it ends and closes the channel.
            recordState_ = 0;
            allSent_ = true;
            if (IDvSsh2Connection* connection = ConnectionOf(session); connection && channel_) {
                connection->SendChannelEof(*channel_);
            }
            return;
        }
        const WCHAR* entry = files_.items[nextFile_];
        const int32_t entryLength = int32_t(std::char_traits<char16_t>::length(entry));
        // For "a\b\c.txt" folderEnd is 4 and folderLength 3, which selects "a\b". A plain "c.txt"
        // gives 0 for both, the top level.
        int32_t folderEnd = entryLength;
        while (folderEnd > 0 && entry[folderEnd - 1] != u'\\') --folderEnd;
        const int32_t folderLength = folderEnd > 0 ? folderEnd - 1 : 0;
        // Folder navigation: leave folders the entry is not in, then enter its folders one
        // by one, each record waiting for its answer.
        const bool equal =
            remotePath.length == folderLength &&
            std::char_traits<char16_t>::compare(remotePath.Text(), entry, size_t(folderLength)) == 0;
        // Going from "a\b" to "a\c\f.txt" takes three calls: the first queues E and leaves "a",
        // the second queues D for "c" and makes it "a\c", and the third finds the folders equal
        // and queues the T record.
        if (!equal) {
            // The separator is checked as well as the text, so "ab" does not count as a parent of
            // "abc\x".
            const bool inside = remotePath.length == 0 ||
                                (remotePath.length < folderLength && entry[remotePath.length] == u'\\' &&
                                 std::char_traits<char16_t>::compare(remotePath.Text(), entry,
                                                                     size_t(remotePath.length)) == 0);
            if (!inside) {
                int32_t cut = remotePath.length;
                while (cut > 0 && remotePath.Text()[cut - 1] != u'\\') --cut;
                // The path changes before the answer arrives. That needs no undoing, because a
                // refusal fails the whole transfer.
                remotePath.SetLength(cut > 0 ? cut - 1 : 0);
                outbox_.Append("E\n", 2);
                recordState_ = 'E';
                return;
            }
            int32_t start = remotePath.length == 0 ? 0 : remotePath.length + 1;
            int32_t stop = start;
            while (stop < folderLength && entry[stop] != u'\\') ++stop;
            if (remotePath.length > 0) remotePath.Append(u"\\", 1);
            remotePath.Append(entry + start, stop - start);
            IDvByteString name;
            name.AssignWide(entry + start, stop - start, UINT(codePage));
            outbox_.Append("D0755 0 ", 8);
            outbox_.Append(name.Text(), name.length);
            outbox_.Append("\n", 1);
            recordState_ = 'D';
            return;
        }
        ResetSpeedSamples();
        fileName.Assign(entry, entryLength);
        if (entryLength > 0 && entry[entryLength - 1] == u'\\') {
            // A folder of its own: its D record was the work.
            ReportProgress(true, false, true);
            ReportProgress(false, true, true);
            fileName.Assign(nullptr, 0);
            ++nextFile_;
            continue;
        }
        if (!OpenSourceFile()) {
            Fail(TRANSFER_READ_FAILED, nullptr);
            return;
        }
        // Advanced only once the file is open, so the calls that queued E and D records came back
        // to the same entry.
        ++nextFile_;
        ReportProgress(true, false, true);
        uint32_t modified = 0, accessed = 0;
        GetFileTimes(&modified, &accessed);
        char record[64];
        // The zeros are the microsecond fields of the record, as in "T1700000000 0 1700000100 0".
        const int n =
            std::snprintf(record, sizeof record, "T%lu 0 %lu 0\n", static_cast<unsigned long>(modified),
                          static_cast<unsigned long>(accessed));
        outbox_.Append(record, n);
        recordState_ = 'T';
        return;
    }
}

void IDvFileTransfer_SCP_UP::StartDataThread() {
    // Both flags are set before the thread exists, because SendData tests abort_ without the lock
    // and clears dataRunning_ when it ends.
    abort_ = 0;
    dataRunning_ = true;
    dataThread_ = CreateThread(nullptr, 0, DataMain, this, 0, nullptr);
    if (dataThread_ == nullptr) {
        dataRunning_ = false;
        Fail(TRANSFER_READ_FAILED, nullptr);
    }
}

DWORD IDvFileTransfer_SCP_UP::DataMain(LPVOID self) {
    static_cast<IDvFileTransfer_SCP_UP*>(self)->SendData();
    return 0;
}

void IDvFileTransfer_SCP_UP::SendData() {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kScpBlockBytes]);
    LockProtocol();
    // A reference of its own keeps the channel object valid when Fail empties channel_ during a
    // write.
    IDvSsh2ChannelRef channel = channel_;
    UnlockProtocol();
    IDvSsh2Connection* connection = ConnectionOf(session);
    bool ok = channel && connection != nullptr;
    while (ok && abort_.load() == 0 && failed.load() == 0) {
        DWORD read = 0;
        if (!ReadFromFile(buffer.get(), kScpBlockBytes, &read)) {
            // Only noted here; the report follows below, after dataRunning_ has been cleared.
            result = TRANSFER_READ_FAILED;
            ok = false;
            break;
        }
        if (read == 0) break;
        if (!connection->WriteChannel(*channel, buffer.get(), int32_t(read))) {
            ok = false;
            break;
        }
        done += read;
        if (GetTickCount() - progressTick >= kProgressMilliseconds) {
            progressTick = GetTickCount();
            ReportProgress(false, false, true);
        }
    }
    const bool complete = ok && abort_.load() == 0 && failed.load() == 0;
    if (complete) {
        // Closed before the end byte goes out, so no source file is open when its answer leads to
        // NextFile or to the HasOpenFile tests.
        CloseFile();
        const uint8_t end = 0;
        connection->WriteChannel(*channel, &end, 1);
    }
    LockProtocol();
    dataRunning_ = false;
    // The end byte is written without the lock, so its answer can reach OnAnswer while
    // dataRunning_ is still true. It is then only noted, and this thread continues the dialogue
    // itself. If no answer has come yet, the cleared flag lets OnAnswer act on it directly. After
    // an incomplete send the note is dropped.
    const bool ack = earlyAck_ && complete;
    earlyAck_ = false;
    if (ack) OnAcknowledged();
    UnlockProtocol();
    // A failed write is not reported here; the channel's close event leads to EndOfChannel, which
    // finds the work incomplete.
    if (!complete && result.load() == TRANSFER_READ_FAILED) Fail(TRANSFER_READ_FAILED, nullptr);
    Flush();
}

void IDvFileTransfer_SCP_UP::StopDataThread() {
    abort_ = 1;
    LockProtocolServingMessages();
    // Taking the handle under the lock gives it a single owner to close it. The wait comes after
    // the unlock, because SendData needs the lock in order to end.
    HANDLE thread = dataThread_;
    dataThread_ = nullptr;
    UnlockProtocol();
    if (thread == nullptr) return;
    WaitForLinkThread(thread, INFINITE);
    CloseHandle(thread);
}

void IDvFileTransfer_SCP_UP::EndOfChannel() {
    // Stopped first, so the state tested below can no longer be changed by SendData.
    StopDataThread();
    LockProtocolServingMessages();
    channel_ = IDvSsh2ChannelRef();
    const bool wasFailed = failed.load() != 0;
    // NextFile sets allSent_ and state 0 together, and it gets there only from an acknowledgement.
    // A channel that closes while a record or a file's data is unanswered therefore counts as
    // failed.
    const bool complete = allSent_ && !HasOpenFile() && recordState_ == 0;
    if (!wasFailed && complete) finished_ = true;
    UnlockProtocol();
    if (!wasFailed) FinishOrFail(complete);
}

void IDvFileTransfer_SCP_UP::OnLinkEvent(int code, LPARAM detail) {
    if (finished_.load()) return;
    if (code == LINKEVT_STATE && detail == LINKSTATE_CLOSED) {
        EndOfChannel();
    } else if (code == LINKEVT_CHANNEL_CLOSED && IsOurChannel(detail)) {
        EndOfChannel();
    }
}

void IDvFileTransfer_SCP_UP::OnTimeout() {
    LockProtocolServingMessages();
    // Covers a remote side that has acknowledged everything but does not close the channel. With
    // work outstanding the time-out changes nothing.
    const bool complete =
        failed.load() == 0 && !finished_.load() && allSent_ && recordState_ == 0 && !HasOpenFile();
    if (complete) {
        // Set before the channel is closed, so the link event that follows is ignored by
        // OnLinkEvent.
        finished_ = true;
        CloseChannel();
    }
    UnlockProtocol();
    if (complete) PostFinished();
}
