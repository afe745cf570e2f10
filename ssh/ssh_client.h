// The SSH client driver: it owns one connection from the first socket call to the end. The
// connect thread connects (directly, bringing the network path up first, or through a proxy),
// exchanges the identification lines (RFC 4253 §4.2), chooses the protocol version and runs
// the session; the UI thread disconnects and stops it.
//
// Threads: Run and everything it calls run on the connect thread; Disconnect and Stop on the UI
// thread. The socket field is swapped with INVALID_SOCKET atomically by whoever closes it, so
// a socket is closed exactly once. Stop keeps handling sent messages while it waits, and
// nothing the connect thread uses is freed before that thread has ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/strings.h"
#include "net/network_connection.h"
#include "platform/kernel.h"
#include "platform/net.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh1/ssh1_session.h"
#include "ssh/ssh2/ssh2_channel.h"
#include "ssh/ssh2/ssh2_session.h"

// Identification lines of this client, without their line ends.
constexpr char kSsh2ClientVersion[] = "SSH-2.0-Pelicanterm_MB5.0";
constexpr char kSsh1ClientVersion[] = "SSH-1.5-Pelicanterm_MB5.0";
constexpr char kVersionMismatchText[] = "Server does not seem to support %s protocol. (Server Response: %s)";
// The server's identification line may not be longer (RFC 4253 §4.2 allows 255 and CR LF).
constexpr int32_t kMaxVersionLineBytes = 256;
// How long Stop waits for the connect thread before it forces the socket closed.
constexpr DWORD kStopWaitMilliseconds = 1900;

// The decimal digits at the start of the text: their value in *value and the first byte after
// them; null when there is no digit or 16 or more.
const char* ParseVersionNumber(const char* text, const char* end, int64_t* value);

class IDvSsh2TerminalSession;

class IDvSshClient {
  public:
    // Makes the SSH2 session object once the protocol is chosen. Without a factory it is the
    // terminal session; a session of another class is run on the transport alone (start and
    // packet loop), as the forwarding program and the transport tests use it.
    using Ssh2SessionFactory = std::unique_ptr<IDvSsh2Session> (*)(IDvSshClient& client);
    // The same for protocol 1: a session of another class than the terminal's is run by
    // RunSsh1Session.
    using Ssh1SessionFactory = std::unique_ptr<IDvSsh1Session> (*)(IDvSshClient& client);

    IDvSshClient();
    IDvSshClient(const IDvSshClient&) = delete;
    IDvSshClient& operator=(const IDvSshClient&) = delete;
    virtual ~IDvSshClient();

    void SetOptions(IDvSSH::OPT_LINK* options) { options_ = options; }
    void SetDataFolder(LPCWSTR folder) { dataFolder_.Reset(folder); }
    void SetSsh2SessionFactory(Ssh2SessionFactory factory) { ssh2Factory_ = factory; }
    void SetSsh1SessionFactory(Ssh1SessionFactory factory) { ssh1Factory_ = factory; }
    // Receives the terminal channel's data on the connect thread; set before the thread starts.
    void SetDataSink(IDvSsh2DataSink sink, void* context) {
        dataSink_ = sink;
        dataContext_ = context;
    }
    // The connection-manager record the link enables when its global option asks for it.
    IDvNetworkConnectionSlot& NetworkConnection() { return networkConnection_; }

    // Starts the connect thread (the link's Open). False when it cannot be created.
    bool StartThread();
    static DWORD ThreadProc(LPVOID client);
    void Run();
    bool Connect();
    // Whether the proxy path was taken; *connected tells its outcome.
    bool ConnectThroughProxy(bool* connected);
    bool ConnectDirect(const ws::sockaddr_in& address);
    // TCP_NODELAY on the connected socket; the connection goes on whatever the result.
    bool SendWithoutDelay();
    bool ExchangeVersions();

    // Terminal input for the running session. On the thread that started the client it never
    // waits for the server: the count taken (short when the session holds all it may for the
    // server). Other threads (a transfer's worker) wait until the bytes have gone out. -1
    // without a session or when the write fails.
    int32_t Send(const BYTE* data, int32_t length);
    // A window-change request once the terminal channel is open; false when nothing was sent.
    bool SetWindowSize(int32_t columns, int32_t rows, int32_t pixelWidth, int32_t pixelHeight);
    // State bits of the running session (kSsh2TerminalGranted, kSsh2LoopRunning, kSsh2Closed...;
    // a protocol 1 session's bits have the same values); 0 without a session.
    uint16_t SessionFlags() const;
    // Whether the connection is still there: the session's socket while one exists, else the
    // client's own.
    bool IsOpen() const;
    // The dotted address found while connecting (written by the connect thread).
    void CopyAddress(IDvByteString& out) const;

    void Disconnect(int unused);
    void Stop();
    // The running session's report, then the forwardings the session holds.
    void FormatSessionInfo(IDvByteString& out) const;
    // The owner callback with (code, argument, user data); 0 without options or callback.
    // While Stop runs, questions are answered as cancelled or No without reaching the owner.
    int32_t Notify(int32_t code, intptr_t argument);
    // Answers a question event as cancelled or No (for owners that are going away).
    static void AnswerAsCancelled(int32_t code, intptr_t argument);

    ws::SOCKET Socket() const { return socket_.load(); }
    IDvSsh2Session* Ssh2Session() const { return session_.load(); }
    IDvSsh1Session* Ssh1Session() const { return ssh1_.load(); }

  protected:
    // Runs a session the factory made (not the terminal's) on the connected socket, on the
    // connect thread: by default the transport start and the packet loop.
    virtual void RunSession(IDvSsh2Session& session);
    // Runs a protocol 1 session the factory made; by default the terminal session's run
    // without a data sink.
    virtual void RunSsh1Session(IDvSsh1Session& session);
    // Frees the session (either protocol's) once the connect thread has ended (Stop first); a subclass whose
    // data the session uses calls it before that data goes.
    void DestroySession();

  private:
    // Swaps the socket field with INVALID_SOCKET and closes what it held (a shutdown first
    // wakes a thread blocked on it).
    void CloseSocket();
    // Makes a new socket the client's (closing the one before); false, with the socket closed,
    // once Disconnect was called.
    bool TakeSocket(ws::SOCKET s);
    bool ReadVersionLine(IDvByteString& line);
    // Creates and runs the protocol 2 session on the connected socket.
    void RunSsh2();
    // The same for protocol 1.
    void RunSsh1();
    void SetAddress(const char* text, int32_t length);

    std::atomic<ws::SOCKET> socket_ = ws::INVALID_SOCKET;
    IDvSSH::OPT_LINK* options_ = nullptr;
    IDvNetworkConnectionSlot networkConnection_ = nullptr;
    std::unique_ptr<IDvSsh2Session> ssh2Session_;                  // made and kept by the connect thread
    std::atomic<IDvSsh2Session*> session_ = nullptr;               // the same, for the UI thread
    std::atomic<IDvSsh2TerminalSession*> terminal_ = nullptr;      // the same when it is the terminal's
    std::unique_ptr<IDvSsh1Session> ssh1Session_;                  // made and kept by the connect thread
    std::atomic<IDvSsh1Session*> ssh1_ = nullptr;                  // the same, for the UI thread
    std::atomic<IDvSsh1TerminalSession*> ssh1Terminal_ = nullptr;  // the same when it is the terminal's
    std::atomic<HANDLE> connectThread_ = nullptr;
    std::atomic<DWORD> ownerThread_ = 0;  // the thread that called StartThread
    std::atomic<bool> disconnecting_ = false;
    std::atomic<bool> stopping_ = false;
    Ssh2SessionFactory ssh2Factory_ = nullptr;
    Ssh1SessionFactory ssh1Factory_ = nullptr;
    IDvSsh2DataSink dataSink_ = nullptr;
    void* dataContext_ = nullptr;
    mutable std::mutex addressLock_;  // the options' address: written by the connect thread
    IDvWideString dataFolder_;
    bool started_ = false;  // WSAStartup succeeded
};
