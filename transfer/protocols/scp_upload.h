// SCP upload: runs the remote copy program in its sink mode (-t) and feeds it folder (D, E),
// time (T) and file (C) records and the file data, each record waiting for its
// acknowledgement. The data of a file are written by the data thread.
#pragma once

#include "transfer/protocols/scp_transfer.h"

class IDvFileTransfer_SCP_UP : public IDvFileTransfer_SCP {
  public:
    // Null unless the session's link is SSH with an SSH2 session and the list is not empty.
    // The list holds relative local paths ('\' separated; an entry ending in '\' is a folder).
    static IDvFileTransfer_SCP_UP* Create(IDvTerminalSession* session, LPCWSTR localFolder,
                                          LPCWSTR remotePath, const IDvStringArray& files);
    ~IDvFileTransfer_SCP_UP() override;

    bool Start(HWND progressWindow) override;
    void OnLinkEvent(int code, LPARAM detail) override;
    // Every record acknowledged and the channel still open after the end of input: done.
    void OnTimeout() override;

    const IDvByteString& Command() const { return command_; }

  protected:
    void OnChannelData(const uint8_t* bytes, int32_t length) override;

  private:
    IDvFileTransfer_SCP_UP() = default;
    void OnAnswer(const char* answer, int32_t length);
    // A zero answer for the record in recordState_.
    void OnAcknowledged();
    void NextFile();
    void StartDataThread();
    // Sets the abort flag and waits for the data thread, serving sent messages.
    void StopDataThread();
    static DWORD DataMain(LPVOID self);
    void SendData();
    // Finished when every record was acknowledged and the input ended, else failed (1226).
    void EndOfChannel();

    IDvByteString command_;
    IDvStringArray files_;
    int32_t nextFile_ = 0;
    uint8_t recordState_ = 0;  // 0, 'T', 'C', 'D' or 'E': the record waiting for its answer
    bool dataRunning_ = false;
    bool earlyAck_ = false;  // a zero answer that came while the data thread was ending
    bool allSent_ = false;   // the end of input was sent after the last acknowledgement
    std::atomic<int> abort_ = 0;
    std::atomic<bool> finished_ = false;
    HANDLE dataThread_ = nullptr;
};
