// The SSH link: the link of sessions whose link type is SSH. It holds one SSH client driver
// (connect thread, proxy, version exchange, the SSH session) and adapts it to the link
// interface: it starts the connect thread, forwards typed bytes and window sizes to the running
// session, and turns the engine's owner callbacks into status lines and link events through
// the sink.
//
// Threads: Open, Close, Send, SetWindowSize and the queries run on the UI thread; the engine
// calls OnSessionEvent and OnSessionData on the connect thread (forwarding events also on
// relay threads). Events are sent to the terminal window and the engine waits for the answer,
// except LINKSTATE_CLOSED, which is posted so that the window can delete the link while the
// connect thread finishes. The link is deleted from ordinary UI code or on the posted
// LINKSTATE_CLOSED, never inside the handler of one of its sent events: the destructor waits
// for the connect thread, which waits for that handler.
#pragma once

#include <memory>

#include "ssh/ssh_client.h"
#include "terminal/links/link.h"
#include "terminal/links/link_delivery_gate.h"
#include "terminal/links/link_options_ssh.h"

constexpr unsigned kSshDefaultPort = 22;

class IDvLink_SSH : public IDvLink {
  public:
    IDvLink_SSH() = default;
    // Stop flag 1 (no further events), then the client's stop: the connect thread has ended
    // before the sessions and the options go.
    ~IDvLink_SSH() override;

    // Takes the options (IDvLinkOptions_SSH; others are deleted and fail) and starts the
    // connect thread. False for options of another class, a second Open or a thread that
    // cannot be created.
    bool Open(IDvLinkOptions* options) override;
    // Stores the reason in the stop flag and disconnects: a running session is asked to close;
    // without one the socket is closed. With reason 0 the end is still reported; with any
    // other, nothing reaches the sink once Close has returned.
    void Close(int reason) override;
    // The length once the session took the bytes; -1 without a session or when the write fails.
    int Send(const BYTE* data, int length) override;
    // Sent only while the terminal channel is open; otherwise dropped.
    void SetWindowSize(int columns, int rows, int pixelWidth, int pixelHeight) override;
    // The terminal was granted or the session's packet loop runs.
    bool IsConnected() override;
    bool IsOpen() override;
    IDvLinkOptions* GetOptions() override;
    void GetDescription(IDvWideString* text) override;

    // The client driver, for the link factory (data folder, connection-manager record) and for
    // the file transfers that use its SSH session.
    IDvSshClient& Client() { return client_; }

    // The engine's owner callback; userData is the link.
    static int32_t OnSessionEvent(int32_t code, intptr_t argument, intptr_t userData);
    // The terminal channel's data; context is the link.
    static void OnSessionData(const uint8_t* data, int32_t length, void* context);

  private:
    IDvLinkDeliveryGate gate_;
    // Declared before the client so that they outlive the sessions, which keep a pointer to
    // the option record until they are destroyed with the client.
    std::unique_ptr<IDvLinkOptions_SSH> options_;
    IDvSshClient client_;
};
