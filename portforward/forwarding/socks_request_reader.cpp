/*
 * Parses a SOCKS client's bytes into a host and port with a small state machine. Received counts
 * the new bytes in and runs Parse, which hands the buffer to the method for the current step. A
 * message that is still incomplete is left in the buffer and parsed again from its first byte when
 * more arrives; a complete one is removed with Consume, so each step finds its own message at
 * buffer_[0]. A SOCKS5 exchange pauses after each two-byte answer, which the caller must send
 * before it calls Received again, because that call clears it.
 */
#include "portforward/forwarding/socks_request_reader.h"

#include <cstring>

#include <openssl/crypto.h>

#include "platform/net.h"

namespace {

constexpr uint8_t kSocksCommandConnect = 1;
constexpr uint8_t kSocks5NoAuthentication = 0x00;
constexpr uint8_t kSocks5UserPassword = 0x02;
constexpr uint8_t kSocks5NoAcceptableMethod = 0xFF;
constexpr uint8_t kUserPasswordVersion = 1;  // RFC 1929 §2
constexpr uint8_t kAddressIpv4 = 1;
constexpr uint8_t kAddressDomainName = 3;
// Command, port and IPv4 address of a SOCKS4 request, before the user ID.
constexpr int32_t kSocks4FixedBytes = 7;

bool EqualSecret(const uint8_t* given, size_t length, const std::string& expected) {
    // Every byte is looked at, so the time taken does not tell how much of the pair was right.
    uint8_t difference = length == expected.size() ? 0 : 1;
    // The modulus is size + 1 so that the index stays valid for a given text of another length:
    // against "abc", five given bytes meet a, b, c, the terminating NUL, then a again. An empty
    // expected text gives index 0, its terminator. The length difference is already recorded, so
    // such a pair fails whatever the bytes give.
    for (size_t i = 0; i < length; ++i) difference |= given[i] ^ uint8_t(expected[i % (expected.size() + 1)]);
    return difference == 0;
}

const uint8_t* FindNul(const uint8_t* from, const uint8_t* end) {
    // An empty range gives null, so a caller may start the search at the end of what has arrived.
    return static_cast<const uint8_t*>(std::memchr(from, 0, size_t(end - from)));
}

}  // namespace

void IDvSocksCredentials::Forget() {
    // clear() alone would leave the characters in the string's storage, and a plain memset before
    // it could be optimized away.
    if (!password.empty()) OPENSSL_cleanse(password.data(), password.size());
    password.clear();
    userName.clear();
}

IDvSocksRequestReader::Status IDvSocksRequestReader::Received(int32_t n) {
    answerLength_ = 0;
    // Zero is a valid count: it parses again what an earlier message left in the buffer. After
    // Done or Failed the step is Finished, and a further call fails.
    if (n < 0 || n > kMaxSocksRequestBytes - used_ || step_ == Step::Finished) return Status::Failed;
    used_ += n;
    const Status status = Parse();
    // A full buffer that still holds no whole message can never complete.
    if (status == Status::NeedMore && used_ == kMaxSocksRequestBytes) return Status::Failed;
    if (status != Status::NeedMore) step_ = Step::Finished;
    return status;
}

IDvSocksRequestReader::Status IDvSocksRequestReader::Parse() {
    // Steps that complete leave the rest of the buffer to the next one.
    for (;;) {
        // Remembered to tell a step that completed from one that waits for bytes, as both give
        // NeedMore.
        const Step before = step_;
        Status status = Status::NeedMore;
        switch (step_) {
            case Step::Version:
                if (used_ < 1) return Status::NeedMore;
                version_ = buffer_[0];
                Consume(1);
                if (version_ == 4) {
                    // version_ stays 4 here, so the client still gets a SOCKS4 refusal; the
                    // unknown version below is set to 0 and gets no reply.
                    if (credentials_ && credentials_->IsSet()) return Status::Failed;
                    step_ = Step::Socks4;
                } else if (version_ == 5) {
                    step_ = Step::Greeting;
                } else {
                    version_ = 0;
                    return Status::Failed;
                }
                continue;
            case Step::Socks4:
                return ParseSocks4();
            case Step::Greeting:
                status = ParseGreeting();
                break;
            case Step::SubNegotiation:
                status = ParseSubNegotiation();
                break;
            case Step::Request:
                return ParseRequest();
            case Step::Finished:
                return Status::Failed;
        }
        // An answer must go out before the client sends what comes next.
        if (status != Status::NeedMore || step_ == before || answerLength_ > 0) return status;
    }
}

IDvSocksRequestReader::Status IDvSocksRequestReader::ParseSocks4() {
    if (used_ >= 1 && buffer_[0] != kSocksCommandConnect) return Status::Failed;
    if (used_ <= kSocks4FixedBytes) return Status::NeedMore;
    const uint8_t* end = buffer_ + used_;
    const uint8_t* userEnd = FindNul(buffer_ + kSocks4FixedBytes, end);
    if (!userEnd) return Status::NeedMore;
    port_ = (buffer_[1] << 8) | buffer_[2];
    const uint8_t* address = buffer_ + 3;
    int32_t length = int32_t(userEnd + 1 - buffer_);
    if (address[0] != 0 || address[1] != 0 || address[2] != 0) {
        SetDottedHost(address);
    } else {
        // SOCKS4a: 0.0.0.x with x != 0 announces a host name after the user ID.
        if (address[3] == 0) return Status::Failed;
        const uint8_t* hostEnd = FindNul(userEnd + 1, end);
        // Nothing has been consumed yet, so the user ID is simply searched again when the rest of
        // the host name arrives.
        if (!hostEnd) return Status::NeedMore;
        host_.assign(reinterpret_cast<const char*>(userEnd + 1), size_t(hostEnd - userEnd - 1));
        length = int32_t(hostEnd + 1 - buffer_);
    }
    Consume(length);
    return Status::Done;
}

IDvSocksRequestReader::Status IDvSocksRequestReader::ParseGreeting() {
    if (used_ < 1) return Status::NeedMore;
    const int32_t count = buffer_[0];
    if (count == 0) return Status::Failed;
    // The count byte is followed by that many methods: 02 00 02 offers two and takes three bytes.
    if (used_ < 1 + count) return Status::NeedMore;
    const bool pairSet = credentials_ && credentials_->IsSet();
    bool noAuth = false, userPassword = false;
    for (int32_t i = 1; i <= count; ++i) {
        noAuth |= buffer_[i] == kSocks5NoAuthentication;
        userPassword |= buffer_[i] == kSocks5UserPassword;
    }
    Consume(1 + count);
    // A set pair makes the password method the sole one accepted, even if the client also offers
    // none. Without a pair, a client that offers just the password method is refused.
    if (pairSet && userPassword) {
        SetAnswer(5, kSocks5UserPassword);
        step_ = Step::SubNegotiation;
        return Status::NeedMore;
    }
    if (!pairSet && noAuth) {
        SetAnswer(5, kSocks5NoAuthentication);
        step_ = Step::Request;
        return Status::NeedMore;
    }
    SetAnswer(5, kSocks5NoAcceptableMethod);
    version_ = 0;
    return Status::Failed;
}

IDvSocksRequestReader::Status IDvSocksRequestReader::ParseSubNegotiation() {
    if (used_ >= 1 && buffer_[0] != kUserPasswordVersion) return Status::Failed;
    if (used_ < 2) return Status::NeedMore;
    const int32_t userLength = buffer_[1];
    // The password length lies behind the user name, at index 2 + userLength, so that byte must be
    // there before it is read. For 01 02 'a' 'b' 01 'c' it is at index 4 and the message is 3 + 2
    // + 1 = 6 bytes.
    if (used_ < 3 + userLength) return Status::NeedMore;
    const int32_t passwordLength = buffer_[2 + userLength];
    if (used_ < 3 + userLength + passwordLength) return Status::NeedMore;
    // Both are compared whatever the first gives.
    const bool user = EqualSecret(buffer_ + 2, size_t(userLength), credentials_->userName);
    const bool password = EqualSecret(buffer_ + 3 + userLength, size_t(passwordLength), credentials_->password);
    // Consume moves later bytes forward but does not clear what it drops, so the password would
    // otherwise stay in the buffer.
    std::memset(buffer_, 0, size_t(3 + userLength + passwordLength));
    Consume(3 + userLength + passwordLength);
    if (!user || !password) {
        SetAnswer(kUserPasswordVersion, 1);
        version_ = 0;
        return Status::Failed;
    }
    SetAnswer(kUserPasswordVersion, 0);
    step_ = Step::Request;
    return Status::NeedMore;
}

IDvSocksRequestReader::Status IDvSocksRequestReader::ParseRequest() {
    // Unlike SOCKS4, the SOCKS5 request repeats the version byte, so it is checked here again.
    if (used_ >= 1 && buffer_[0] != 5) return Status::Failed;
    if (used_ >= 2 && buffer_[1] != kSocksCommandConnect) return Status::Failed;
    // Five bytes reach as far as the length of a domain name, the last one needed to work out the
    // size of the message.
    if (used_ < 5) return Status::NeedMore;
    int32_t length = 0;
    if (buffer_[3] == kAddressIpv4) {
        length = 10;
        if (used_ < length) return Status::NeedMore;
        SetDottedHost(buffer_ + 4);
    } else if (buffer_[3] == kAddressDomainName) {
        const int32_t nameLength = buffer_[4];
        // Four bytes of header, one of length, the name and two of port: a name of 3 bytes makes
        // 10.
        length = 7 + nameLength;
        if (used_ < length) return Status::NeedMore;
        // A NUL would cut the name wherever it is used as text: another host than the one asked.
        if (nameLength == 0 || std::memchr(buffer_ + 5, 0, size_t(nameLength)) != nullptr) return Status::Failed;
        host_.assign(reinterpret_cast<const char*>(buffer_ + 5), size_t(nameLength));
    } else {
        return Status::Failed;
    }
    // The port is the last two bytes for both address types, high byte first: 01 BB is 443.
    port_ = (buffer_[length - 2] << 8) | buffer_[length - 1];
    Consume(length);
    return Status::Done;
}

void IDvSocksRequestReader::Consume(int32_t n) {
    // The ranges may overlap, hence memmove. n must not exceed used_.
    std::memmove(buffer_, buffer_ + n, size_t(used_ - n));
    used_ -= n;
}

void IDvSocksRequestReader::SetAnswer(uint8_t first, uint8_t second) {
    answer_[0] = first;
    answer_[1] = second;
    answerLength_ = 2;
}

void IDvSocksRequestReader::SetDottedHost(const uint8_t* address) {
    ws::in_addr in{};
    // The bytes are already in network order, as in_addr holds them, so they are copied without a
    // swap.
    std::memcpy(&in.s_addr, address, 4);
    char text[ws::kIpv4AddressTextBytes];
    ws::RtlIpv4AddressToStringA(&in, text);
    host_ = text;
}

int32_t FormatSocksReply(uint8_t version, bool success, uint8_t (&out)[10]) {
    std::memset(out, 0, sizeof out);
    if (version == 4) {
        out[1] = success ? 0x5A : 0x5B;
        return 8;
    }
    if (version == 5) {
        out[0] = 5;
        out[1] = success ? 0x00 : 0x01;
        out[3] = kAddressIpv4;
        return 10;
    }
    // Version 0 ends here, so an exchange that closed with its own answer gets no second one.
    return 0;
}
