// The SOCKS server's side of a request: SOCKS4 and SOCKS4a CONNECT, and SOCKS5 CONNECT (RFC 1928)
// with no authentication or the user name and password method (RFC 1929). The reader is fed
// the bytes as they arrive and parses only once the bytes the current step needs are there;
// answers that belong to the exchange (the SOCKS5 method choice and the sub-negotiation status)
// are handed out to be sent before more is read. IPv6 destinations, every command other than
// CONNECT, and domain names holding a NUL byte are refused.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// The most a request may take, greeting and sub-negotiation included: a longer one fails.
constexpr int32_t kMaxSocksRequestBytes = 1024;
// How long the server waits for a whole request, however it is cut into pieces: a client that
// dribbles it byte by byte gets no longer than one that sends nothing.
constexpr uint32_t kSocksRequestMilliseconds = 60000;
// Clients whose request is being read at one time; one more is closed at once, so that a flood
// of connections that never finish costs bounded memory and threads.
constexpr int32_t kMaxSocksNegotiations = 1024;

// The one user name and password pair a SOCKS5 client must give when set. With a pair set,
// SOCKS4 (which carries no password) and SOCKS5 without that method are refused.
struct IDvSocksCredentials {
    std::string userName;
    std::string password;

    ~IDvSocksCredentials() { Forget(); }

    bool IsSet() const { return !userName.empty() || !password.empty(); }
    // Clears both, overwriting the password first.
    void Forget();
};

class IDvSocksRequestReader {
  public:
    enum class Status { NeedMore, Done, Failed };

    // credentials: null or unset for none (not owned; must outlive the reader).
    explicit IDvSocksRequestReader(const IDvSocksCredentials* credentials) : credentials_(credentials) {}

    // Room for the next received bytes (empty once the buffer is full); after receiving n bytes
    // into it call Received(n).
    std::span<uint8_t> FreeSpace() { return {buffer_ + used_, size_t(kMaxSocksRequestBytes - used_)}; }
    // Parses what has arrived. After NeedMore or Done, Answer() holds bytes to send first (the
    // SOCKS5 method choice or sub-negotiation status; empty otherwise). Failed is final; when
    // the failure comes with an answer of the exchange (05 FF, 01 01), Answer() holds it too.
    Status Received(int32_t n);

    // 0 before the version byte, then 4 or 5 (also when the request failed); 0 again once a
    // refused method or failed authentication ended the exchange with its own answer (05 FF,
    // 01 01), after which no other reply belongs (RFC 1928 §3, RFC 1929 §2).
    uint8_t Version() const { return version_; }
    const std::string& Host() const { return host_; }
    int32_t Port() const { return port_; }
    std::span<const uint8_t> Answer() const { return {answer_, size_t(answerLength_)}; }
    // Bytes that came after the request (a client that did not wait for the reply).
    std::span<const uint8_t> Leftover() const { return {buffer_, size_t(used_)}; }

  private:
    enum class Step { Version, Socks4, Greeting, SubNegotiation, Request, Finished };

    Status Parse();
    Status ParseSocks4();
    Status ParseGreeting();
    Status ParseSubNegotiation();
    Status ParseRequest();
    // Drops the first n bytes of the buffer (the message just handled).
    void Consume(int32_t n);
    void SetAnswer(uint8_t first, uint8_t second);
    void SetDottedHost(const uint8_t* address);

    const IDvSocksCredentials* credentials_;
    uint8_t buffer_[kMaxSocksRequestBytes] = {};
    int32_t used_ = 0;
    Step step_ = Step::Version;
    uint8_t version_ = 0;
    uint8_t answer_[2] = {};
    int32_t answerLength_ = 0;
    std::string host_;
    int32_t port_ = 0;
};

// The reply that ends the exchange (one send): SOCKS4 8 bytes, 00 5A or 00 5B then zeros;
// SOCKS5 10 bytes, 05 00 or 05 01, 00, 01, then a zero IPv4 address and port. Nothing for
// another version. Returns the reply's length (0 for none) with the bytes in out.
int32_t FormatSocksReply(uint8_t version, bool success, uint8_t (&out)[10]);
