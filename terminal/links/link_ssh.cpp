/*
 * Connects the SSH client driver to the link interface. Open hands the driver the options and this
 * link's callbacks and starts its thread; events and data then come back through the two static
 * callbacks, which recover the link from their context pointer. Both pass the delivery gate before
 * touching the sink, and Close and the destructor stop that gate before they stop the client.
 */
#include "terminal/links/link_ssh.h"

#include "net/link_events.h"
#include "terminal/links/link_status.h"

IDvLink_SSH::~IDvLink_SSH() {
    gate_.Stop(stopFlag, 1);
    client_.Stop();
}

bool IDvLink_SSH::Open(IDvLinkOptions* options) {
    auto* ssh = dynamic_cast<IDvLinkOptions_SSH*>(options);
    // The cast also gives null for a null pointer, and deleting null does nothing.
    if (ssh == nullptr || options_) {
        delete options;  // the link owns what it is given, whatever the result
        return false;
    }
    options_.reset(ssh);
    ssh->callback = OnSessionEvent;
    ssh->userData = reinterpret_cast<intptr_t>(this);
    // The options, callbacks and data sink are all in place before StartThread, since the new
    // thread may call back at once.
    client_.SetOptions(ssh);
    client_.SetDataSink(OnSessionData, this);
    ssh->clientVersion.Assign(nullptr, 0);
    ssh->serverVersion.Assign(nullptr, 0);
    return client_.StartThread();
}

void IDvLink_SSH::Close(int reason) {
    // The stop flag is set before the disconnect, so that the events the disconnect causes already
    // meet the new reason at the gate.
    gate_.Stop(stopFlag, reason);
    client_.Disconnect(0);
}

int IDvLink_SSH::Send(const BYTE* data, int length) {
    // Zero bytes are passed on even with a null pointer; a negative length or missing data is
    // refused before it reaches the client.
    if (length < 0 || (length > 0 && data == nullptr)) return -1;
    return client_.Send(data, length);
}

void IDvLink_SSH::SetWindowSize(int columns, int rows, int pixelWidth, int pixelHeight) {
    client_.SetWindowSize(columns, rows, pixelWidth, pixelHeight);
}

bool IDvLink_SSH::IsConnected() {
    return (client_.SessionFlags() & (kSsh2TerminalGranted | kSsh2LoopRunning)) != 0;
}

bool IDvLink_SSH::IsOpen() {
    return client_.IsOpen();
}

IDvLinkOptions* IDvLink_SSH::GetOptions() {
    return options_.get();
}

void IDvLink_SSH::GetDescription(IDvWideString* text) {
    if (text == nullptr) return;
    if (!options_) {
        text->Assign(nullptr, 0);
        return;
    }
    // The address is taken as a local copy from the client; before a connection has one, the text
    // rests on the configured host.
    IDvByteString address;
    client_.CopyAddress(address);
    FormatHostPort(text, options_->host.Text(), address.Text(), unsigned(options_->port), kSshDefaultPort);
}

int32_t IDvLink_SSH::OnSessionEvent(int32_t code, intptr_t argument, intptr_t userData) {
    auto* link = reinterpret_cast<IDvLink_SSH*>(userData);
    // A successful Enter must be paired with Leave. This refused path returns without it.
    if (!link->gate_.Enter(link->stopFlag)) {
        // Nobody will answer: a question must not be taken as answered with empty text or Yes.
        IDvSshClient::AnswerAsCancelled(code, argument);
        return 0;
    }
    // The terminal was granted: to the window this is the link being connected. Neither
    // event has a status line.
    if (code == LINKEVT_SSH_READY) {
        code = LINKEVT_STATE;
        argument = LINKSTATE_CONNECTED;
    }
    IDvByteString address;
    link->client_.CopyAddress(address);
    // Open stores the options before it installs this callback, so the pointer is set whenever an
    // event arrives.
    const IDvLinkOptions_SSH& options = *link->options_;
    const int32_t answer = link->ReportEvent(LINK_SSH, code, argument, options.host.Text(), address.Text(),
                                             unsigned(options.port));
    // Left only after ReportEvent has returned, so the gate counts the delivery as running for as
    // long as the window handles it.
    link->gate_.Leave();
    return answer;
}

void IDvLink_SSH::OnSessionData(const uint8_t* data, int32_t length, void* context) {
    auto* link = static_cast<IDvLink_SSH*>(context);
    if (!link->gate_.Enter(link->stopFlag)) return;
    // Without a sink the data is dropped, but the gate is still left below.
    if (link->sink != nullptr) link->sink->OnReceive(reinterpret_cast<const char*>(data), length);
    link->gate_.Leave();
}
