// A serial line for the Comm tests: socat joins two pseudo-terminals, one opened as a COM port
// through the registry's device map, the other held here as the far end of the line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "tests/platform/files_fixture.h"

class PtyPair {
  public:
    // Starts socat with its two ends linked in `folder`; Ready() says whether both came up.
    explicit PtyPair(const std::string& folder) : comPath_(folder + "/com"), farPath_(folder + "/far") {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            std::string a = "pty,raw,echo=0,link=" + comPath_;
            std::string b = "pty,raw,echo=0,link=" + farPath_;
            ::execlp("socat", "socat", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 500 && !(std::filesystem::exists(comPath_) && std::filesystem::exists(farPath_));
             ++i)
            ::usleep(10000);
        far_ = ::open(farPath_.c_str(), O_RDWR | O_NOCTTY);
        if (far_ >= 0) {
            termios settings;
            ::tcgetattr(far_, &settings);
            ::cfmakeraw(&settings);
            ::tcsetattr(far_, TCSANOW, &settings);
        }
    }
    ~PtyPair() {
        if (far_ >= 0) ::close(far_);
        Drop();
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ready() const { return far_ >= 0; }
    const std::string& ComPath() const { return comPath_; }
    int Far() const { return far_; }

    // Ends socat: the line drops at the far end.
    void Drop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

    // Writes all bytes at the far end.
    bool FarWrite(const std::string& bytes) const {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(far_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }
    // Reads exactly n bytes at the far end (empty when the line ends first).
    std::string FarRead(size_t n) const {
        std::string bytes;
        while (bytes.size() < n) {
            char buffer[4096];
            ssize_t got = ::read(far_, buffer, std::min(sizeof buffer, n - bytes.size()));
            if (got <= 0) return {};
            bytes.append(buffer, size_t(got));
        }
        return bytes;
    }

  private:
    std::string comPath_;
    std::string farPath_;
    pid_t pid_ = 0;
    int far_ = -1;
};

// Maps COMn: to a host device in the registry's device map.
inline void MapComPort(unsigned number, const std::string& hostPath) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, platform::kDeviceConfigKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    std::u16string name = u"COM";
    for (char c : std::to_string(number)) name += char16_t(c);
    std::u16string value(hostPath.begin(), hostPath.end());
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   DWORD((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}
