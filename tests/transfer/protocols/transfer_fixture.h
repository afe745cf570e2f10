// The fixture of the transfer tests that play the remote side themselves: a device root, the
// progress window's stand-in, and a session whose link slot holds a link that records what the
// transfer sends. Time-out tests switch to the manual clock.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "terminal/session/terminal_session.h"
#include "tests/common/temp_device_root.h"
#include "tests/transfer/protocols/transfer_harness.h"

namespace transfer_test {

class TransferFixture : public TempDeviceRoot {
  protected:
    void SetUp() override {
        TempDeviceRoot::SetUp();
        std::filesystem::create_directories(Host("\\My Documents"));
        slot_ = &link_;
        session_.linkSlot = &slot_;
    }
    void TearDown() override {
        if (platform::IsManualClock()) platform::UseRealClock();
        TempDeviceRoot::TearDown();
    }

    bool Start(IDvFileTransfer& transfer) {
        window_.transfer = &transfer;
        return transfer.Start(window_.Window());
    }
    static int Feed(IDvFileTransfer& transfer, const std::string& bytes) {
        return transfer.Receive(reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size()));
    }

    // The manual clock from here on (a test that counts silent periods).
    static void UseManualClock() { platform::UseManualClock(1000000, 133000000000000000ULL); }
    // Silent periods as the progress window's timer sees them (manual clock).
    void Silence(IDvFileTransfer& transfer, int periods) {
        for (int i = 0; i < periods; ++i) {
            platform::AdvanceManualClock(5000);
            transfer.OnTimer();
            window_.Serve(0);
        }
    }

    ProgressStandIn window_;
    CaptureLink link_;
    IDvLink* slot_ = nullptr;
    IDvTerminalSession session_;
};

}  // namespace transfer_test
