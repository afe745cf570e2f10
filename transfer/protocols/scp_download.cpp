/*
 * Turns the record stream of the remote copy program into local files and folders.
 * StartNextCommand runs RunCommand on a thread, which opens a channel and queues the first zero
 * byte; from there OnChannelData alternates between record lines gathered in response_ and the raw
 * bytes of an open file. Accepted records queue an acknowledgement under the protocol lock, and
 * Flush sends it afterwards. When a channel closes, OnLinkEvent either posts the message that
 * starts the next queued command or lets EndOfChannel decide between finished and failed.
 */
#include "transfer/protocols/scp_download.h"

#include <cstdio>
#include <cstdlib>

#include "common/file_utils.h"
#include "net/link_events.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "terminal/links/link_status.h"
#include "transfer/protocols/peer_file_name.h"
#include "transfer/protocols/transfer_limits.h"

namespace {

// Reads the decimal digits at *p (at least one, no overflow) and the blanks after them.
bool ReadNumber(const char*& p, const char* end, int base, int64_t* value) {
    const char* start = p;
    int64_t v = 0;
    // With base 8 the digits stop before '8': "0644" gives 420, while "0684" stops at the 8 and
    // fails the blank test below.
    while (p < end && *p >= '0' && *p < char('0' + base) && *p <= '9') {
        // Tested before the multiplication, so v * base plus a digit of up to 9 stays within
        // INT64_MAX.
        if (v > (INT64_MAX - 9) / base) return false;
        v = v * base + (*p - '0');
        ++p;
    }
    if (p == start) return false;
    if (p == end || *p != ' ') return false;
    while (p < end && *p == ' ') ++p;
    *value = v;
    return true;
}

}  // namespace

IDvFileTransfer_SCP_DN* IDvFileTransfer_SCP_DN::Create(IDvTerminalSession* owner, LPCWSTR folder,
                                                       uint8_t flags, const IDvStringArray& remotePaths) {
    if (ConnectionOf(owner) == nullptr || remotePaths.count == 0) return nullptr;
    auto* transfer = new IDvFileTransfer_SCP_DN;
    transfer->Init(owner, folder, flags & TRANSFER_OVERWRITE);
    transfer->upload = 0;
    transfer->mode = TRANSFER_MODE_SCP;
    IDvByteString prefix;
    CopyCommandOf(owner, prefix);
    prefix.Append(" -r -p -f", 9);
    std::string command(prefix.Text(), size_t(prefix.length));
    bool hasPath = false;
    for (int32_t i = 0; i < remotePaths.count; ++i) {
        if (remotePaths.items[i] == nullptr || remotePaths.items[i][0] == 0) continue;
        // The filter and the commands must cover the same paths: a top-level name that matches
        // nothing added here is refused by ReadRecord.
        transfer->requested_.Add(remotePaths.items[i]);
        IDvWideString quoted;
        quoted.Append(u" ", 1);
        QuoteScpPath(quoted, remotePaths.items[i]);
        IDvByteString bytes;
        bytes.AssignWide(quoted.Text(), quoted.length, UINT(transfer->codePage));
        // A split happens only when a path is already in the command, so no command is stored
        // without one, and a single path longer than the bound still goes out whole. With the
        // default "scp" the prefix is 12 bytes, and /a/b adds 7 in a one-byte encoding: the blank,
        // two quotes and four characters.
        if (hasPath && command.size() + size_t(bytes.length) > size_t(kScpMaxCommandBytes)) {
            transfer->commands_.push_back(command);
            command.assign(prefix.Text(), size_t(prefix.length));
        }
        command.append(bytes.Text(), size_t(bytes.length));
        hasPath = true;
    }
    if (!hasPath) {
        delete transfer;
        return nullptr;
    }
    transfer->commands_.push_back(command);
    return transfer;
}

IDvFileTransfer_SCP_DN::~IDvFileTransfer_SCP_DN() {
    // Detached first because OnChannelData is virtual and uses members of this class. The command
    // thread is awaited before the channel is closed, since until it ends it can still open one.
    DetachChannelSink();
    if (commandThread_ != nullptr) {
        WaitForLinkThread(commandThread_, INFINITE);
        CloseHandle(commandThread_);
    }
    LockProtocol();
    CloseChannel();
    UnlockProtocol();
}

// False means there was no command or no connection. A thread or channel that cannot be started is
// reported through Fail instead, while this still returns true.
bool IDvFileTransfer_SCP_DN::Start(HWND progressWindow) {
    IDvFileTransfer::Start(progressWindow);
    if (commands_.empty() || ConnectionOf(session) == nullptr) return false;
    StartNextCommand();
    return true;
}

void IDvFileTransfer_SCP_DN::StartNextCommand() {
    if (commandThread_ != nullptr) {
        WaitForLinkThread(commandThread_, INFINITE);
        CloseHandle(commandThread_);
    }
    commandThread_ = CreateThread(nullptr, 0, CommandMain, this, 0, nullptr);
    // The handle is null here, so the destructor and a later start skip the wait.
    if (commandThread_ == nullptr) Fail(TRANSFER_ABORTED, nullptr);
}

DWORD IDvFileTransfer_SCP_DN::CommandMain(LPVOID self) {
    static_cast<IDvFileTransfer_SCP_DN*>(self)->RunCommand();
    return 0;
}

void IDvFileTransfer_SCP_DN::RunCommand() {
    LockProtocol();
    std::string command;
    const bool have = !commands_.empty() && failed.load() == 0;
    if (have) {
        command = commands_.front();
        // Taken off the list before the channel opens, so an empty commands_ in EndOfChannel means
        // the last command has been picked up.
        commands_.erase(commands_.begin());
    }
    UnlockProtocol();
    if (!have) return;
    // Called without the lock: channel data may arrive as soon as the command is sent, and
    // OnChannelData needs the lock to handle them.
    if (!OpenExecChannel(command.c_str())) {
        LockProtocol();
        commands_.clear();
        UnlockProtocol();
        Fail(TRANSFER_ABORTED, nullptr);
        return;
    }
    // Ready: the source starts sending.
    LockProtocol();
    QueueAck();
    UnlockProtocol();
    Flush();
}

void IDvFileTransfer_SCP_DN::CompleteFile() {
    fileOpen_ = false;
    if (timesForFile_ && !skipping_) {
        // Last: the data writes before would move the modification time again.
        SetFileTimes(mtime_, atime_);
        timesForFile_ = false;
    }
    CloseFile();
    // Queued after the close, so the next record cannot arrive while this file is still open.
    QueueAck();
}

// Block boundaries carry no meaning: a record, a file's data and its status byte may be split or
// joined in any way, so the state lives in fileOpen_, done and response_. With 5 bytes left and a
// block of 6, the first pass takes 5 and the second reads the sixth as the status byte.
void IDvFileTransfer_SCP_DN::OnChannelData(const uint8_t* bytes, int32_t length) {
    LockProtocol();
    // EndOfChannel counts a channel that closes without having sent a byte as a failure, even when
    // no command is left.
    noData_ = false;
    int32_t i = 0;
    while (i < length && failed.load() == 0) {
        if (fileOpen_) {
            const int64_t left = total.load() - done.load();
            // The minimum is taken in 64 bits because the rest of a file can exceed int32_t; the
            // result is at most length, so the cast loses nothing.
            const int32_t take = int32_t(std::min<int64_t>(left, length - i));
            if (take > 0) {
                if (!skipping_ && !WriteToFile(bytes + i, DWORD(take))) {
                    Fail(TRANSFER_WRITE_FAILED, nullptr);
                    break;
                }
                done += take;
                i += take;
                if (GetTickCount() - progressTick >= kProgressMilliseconds) {
                    progressTick = GetTickCount();
                    ReportProgress(false, false, true);
                }
                continue;
            }
            // The status byte after the data: 0 completes the file, 1 or 2 begins a message.
            if (bytes[i] == 0) {
                ++i;
                CompleteFile();
                continue;
            }
            // The byte is not consumed: it falls through to become the first byte of a record
            // line, so a 1 or 2 reaches the message case of OnRecord.
            fileOpen_ = false;
            CloseFileAs(false);
        }
        const char b = char(bytes[i++]);
        // A zero byte between records is passed over; inside a line it is kept like other bytes.
        if (response_.length == 0 && b == 0) continue;
        if (b == '\n') {
            // The next line depends on this move leaving response_ empty.
            IDvByteString line = std::move(response_);
            OnRecord(line.Text(), line.length);
            continue;
        }
        if (response_.length >= kScpMaxRecordBytes) {
            Fail(TRANSFER_BAD_COMMAND_FORMAT, nullptr);
            break;
        }
        response_.Append(&b, 1);
    }
    UnlockProtocol();
    // After a failure channel_ is already empty, so Flush discards the acknowledgements still
    // queued.
    Flush();
}

void IDvFileTransfer_SCP_DN::OnRecord(const char* line, int32_t length) {
    if (length == 0) {
        Fail(TRANSFER_BAD_COMMAND_FORMAT, nullptr);
        return;
    }
    switch (line[0]) {
        case '\1':
        case '\2': {
            IDvWideString text;
            IDvByteString bytes;
            bytes.Assign(line + 1, length - 1);
            text.AssignMultiByte(bytes.Text(), UINT(codePage));
            result = TRANSFER_ABORTED;
            total = -1;
            // Ends the loop in OnChannelData and turns later Fail calls into no-ops, so the remote
            // program's text stays the one reported. A warning ends the transfer just like an
            // error.
            failed = 1;
            CloseChannel();
            FinishWithError(text.Text());
            return;
        }
        case 'C':
            OnFileRecord(line + 1, length - 1);
            return;
        case 'D':
            OnFolderRecord(line + 1, length - 1);
            return;
        case 'E': {
            // Removes the last component: "a\b" gives cut 2 and becomes "a", and "a" gives cut 0
            // and becomes empty. At the top level the path stays empty.
            int32_t cut = remotePath.length;
            while (cut > 0 && remotePath.Text()[cut - 1] != u'\\') --cut;
            remotePath.SetLength(cut > 0 ? cut - 1 : 0);
            QueueAck();
            return;
        }
        case 'T': {
            IDvByteString fields;
            fields.Assign(line + 1, length - 1);
            long modified = 0, accessed = 0;
            // The starred fields are not counted, so 2 means both times were read. A line that
            // does not parse is still acknowledged, and the file then keeps the times it gets from
            // being written.
            if (std::sscanf(fields.Text(), "%ld %*d %ld %*d", &modified, &accessed) == 2) {
                mtime_ = uint32_t(modified);
                atime_ = uint32_t(accessed);
                timesPresent_ = true;
            }
            QueueAck();
            return;
        }
        default:
            Fail(TRANSFER_INVALID_COMMAND, nullptr);
            return;
    }
}

bool IDvFileTransfer_SCP_DN::ReadRecord(const char* fields, int32_t length, int64_t* number,
                                        IDvWideString* name) {
    const char* p = fields;
    const char* end = fields + length;
    int64_t recordMode = 0;
    if (!ReadNumber(p, end, 8, &recordMode) || !ReadNumber(p, end, 10, number) || p == end) {
        Fail(TRANSFER_BAD_COMMAND_FORMAT, nullptr);
        return false;
    }
    IDvByteString nameBytes;
    // The rest of the line is the name, blanks included: "0644 12 my file.txt" gives the number 12
    // and "my file.txt".
    nameBytes.Assign(p, int32_t(end - p));
    name->AssignMultiByte(nameBytes.Text(), UINT(codePage));
    // The component check applies at every depth. The request check applies only while remotePath
    // is empty, because the contents of a requested folder cannot be known beforehand.
    if (!IsSafePeerFileName(name->Text(), name->length) ||
        (remotePath.length == 0 && !requested_.Allows(std::u16string_view(name->Text(), size_t(name->length))))) {
        Fail(TRANSFER_INVALID_COMMAND, nullptr);
        return false;
    }
    return true;
}

void IDvFileTransfer_SCP_DN::OnFileRecord(const char* fields, int32_t length) {
    int64_t size = 0;
    IDvWideString name;
    if (!ReadRecord(fields, length, &size, &name)) return;
    fileName.Assign(remotePath.Text(), remotePath.length);
    if (fileName.length > 0) fileName.Append(u"\\", 1);
    fileName.Append(name.Text(), name.length);
    // ReadNumber accepts no sign, so the size is never negative. For size 0 the next byte is
    // already the status byte.
    total = size;
    done = 0;
    ResetSpeedSamples();
    ReportProgress(true, false, true);
    skipping_ = (options & TRANSFER_OVERWRITE) == 0 && TargetFileExists();
    if (skipping_) {
        timesPresent_ = false;
        fileOpen_ = true;
        // Acknowledged like any other file, because the remote program then sends the data
        // regardless; OnChannelData counts them in done without writing them.
        QueueAck();
        return;
    }
    if (!OpenTargetFile()) {
        Fail(TRANSFER_WRITE_FAILED, nullptr);
        return;
    }
    // The times move to this file and the flag is cleared, so a later file without a T record does
    // not inherit them.
    timesForFile_ = timesPresent_;
    timesPresent_ = false;
    fileOpen_ = true;
    QueueAck();
}

void IDvFileTransfer_SCP_DN::OnFolderRecord(const char* fields, int32_t length) {
    int64_t zero = 0;
    IDvWideString name;
    if (!ReadRecord(fields, length, &zero, &name)) return;
    auto folderPath = [&](IDvWideString& path) {
        path.Assign(localFolder.Text(), localFolder.length);
        path.EnsureTrailingChar(u'\\');
        if (remotePath.length > 0) {
            path.Append(remotePath.Text(), remotePath.length);
            path.Append(u"\\", 1);
        }
        path.Append(name.Text(), name.length);
    };
    IDvWideString path;
    folderPath(path);
    CreateFolderPath(path.data);
    // The outcome is judged by what now exists on disk, so a folder that was there before is
    // accepted, while a plain file of that name leads to the second attempt.
    DWORD attributes = GetFileAttributesW(path.Text());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // The name is changed in place, so remotePath below receives the name really used and the
        // files inside land in the same folder.
        SanitizeFileName(name.data);
        folderPath(path);
        CreateFolderPath(path.data);
    }
    if (remotePath.length > 0) remotePath.Append(u"\\", 1);
    remotePath.Append(name.Text(), name.length);
    QueueAck();
}

void IDvFileTransfer_SCP_DN::EndOfChannel() {
    LockProtocolServingMessages();
    channel_ = IDvSsh2ChannelRef();
    const bool wasFailed = failed.load() != 0;
    // An open file, a command still queued or a silent channel each make the end premature.
    const bool complete = !fileOpen_ && commands_.empty() && !noData_.load();
    // Set under the lock before the end is reported, so a link event that follows the channel's
    // close is ignored.
    if (!wasFailed && complete) finished_ = true;
    UnlockProtocol();
    if (!wasFailed) FinishOrFail(complete);
}

void IDvFileTransfer_SCP_DN::OnLinkEvent(int code, LPARAM detail) {
    if (finished_.load()) return;
    if (code == LINKEVT_STATE && detail == LINKSTATE_CLOSED) {
        EndOfChannel();
    } else if (code == LINKEVT_CHANNEL_CLOSED && IsOurChannel(detail)) {
        LockProtocolServingMessages();
        const bool next = failed.load() == 0 && !commands_.empty();
        // Dropping the reference keeps a repeated close event for the old channel from matching
        // IsOurChannel.
        if (next) channel_ = IDvSsh2ChannelRef();
        UnlockProtocol();
        if (next) {
            // The next command starts from the UI thread, after this event has been handled.
            PostMessageW(window.load(), WM_TRANSFER_LINK_EVENT, WPARAM(LINKEVT_TRANSFER_NEXT_FILE), 11);
        } else {
            EndOfChannel();
        }
    } else if (code == LINKEVT_TRANSFER_NEXT_FILE && detail == 11) {
        // Reached only with the detail value 11 posted above. If the transfer failed in the
        // meantime, RunCommand sees the flag and opens nothing.
        StartNextCommand();
    }
}
