/*
 * Joins the SSH client driver to the two forwarders: the constructor registers a factory for each
 * protocol version, the factory gives its forwarder the SOCKS credentials, and the matching Run
 * override works on the socket with the shared options and forward lists.
 */
#include "portforward/forwarding/forward_connection.h"

IDvForwardConnection::IDvForwardConnection(HWND owner) : owner_(owner) {
    SetOptions(&options_);
    SetSsh2SessionFactory(MakeForwarder);
    SetSsh1SessionFactory(MakeSsh1Forwarder);
}

IDvForwardConnection::~IDvForwardConnection() {
    // The forwarder's threads use the forwards and the options: it goes first, after the
    // connection thread has ended.
    Stop();
    // Must happen here: the members are destroyed before the base destructor runs.
    DestroySession();
}

std::unique_ptr<IDvSsh2Session> IDvForwardConnection::MakeForwarder(IDvSshClient& client) {
    auto forwarder = std::make_unique<IDvSsh2Forwarder>();
    // The cast holds because this private factory is registered only by the class's own
    // constructor.
    forwarder->SetSocksCredentials(&static_cast<IDvForwardConnection&>(client).socks_);
    return forwarder;
}

void IDvForwardConnection::RunSession(IDvSsh2Session& session) {
    static_cast<IDvSsh2Forwarder&>(session).Run(Socket(), options_.ssh2Methods, &options_, &local_, &remote_);
}

std::unique_ptr<IDvSsh1Session> IDvForwardConnection::MakeSsh1Forwarder(IDvSshClient& client) {
    auto forwarder = std::make_unique<IDvSsh1Forwarder>();
    forwarder->SetSocksCredentials(&static_cast<IDvForwardConnection&>(client).socks_);
    return forwarder;
}

void IDvForwardConnection::RunSsh1Session(IDvSsh1Session& session) {
    static_cast<IDvSsh1Forwarder&>(session).Run(Socket(), &options_, &local_, &remote_);
}
