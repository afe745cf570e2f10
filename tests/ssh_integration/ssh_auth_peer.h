// What the user-authentication tests against real servers share: one connection through the
// client driver with a scripted owner, and the outcome of its login.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/files.h"
#include "ssh/crypto/ssh_host_key.h"
#include "ssh/options/method_names.h"
#include "ssh/ssh2/ssh2_session.h"
#include "ssh/ssh_client.h"
#include "tests/ssh/ssh2/ssh_auth_owner.h"

namespace auth_peer {

constexpr int kWaitSeconds = 60;

// The methods by name, in order (the rest of the five slots unused).
inline void SetMethodOrder(IDvSSH::OPT_BASE& options, std::initializer_list<const char*> names) {
    uint8_t* slots = options.ssh2Methods + kSsh2UserAuthOffset;
    std::memset(slots, kNoMethod, kSsh2UserAuthSlots);
    int slot = 0;
    for (const char* name : names)
        for (uint8_t i = 0; kSsh2UserAuthNames[i]; ++i)
            if (std::strcmp(kSsh2UserAuthNames[i], name) == 0) slots[slot++] = i;
}

// The login's outcome, as the session saw it.
struct Outcome {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool accepted = false;
};

class AuthSession final : public IDvSsh2Session {
  public:
    static inline Outcome* outcome = nullptr;

    bool RunUserAuth() override {
        const bool accepted = IDvSsh2Session::RunUserAuth();
        std::lock_guard guard(outcome->lock);
        outcome->done = true;
        outcome->accepted = accepted;
        outcome->changed.notify_all();
        return accepted;
    }
};

inline std::unique_ptr<IDvSsh2Session> MakeSession(IDvSshClient&) {
    return std::make_unique<AuthSession>();
}

// A device root of its own with an ssh folder (and ssh\keys), removed at the end.
class DeviceRoot {
  public:
    DeviceRoot() {
        char pattern[] = "/tmp/ssh-auth-XXXXXX";
        EXPECT_NE(mkdtemp(pattern), nullptr);
        path_ = pattern;
        platform::SetDeviceRoot(path_.c_str());
        std::filesystem::create_directories(path_ + "/ssh/keys");
    }
    ~DeviceRoot() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    DeviceRoot(const DeviceRoot&) = delete;
    DeviceRoot& operator=(const DeviceRoot&) = delete;
    const std::string& Path() const { return path_; }
    std::string Keys() const { return path_ + "/ssh/keys"; }

  private:
    std::string path_;
};

// What the transport agreed on: the host-key method, and the bytes of the exchange hash (20
// for a SHA-1 key exchange, 32 for SHA-256).
struct Negotiated {
    std::string hostKey;
    int32_t exchangeHashBytes = 0;
};

// Connects, logs in and disconnects. The session's authenticated flag at the end: true when
// the login succeeded. *negotiated, when given, gets what the transport agreed on.
inline bool LogIn(IDvSSH::OPT_LINK& options, auth_test::ScriptedOwner& owner, int port,
                  Negotiated* negotiated = nullptr) {
    Outcome outcome;
    AuthSession::outcome = &outcome;
    options.host.Assign("127.0.0.1", -1);
    options.port = port;
    owner.Attach(options);
    IDvSshClient client;
    client.SetOptions(&options);
    client.SetDataFolder(u"\\ssh");
    client.SetSsh2SessionFactory(MakeSession);
    if (!client.StartThread()) return false;
    {
        std::unique_lock guard(outcome.lock);
        outcome.changed.wait_for(guard, std::chrono::seconds(kWaitSeconds), [&] { return outcome.done; });
    }
    client.Disconnect(0);
    EXPECT_TRUE(owner.WaitClosed(kWaitSeconds));
    client.Stop();
    IDvSsh2Session* session = client.Ssh2Session();
    const bool authenticated = session && (session->Flags() & kSsh2Authenticated) != 0;
    EXPECT_EQ(authenticated, outcome.accepted);
    EXPECT_FALSE(session && (session->Flags() & kSsh2AuthRunning));
    if (negotiated && session) {
        negotiated->hostKey = session->HostKey() ? session->HostKey()->Name() : "";
        negotiated->exchangeHashBytes = session->SessionIdLength();
    }
    return authenticated;
}

}  // namespace auth_peer
