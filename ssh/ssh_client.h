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

#include "common/strings.h"
#include "platform/kernel.h"
#include "platform/net.h"
#include "ssh/ssh2_session.h"
#include "ssh/ssh_options.h"
#include "terminal/network_connection.h"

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

class IDvSshClient {
  public:
    // Makes the SSH2 session object once the protocol is chosen (the layer that runs the
    // terminal or the forwarding supplies it).
    using Ssh2SessionFactory = std::unique_ptr<IDvSsh2Session> (*)(IDvSshClient& client);

    IDvSshClient();
    IDvSshClient(const IDvSshClient&) = delete;
    IDvSshClient& operator=(const IDvSshClient&) = delete;
    ~IDvSshClient();

    void SetOptions(IDvSSH::OPT_LINK* options) { options_ = options; }
    void SetDataFolder(LPCWSTR folder) { dataFolder_.Reset(folder); }
    void SetSsh2SessionFactory(Ssh2SessionFactory factory) { ssh2Factory_ = factory; }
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
    bool ExchangeVersions();

    void Disconnect(int unused);
    void Stop();
    void FormatSessionInfo(IDvByteString& out) const;
    // The owner callback with (code, argument, user data); 0 without options or callback.
    // While Stop runs, questions are answered as cancelled or No without reaching the owner.
    int32_t Notify(int32_t code, intptr_t argument);

    ws::SOCKET Socket() const { return socket_.load(); }
    IDvSsh2Session* Ssh2Session() const { return session_.load(); }

  private:
    // Swaps the socket field with INVALID_SOCKET and closes what it held (a shutdown first
    // wakes a thread blocked on it).
    void CloseSocket();
    bool ReadVersionLine(IDvByteString& line);

    std::atomic<ws::SOCKET> socket_ = ws::INVALID_SOCKET;
    IDvSSH::OPT_LINK* options_ = nullptr;
    IDvNetworkConnectionSlot networkConnection_ = nullptr;
    std::unique_ptr<IDvSsh2Session> ssh2Session_;     // made and kept by the connect thread
    std::atomic<IDvSsh2Session*> session_ = nullptr;  // the same, for the UI thread
    std::atomic<HANDLE> connectThread_ = nullptr;
    std::atomic<bool> disconnecting_ = false;
    std::atomic<bool> stopping_ = false;
    Ssh2SessionFactory ssh2Factory_ = nullptr;
    IDvWideString dataFolder_;
    bool started_ = false;  // WSAStartup succeeded
};
