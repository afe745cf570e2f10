/*
 * Sends a list of files over ZMODEM, one step for each answer of the receiver. HandleHeader picks
 * the step from the received type and lastHeaderType_, what this side sent last: QueueFileHeader
 * offers a file, QueueData sends from done, and QueueNextBlock ends the file with ZEOF. The first
 * data headers are acknowledged one at a time; then a streaming thread takes over the outbox.
 * While it runs, received headers and time-outs wait in pending_ for it, so the steps stay on one
 * thread. StopStreaming must end that thread before the object goes.
 */
#include "transfer/protocols/zmodem_upload.h"

#include <cinttypes>
#include <cstdio>

#include "common/file_utils.h"
#include "net/link_events.h"
#include "platform/kernel.h"
#include "terminal/links/link_status.h"
#include "terminal/screen/terminal_requests.h"

namespace {

// ZFILE ZF0: resume an interrupted file (crash recovery).
constexpr uint8_t ZCRESUM = 3;
// ZDATA headers answered one subpacket at a time before streaming starts.
constexpr int kAcknowledgedDataHeaders = 3;

}  // namespace

IDvFileTransfer_ZMODEM_UP::IDvFileTransfer_ZMODEM_UP(IDvTerminalSession* owner, LPCWSTR folder,
                                                     const IDvStringArray& files) {
    Init(owner, folder, 0);
    upload = 1;
    mode = TRANSFER_MODE_ZMODEM;
    for (int32_t i = 0; i < files.count; ++i) {
        files_.Add(files.items[i]);
        IDvWideString path;
        path.Assign(localFolder.Text(), localFolder.length);
        path.EnsureTrailingChar(u'\\');
        path.Append(files.items[i], int32_t(std::char_traits<char16_t>::length(files.items[i])));
        // Sums the sizes up front, because each ZFILE tells the receiver how many bytes are left.
        bytesRemaining_ += int64_t(QueryFileSize(path.Text(), INVALID_HANDLE_VALUE));
    }
}

IDvFileTransfer_ZMODEM_UP::~IDvFileTransfer_ZMODEM_UP() {
    DetachReceiver();
    // The thread works on this object's members, so it is waited for before they are destroyed.
    StopStreaming(false);
}

bool IDvFileTransfer_ZMODEM_UP::Start(HWND progressWindow) {
    IDvFileTransfer::Start(progressWindow);
    ResetSpeedSamples();
    SendRequest(TERMREQ_TRANSFER_STARTED, reinterpret_cast<LPARAM>(&files_));
    LockProtocol();
    const bool opened = OpenNextFile();
    if (!opened) {
        Abort(TRANSFER_READ_FAILED);
    } else {
        // Typed at a remote shell, this starts the receiver; the ZRQINIT behind it asks for its
        // ZRINIT.
        QueueRaw("rz\r", 3);
        QueueHexHeader(ZRQINIT, uint32_t(0));
    }
    UnlockProtocol();
    Flush();
    return opened;
}

// False both at the end of the list and when a file cannot be opened, so QueueFileHeader checks
// for the end itself beforehand.
bool IDvFileTransfer_ZMODEM_UP::OpenNextFile() {
    CloseFile();
    if (nextFile_ >= files_.count) return false;
    fileName.Assign(files_.items[nextFile_], -1);
    if (!OpenSourceFile()) return false;
    fileSize_ = total.load();
    // The file may have grown since the constructor added up the sizes; the rest must not be
    // smaller than the file about to be sent.
    if (fileSize_ > bytesRemaining_) bytesRemaining_ = fileSize_;
    // From here on nextFile_ is one past the open file, which the count of files left relies on.
    ++nextFile_;
    ReportProgress(true, false, true);
    return true;
}

// With a file open this repeats its offer, which serves ZNAK and time-outs; with none open it
// moves on to the next, or to ZFIN when the list is used up.
void IDvFileTransfer_ZMODEM_UP::QueueFileHeader() {
    ResetSpeedSamples();
    if (!HasOpenFile() && nextFile_ >= files_.count) {
        QueueHexHeader(ZFIN, uint32_t(0));
        return;
    }
    zdataCount_ = 0;
    if (!HasOpenFile() && !OpenNextFile()) {
        Abort(TRANSFER_READ_FAILED);
        return;
    }
    int32_t slash = fileName.length;
    while (slash > 0 && fileName.Text()[slash - 1] != u'\\') --slash;
    IDvByteString info;
    info.AssignWide(fileName.Text() + slash, fileName.length - slash, UINT(codePage));
    if (info.length == 0) {
        Abort(TRANSFER_FILE_NOT_FOUND);
        return;
    }
    char numbers[96];
    // The open file is included: with three files and the first one open, nextFile_ is 1 and the
    // result is 3.
    const int filesLeft = int(files_.count - nextFile_ + 1);
    const int n = std::snprintf(numbers, sizeof numbers, "%" PRId64 " 0 0 0 %d %" PRId64, fileSize_,
                                filesLeft, bytesRemaining_);
    info.Append("", 1);
    info.Append(numbers, n);
    info.Append("", 1);
    const uint8_t flags[4] = {0, 0, 0, ZCRESUM};
    QueueBinaryHeader(ZFILE, flags);
    QueueSubpacket(reinterpret_cast<const uint8_t*>(info.Text()), info.length, ZCRCW);
}

// False tells the streaming loop to stop, either because the file has ended or because the
// transfer was aborted.
bool IDvFileTransfer_ZMODEM_UP::QueueNextBlock(uint8_t frameEnd) {
    DWORD read = 0;
    if (!ReadFromFile(block_, kZmodemBlockBytes, &read)) {
        Abort(TRANSFER_READ_FAILED);
        return false;
    }
    if (read == 0) {
        // The end shows up as a read of no bytes, after the last data have gone out. An empty
        // ZCRCE subpacket then closes the frame, so that the ZEOF header can follow.
        QueueSubpacket(nullptr, 0, ZCRCE);
        QueueHexHeader(ZEOF, uint32_t(done.load()));
        ReportProgress(false, true, true);
        eofSent_ = true;
        streamOn_ = false;
        return false;
    }
    // Counts bytes queued, not bytes the receiver has confirmed; a ZRPOS sets it back.
    done += read;
    QueueSubpacket(block_, int32_t(read), frameEnd);
    if (GetTickCount() - progressTick >= kProgressMilliseconds) {
        progressTick = GetTickCount();
        ReportProgress(false, false, true);
    }
    return true;
}

void IDvFileTransfer_ZMODEM_UP::QueueData() {
    uint8_t position[4];
    PositionBytes(uint32_t(done.load()), position);
    QueueBinaryHeader(ZDATA, position);
    // Headers one to three carry a single ZCRCW block each and wait for its ZACK, which leads back
    // here. The fourth opens a frame that the streaming thread fills.
    if (++zdataCount_ <= kAcknowledgedDataHeaders) {
        QueueNextBlock(ZCRCW);
        return;
    }
    StartStreaming();
}

// Runs under the protocol lock, on the receive thread or, during streaming, on the streaming
// thread.
void IDvFileTransfer_ZMODEM_UP::HandleHeader(uint8_t type, const uint8_t* bytes) {
    if (failed.load() != 0 || finished_.load()) return;
    switch (type) {
        case ZRINIT:
            escapeControls_ = (bytes[kZmodemFlagZF0] & ZRINIT_ESCAPE_CONTROLS) != 0;
            // A receiver started by the typed "rz" greets once by itself and once more for
            // the ZRQINIT: the second greeting must not offer the file again, or every answer
            // that follows comes twice and the data never stream.
            if (lastHeaderType_ == ZFILE && !eofSent_) break;
            if (eofSent_) {
                // The receiver has the whole file: on to the next.
                eofSent_ = false;
                bytesRemaining_ -= fileSize_;
                CloseFile();
            }
            QueueFileHeader();
            break;
        case ZACK:
            // A ZACK that does not follow a ZDATA, such as one after ZEOF, moves nothing.
            if (lastHeaderType_ == ZDATA) QueueData();
            break;
        case ZSKIP:
            if (lastHeaderType_ == ZFILE) {
                bytesRemaining_ -= fileSize_;
                CloseFileAs(false);
                ReportStatus(u"Skipped by remote.");
                QueueFileHeader();
            }
            break;
        case ZNAK:
            // Binary headers are not kept for resending, so ZFILE and ZDATA are built again.
            if (lastHeaderType_ == ZFILE) {
                QueueFileHeader();
            } else if (lastHeaderType_ == ZDATA) {
                zdataCount_ = 0;
                QueueData();
            } else {
                ResendLastHeader();
            }
            break;
        case ZRPOS: {
            // A new position starts the acknowledged phase over before streaming resumes.
            zdataCount_ = 0;
            const uint32_t position = PositionOf(bytes);
            if (!SeekFile(position)) {
                Abort(TRANSFER_SEEK_FAILED);
                break;
            }
            done = position;
            // The receiver wants more of this file, so its next ZRINIT must not count as having
            // all of it until another ZEOF has gone out.
            eofSent_ = false;
            ResetSpeedSamples();
            QueueData();
            break;
        }
        case ZFIN:
            SetState(kFinished);
            QueueRaw("OO", 2);
            finished_ = true;
            PostFinished();
            break;
        default:
            break;
    }
}

// Repeats the step that got no answer. For ZDATA a new header goes out at done; a receiver that
// stands elsewhere can answer with ZRPOS.
void IDvFileTransfer_ZMODEM_UP::HandleTimeout() {
    if (failed.load() != 0 || finished_.load()) return;
    SetState(kSeekPad);
    if (lastHeaderType_ == ZFILE) {
        QueueFileHeader();
    } else if (lastHeaderType_ == ZFIN) {
        // ZFIN goes out after the last file, so silence here ends the session as a success.
        SetState(kFinished);
        QueueRaw("OO", 2);
        finished_ = true;
        PostFinished();
    } else if (lastHeaderType_ == ZDATA) {
        QueueData();
    } else {
        ResendLastHeader();
    }
}

void IDvFileTransfer_ZMODEM_UP::OnHeader(uint8_t type, const uint8_t* bytes) {
    if (!streaming_) {
        HandleHeader(type, bytes);
        return;
    }
    // The streaming thread acts on it after its current subpacket; the newest headers win.
    if (pendingCount_ == kMaxPending) {
        // The oldest entry makes room.
        std::copy(pending_ + 1, pending_ + kMaxPending, pending_);
        --pendingCount_;
    }
    Pending& entry = pending_[pendingCount_++];
    entry.type = type;
    std::copy(bytes, bytes + 4, entry.bytes);
}

int IDvFileTransfer_ZMODEM_UP::OnData(const BYTE*, int length) {
    SetState(kSeekPad);
    // One byte is taken so that the loop in OnReceive moves on.
    return length > 0 ? 1 : 0;
}

void IDvFileTransfer_ZMODEM_UP::StartStreaming() {
    streamOn_ = true;
    // A running thread sees streamOn_ under the lock and carries on. Once stopStreaming_ is set,
    // no new thread is started.
    if (streaming_ || stopStreaming_) return;
    if (streamer_ != nullptr) {
        // A previous run has ended its work (it cleared streaming_ under this lock); only its
        // return is left.
        WaitForSingleObject(streamer_, INFINITE);
        CloseHandle(streamer_);
        streamer_ = nullptr;
    }
    // Set before the lock is let go: the caller's Flush then leaves the ZDATA header in the
    // outbox, and the thread sends it ahead of the blocks.
    streaming_ = true;
    streamer_ = CreateThread(nullptr, 0, StreamMain, this, 0, nullptr);
    if (streamer_ == nullptr) {
        streaming_ = false;
        Abort(TRANSFER_READ_FAILED);
    }
}

DWORD IDvFileTransfer_ZMODEM_UP::StreamMain(LPVOID self) {
    static_cast<IDvFileTransfer_ZMODEM_UP*>(self)->Stream();
    return 0;
}

// Holds the lock except while writing to the link. The outbox is emptied before anything else is
// looked at, so the thread ends with nothing unsent, abort bytes included.
void IDvFileTransfer_ZMODEM_UP::Stream() {
    LockProtocol();
    for (;;) {
        if (outbox_.length > 0) {
            IDvByteString out = std::move(outbox_);
            UnlockProtocol();
            SendToLink(out.Text(), out.length);
            LockProtocol();
            continue;
        }
        if (stopStreaming_ || failed.load() != 0) break;
        if (pendingCount_ > 0) {
            const Pending entry = pending_[0];
            std::copy(pending_ + 1, pending_ + pendingCount_, pending_);
            --pendingCount_;
            // The header ends this run; its answer decides what follows.
            streamOn_ = false;
            if (entry.type == kTimeoutAction) {
                HandleTimeout();
            } else {
                HandleHeader(entry.type, entry.bytes);
            }
            continue;
        }
        // Reached after ZEOF, for example: the thread ends, and the receiver's answer is handled
        // on the receive thread.
        if (!streamOn_) break;
        // Room for the whole batch at once: the outbox is moved out for every write.
        outbox_.Grow(kZmodemStreamBatchBytes + 2 * kZmodemBlockBytes + 64);
        while (streamOn_ && outbox_.length < kZmodemStreamBatchBytes && failed.load() == 0 &&
               QueueNextBlock(ZCRCG)) {
        }
    }
    pendingCount_ = 0;
    // Cleared under the same lock as the last look at the outbox, so whatever is queued later is
    // sent by Flush again.
    streaming_ = false;
    UnlockProtocol();
}

// Returns whether this call did the aborting, so the callers report the error once. Must be called
// without the lock, and not from the streaming thread, which it waits for.
bool IDvFileTransfer_ZMODEM_UP::StopStreaming(bool abort) {
    LockProtocolServingMessages();
    const bool aborted = abort && !finished_.load() && failed.load() == 0;
    // The thread sends the abort sequence that is now in the outbox before it ends.
    if (aborted) Abort(TRANSFER_ABORTED);
    stopStreaming_ = true;
    // The handle is taken under the lock, so that one caller alone waits on it and closes it.
    HANDLE thread = streamer_;
    streamer_ = nullptr;
    // The thread needs the lock to finish, so waiting with it held would never end.
    UnlockProtocol();
    if (thread != nullptr) {
        WaitForLinkThread(thread, INFINITE);
        CloseHandle(thread);
    }
    // Sends the abort bytes when no streaming thread was there to do it.
    Flush();
    return aborted;
}

void IDvFileTransfer_ZMODEM_UP::OnTimeout() {
    LockProtocolServingMessages();
    if (failed.load() == 0 && !finished_.load()) {
        if (streaming_) {
            // Queued like a header so that the streaming thread acts on it between batches;
            // OnHeader copies four bytes, hence the four zeros.
            OnHeader(kTimeoutAction, reinterpret_cast<const uint8_t*>("\0\0\0\0"));
        } else {
            HandleTimeout();
        }
    }
    UnlockProtocol();
    Flush();
}

void IDvFileTransfer_ZMODEM_UP::OnLinkEvent(int code, LPARAM detail) {
    if (code != LINKEVT_STATE || detail != LINKSTATE_CLOSED) return;
    if (StopStreaming(true)) FinishWithError(nullptr);
}

// The streaming thread has ended when StopStreaming returns, so the error can be reported here
// directly.
bool IDvFileTransfer_ZMODEM_UP::Cancel(uint8_t* waitForEnd) {
    *waitForEnd = 0;
    if (!StopStreaming(true)) return false;
    FinishWithError(nullptr);
    return true;
}
