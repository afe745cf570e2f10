// The scripted Hayes modem of tests/peers/hayes_modem.sh for the telephony tests: a fresh modem
// per test, registered as line device 0, with its control connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/registry.h"
#include "platform/tapi.h"
#include "tests/peers/peer.h"
#include "tests/platform/files_fixture.h"

// Starts the modem script, registers its device for the telephony calls and opens a TCP connection
// to steer it. Tests send orders such as "ring" or "hangup" with Control and read back what the
// modem saw, for example "cmd ATH", with the Reported methods.
class ModemPeerTest : public DeviceRootTest {
  protected:
    static constexpr const char16_t* kModemName = u"Test Modem";

    void SetUp() override {
        DeviceRootTest::SetUp();
        std::string error;
        modem_ = peers::Peer::Start("hayes_modem.sh", {}, &error);
        ASSERT_NE(modem_, nullptr) << error;
        // Registration comes before a derived fixture or a test starts telephony, so the modem is
        // there when the devices are listed.
        RegisterModem(u"Modem1", modem_->Value("device"), kModemName);
        control_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(modem_->Port()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(control_, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    }
    void TearDown() override {
        // Still -1 when SetUp stopped before the socket was made.
        if (control_ >= 0) ::close(control_);
        modem_.reset();
        DeviceRootTest::TearDown();
    }

    // Creates the modem's key, or opens it if it exists, and writes its values. The port path is
    // widened byte by byte, which suits ASCII paths.
    static void RegisterModem(const char16_t* key, const std::string& port, const char16_t* name) {
        HKEY modems = nullptr;
        std::u16string path = std::u16string(platform::kModemsKey) + u"\\" + key;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &modems, nullptr);
        std::u16string value(port.begin(), port.end());
        // The registry wants the size in bytes with the terminating null: the 10 characters of
        // "Test Modem" take (10 + 1) * 2 = 22 bytes.
        RegSetValueExW(modems, u"Port", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(char16_t)));
        std::u16string text(name);
        RegSetValueExW(modems, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       DWORD((text.size() + 1) * sizeof(char16_t)));
        DWORD guard = 100;  // the fixture's escape guard time is 50 ms
        RegSetValueExW(modems, u"GuardTime", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&guard), sizeof guard);
        RegCloseKey(modems);
    }

    // Adds or replaces one number under a modem's key and leaves its other values alone.
    static void SetModemNumber(const char16_t* key, const char16_t* name, DWORD value) {
        HKEY modem = nullptr;
        std::u16string path = std::u16string(platform::kModemsKey) + u"\\" + key;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &modem, nullptr);
        RegSetValueExW(modem, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(modem);
    }

    void Control(const std::string& line) const {
        std::string text = line + "\n";
        // MSG_NOSIGNAL turns a connection closed by the modem into a failed assertion instead of a
        // signal that ends the test program. The assertion leaves just this method, and the
        // calling test goes on.
        ASSERT_EQ(::send(control_, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
    }
    // The next line the modem reports (empty after 10 s without one).
    std::string Reported() {
        for (;;) {
            // One receive may bring several lines or part of one. The first complete line is
            // returned and the rest waits in reported_ for the next call.
            size_t end = reported_.find('\n');
            if (end != std::string::npos) {
                std::string line = reported_.substr(0, end);
                reported_.erase(0, end + 1);
                return line;
            }
            pollfd fd = {control_, POLLIN, 0};
            if (::poll(&fd, 1, 10000) != 1) return {};
            char buffer[4096];
            ssize_t n = ::recv(control_, buffer, sizeof buffer, 0);
            // A closed connection and an error look the same to the caller as a timeout: an empty
            // line.
            if (n <= 0) return {};
            reported_.append(buffer, size_t(n));
        }
    }
    // Skips reported lines up to the first that starts with `prefix`; it, or empty.
    std::string ReportedStarting(const std::string& prefix) {
        // Skipped lines are gone for good, so calls must follow the order in which the modem
        // reports. Each line read gets its own 10 s wait.
        for (std::string line = Reported(); !line.empty(); line = Reported())
            if (line.compare(0, prefix.size(), prefix) == 0) return line;
        return {};
    }

    std::unique_ptr<peers::Peer> modem_;
    int control_ = -1;
    std::string reported_;
};
