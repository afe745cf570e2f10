// What the tests against real SSH servers share: a device root with the client's data folder
// for each test, the OpenSSH server with the test account, choosing one method of each kind
// for a connection, and the connect thread's progress as its events report it.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "net/link_events.h"
#include "ssh/ssh_client.h"
#include "tests/common/temp_device_root.h"
#include "tests/peers/peer.h"

namespace transport_peer {

constexpr int kWaitSeconds = 60;

// A device root of its own for each test, holding the client's data folder "\ssh".
class DataFolderTest : public TempDeviceRoot {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TempDeviceRoot::SetUp());
        std::filesystem::create_directories(host_ / "ssh");
    }
};

// Debian's OpenSSH server (tests/peers/sshd.sh), started once for the program, and the test
// account it logs in.
class SshdTest : public DataFolderTest {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        sshd_ = peers::Shared("sshd.sh", {}, &error);
        ASSERT_NE(sshd_, nullptr) << error;
        ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
    }
    void SetUp() override {
        ASSERT_NE(sshd_, nullptr);
        DataFolderTest::SetUp();
    }

    static inline const peers::Peer* sshd_ = nullptr;
    static inline peers::TestAccount account_;
};

inline uint8_t IndexOf(const char* const* table, const char* name) {
    for (uint8_t i = 0; table[i]; ++i)
        if (std::strcmp(table[i], name) == 0) return i;
    ADD_FAILURE() << name;
    return kNoMethod;
}

// The method array of one kind holding only that method.
inline void OnlyMethod(uint8_t* slots, int count, uint8_t index) {
    std::memset(slots, kNoMethod, size_t(count));
    slots[0] = index;
}

// What the connect thread reports, and the moment the transport is up.
struct Progress {
    std::mutex lock;
    std::condition_variable changed;
    bool ready = false;
    bool closed = false;
    std::vector<std::string> errors;
    int questions = 0;  // message boxes the owner was asked

    void Set(bool Progress::*flag) {
        std::lock_guard guard(lock);
        this->*flag = true;
        changed.notify_all();
    }
    // True when the transport came up before the connection ended.
    bool WaitReady() {
        std::unique_lock guard(lock);
        changed.wait_for(guard, std::chrono::seconds(kWaitSeconds), [&] { return ready || closed; });
        return ready;
    }
    bool WaitClosed() {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(kWaitSeconds), [&] { return closed; });
    }
};

// The client's event callback; userData is the Progress. Accepts every host-key prompt.
inline int32_t OnEvent(int32_t code, intptr_t argument, intptr_t userData) {
    auto* progress = reinterpret_cast<Progress*>(userData);
    if (code == LINKEVT_MESSAGE_BOX) {
        reinterpret_cast<IDvSshConfirmPrompt*>(argument)->result = 6;
        std::lock_guard guard(progress->lock);
        ++progress->questions;
    }
    if (code == LINKEVT_ERROR_TEXT) {
        std::lock_guard guard(progress->lock);
        progress->errors.emplace_back(reinterpret_cast<const char*>(argument));
    }
    if (code == LINKEVT_STATE && argument == LINKSTATE_CLOSED) progress->Set(&Progress::closed);
    return 0;
}

// The SHA-1 of the bytes in lower-case hexadecimal, as sha1sum prints it.
inline std::string Sha1Hex(const std::string& bytes) {
    uint8_t digest[20];
    unsigned int digestLength = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &digestLength, EVP_sha1(), nullptr);
    char hex[41] = {};
    for (int i = 0; i < 20; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

}  // namespace transport_peer
