// SCP download: runs the remote copy program in its source mode (-f) for the remote paths,
// one command per exec channel (long path lists become several commands), and stores the
// files and folders it sends below the local folder. A name from the server that is not a
// single plain component, or at the top level one that was not requested, fails the transfer
// before anything is written.
#pragma once

#include <string>
#include <vector>

#include "transfer/protocols/scp_requested_names.h"
#include "transfer/protocols/scp_transfer.h"

class IDvFileTransfer_SCP_DN : public IDvFileTransfer_SCP {
  public:
    // Null unless the session's link is SSH with an SSH2 session and a path is given. Without
    // TRANSFER_OVERWRITE in flags a file that exists already is left as it is (its data are
    // read past).
    static IDvFileTransfer_SCP_DN* Create(IDvTerminalSession* session, LPCWSTR localFolder,
                                          uint8_t flags, const IDvStringArray& remotePaths);
    ~IDvFileTransfer_SCP_DN() override;

    bool Start(HWND progressWindow) override;
    void OnLinkEvent(int code, LPARAM detail) override;
    void OnTimeout() override {}

    // The commands still to run (for the tests of the command split).
    const std::vector<std::string>& Commands() const { return commands_; }

  protected:
    void OnChannelData(const uint8_t* bytes, int32_t length) override;

  protected:
    // Made by Create; a subclass may feed it records without a channel (the fuzz target).
    IDvFileTransfer_SCP_DN() = default;
    IDvScpRequestedNames& Requested() { return requested_; }

  private:
    // Waits for the previous command thread, then runs the next command on a new one.
    void StartNextCommand();
    static DWORD CommandMain(LPVOID self);
    void RunCommand();
    void OnRecord(const char* line, int32_t length);
    // The mode, a number and the name of a C or D record; fails the transfer (11 or 22) and
    // returns false when they are missing, the name is not a single plain component, or a
    // top-level name was not requested.
    bool ReadRecord(const char* fields, int32_t length, int64_t* number, IDvWideString* name);
    void OnFileRecord(const char* fields, int32_t length);
    void OnFolderRecord(const char* fields, int32_t length);
    // The status byte after a file's data: the file is complete.
    void CompleteFile();
    // Finished when nothing is left to do, else failed (1226): the channel or link went early.
    void EndOfChannel();

    std::vector<std::string> commands_;
    IDvScpRequestedNames requested_;
    HANDLE commandThread_ = nullptr;
    bool fileOpen_ = false;
    bool skipping_ = false;  // the open file existed and is kept: its data are not written
    bool timesPresent_ = false;
    bool timesForFile_ = false;
    uint32_t mtime_ = 0;
    uint32_t atime_ = 0;
    std::atomic<bool> finished_ = false;
};
