// One port-forwarding session: the options and forwards read from the token, the connection to
// the SSH server and its thread (the client driver's), and the forwarder that the version
// exchange chooses. Events reach the owner through the options' callback.
//
// Threads: made, started, disconnected and deleted on the UI thread. Deleting it stops the
// connection thread and waits for it to end (handling sent messages meanwhile), then frees
// the forwarder, which waits for its own threads, before the forwards go.
#pragma once

#include <memory>

#include "platform/user.h"
#include "portforward/forwarding/forward_rule.h"
#include "portforward/forwarding/socks_request_reader.h"
#include "portforward/forwarding/ssh1_forwarder.h"
#include "portforward/forwarding/ssh2_forwarder.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh_client.h"

class IDvForwardConnection : public IDvSshClient {
  public:
    explicit IDvForwardConnection(HWND owner);
    ~IDvForwardConnection() override;

    IDvSSH::OPT_LINK& Options() { return options_; }
    IDvForwardSpecList& LocalList() { return local_; }
    IDvForwardSpecList& RemoteList() { return remote_; }
    IDvSocksCredentials& SocksCredentials() { return socks_; }
    HWND Owner() const { return owner_; }
    // The SSH2 forwarder once the connection thread made it (null before and for SSH1).
    IDvSsh2Forwarder* Ssh2Forwarder() const { return static_cast<IDvSsh2Forwarder*>(Ssh2Session()); }
    // The same for SSH1.
    IDvSsh1Forwarder* Ssh1Forwarder() const { return static_cast<IDvSsh1Forwarder*>(Ssh1Session()); }

  protected:
    void RunSession(IDvSsh2Session& session) override;
    void RunSsh1Session(IDvSsh1Session& session) override;

  private:
    static std::unique_ptr<IDvSsh2Session> MakeForwarder(IDvSshClient& client);
    static std::unique_ptr<IDvSsh1Session> MakeSsh1Forwarder(IDvSshClient& client);

    HWND owner_;
    IDvSSH::OPT_LINK options_;
    IDvForwardSpecList local_;
    IDvForwardSpecList remote_;
    IDvSocksCredentials socks_;
};
