// ICMP echo over the host's sockets. A ping socket (SOCK_DGRAM, IPPROTO_ICMP) needs no
// privilege where net.ipv4.ping_group_range admits the caller's group; the kernel then picks
// the identifier, filters the replies for the socket and hands ICMP errors over its error
// queue (IP_RECVERR). A raw ICMP socket (CAP_NET_RAW) sees every ICMP packet of the host with
// its IPv4 header; replies and errors are matched by identifier and sequence here.
#include <time.h>  // before errqueue.h, which uses timespec

#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/icmp.h"
#include "platform/kernel.h"
#include "platform/kernel/kernel_object.h"
#include "platform/net/icmp_message.h"
#include "platform/net/icmp_script.h"
#include "platform/net/socket_entry.h"
#include "platform/net/socket_poll.h"

namespace platform {
namespace {

// The TTL of a request without IP options (the platform's default).
constexpr int kDefaultTtl = 128;
// Room for one received packet: an IPv4 header with options, an ICMP error quoting the
// request's header and 8 bytes, or an echo reply with the largest data the caller can send.
constexpr size_t kReceiveBytes = 60 + 8 + 65535;

// The handle table and each running echo share this object. The descriptors are closed in the
// destructor, not in Close, so an echo still waiting cannot end up polling a descriptor number
// that was reused for something else.
class IcmpObject : public KernelObject {
  public:
    IcmpObject(int socket, bool raw, int wake, uint16_t identifier)
        : socket_(socket), raw_(raw), wake_(wake), identifier_(identifier) {}
    ~IcmpObject() override {
        if (socket_ >= 0) ::close(socket_);
        if (wake_ >= 0) ::close(wake_);
    }
    void Close() {
        // The flag is set before the wake-up, so a waiter that the eventfd wakes finds Closed()
        // true.
        closed_.store(true);
        // An eventfd takes exactly 8 bytes. Nobody reads the counter back, so it stays readable
        // and wakes every waiter, including one that starts polling later.
        const uint64_t one = 1;
        ssize_t ignored = ::write(wake_, &one, sizeof one);
        (void)ignored;
    }
    bool Closed() const { return closed_.load(); }
    int Socket() const { return socket_; }
    int Wake() const { return wake_; }
    bool Raw() const { return raw_; }
    uint16_t Identifier() const { return identifier_; }
    // Atomic, so that echoes running at once on one handle get different numbers. The first is 1,
    // and the 16-bit result wraps: a count of 65536 gives 0.
    uint16_t NextSequence() { return uint16_t(++sequence_); }

  private:
    int socket_;
    bool raw_;
    int wake_;  // an eventfd that a close makes readable
    // Used to match packets on a raw socket only.
    uint16_t identifier_;
    std::atomic<uint32_t> sequence_{0};
    std::atomic<bool> closed_{false};
};

// One script for the whole process, guarded by `lock`. Echoes take answers from the front and
// append to requests; `open` counts handles, scripted or not.
struct Script {
    std::mutex lock;
    std::deque<icmp_script::Answer> answers;
    std::vector<icmp_script::Request> requests;
    bool refuse = false;
    size_t open = 0;
};

Script& TheScript() {
    static Script script;
    return script;
}

// What one echo produced.
struct Outcome {
    // True for an echo reply and for an ICMP error alike: the call then succeeds and `status`
    // tells which. When false, `error` becomes the last error and the other fields are ignored.
    bool replied = false;
    DWORD error = IP_REQ_TIMED_OUT;
    ULONG status = IP_SUCCESS;
    IPAddr from = 0;
    BYTE ttl = 0;
    // Points into the receive buffer of IcmpSendEcho, so it is good only while that buffer lives
    // and is not read into again.
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    bool scriptedTime = false;
    ULONG roundTripMs = 0;
};

// Waits on the socket and the close, until the deadline. 1 readable (POLLERR included), 0 at
// the deadline, -1 when the handle was closed.
int WaitReadable(IcmpObject& object, uint64_t deadline) {
    pollfd descriptors[2] = {{object.Socket(), POLLIN, 0}, {object.Wake(), POLLIN, 0}};
    const int ready = net::PollUntil(descriptors, 2, deadline);
    // A close wins over a packet that is ready at the same moment.
    if (object.Closed() || (descriptors[1].revents & POLLIN)) return -1;
    // A negative result is treated like the deadline, so the echo ends as timed out.
    if (ready <= 0) return 0;
    return 1;
}

// The receive record of one packet: its bytes, its control messages and its sender.
struct Received {
    // `header` points at `io` in this same object and at the caller's buffers. A copy would still
    // point at the original's `io`, so use it where it was built.
    Received(uint8_t* bytes, size_t size, uint8_t* control, size_t controlSize, sockaddr_in& peer)
        : io{bytes, size} {
        header.msg_name = &peer;
        header.msg_namelen = sizeof peer;
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        header.msg_control = control;
        // recvmsg replaces this capacity with the length received, which the CMSG walks rely on.
        header.msg_controllen = controlSize;
    }
    iovec io;
    msghdr header{};
};

// An ICMP error from a ping socket's error queue, for the request `sequence`.
bool ReadQueuedError(IcmpObject& object, uint16_t sequence, Outcome& outcome) {
    // Only the 8-byte ICMP header is looked at, so a longer request may be cut off here.
    uint8_t quoted[64];
    alignas(cmsghdr) uint8_t control[512];
    sockaddr_in peer{};
    Received message(quoted, sizeof quoted, control, sizeof control, peer);
    // Takes one entry off the queue, even when it turns out to belong to another request.
    const ssize_t got = ::recvmsg(object.Socket(), &message.header, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (got < 0) return false;
    // The queued packet is the request as sent: its sequence tells whose error it is.
    if (size_t(got) < net::kIcmpHeaderBytes || quoted[0] != net::kIcmpEchoRequest ||
        uint16_t((quoted[6] << 8) | quoted[7]) != sequence)
        return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message.header); c; c = CMSG_NXTHDR(&message.header, c)) {
        if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) continue;
        if (c->cmsg_len < CMSG_LEN(sizeof(sock_extended_err))) continue;
        sock_extended_err error;
        std::memcpy(&error, CMSG_DATA(c), sizeof error);
        // Errors raised by the local host itself are passed over; only those that arrived as ICMP
        // count as an answer.
        if (error.ee_origin != SO_EE_ORIGIN_ICMP) continue;
        outcome.replied = true;
        outcome.status = net::IcmpErrorStatus(error.ee_type, error.ee_code);
        // The address of the host that reported the error follows the error structure directly.
        // Without it `from` stays 0.
        if (c->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err) + sizeof(sockaddr_in))) {
            sockaddr_in offender;
            std::memcpy(&offender, CMSG_DATA(c) + sizeof(sock_extended_err), sizeof offender);
            outcome.from = offender.sin_addr.s_addr;
        }
        return true;
    }
    return false;
}

// Reads one packet; true when it answered the request.
bool ReadAnswer(IcmpObject& object, IPAddr destination, const std::vector<uint8_t>& request,
                std::vector<uint8_t>& buffer, Outcome& outcome) {
    // Taken back from the bytes BuildEchoRequest wrote, high byte first: 01 02 is 0x0102.
    const uint16_t sequence = uint16_t((request[6] << 8) | request[7]);
    sockaddr_in peer{};
    alignas(cmsghdr) uint8_t control[64];
    Received message(buffer.data(), buffer.size(), control, sizeof control, peer);
    const ssize_t got = ::recvmsg(object.Socket(), &message.header, MSG_DONTWAIT);
    // On a ping socket an ICMP error makes the normal read fail and its details wait in the error
    // queue. A raw socket gets errors as ordinary packets, so a failed read there only means
    // nothing to read.
    if (got < 0) return !object.Raw() && ReadQueuedError(object, sequence, outcome);
    net::IcmpReceived received;
    // Raw IPv4 sockets deliver the IP header in front of the message, ping sockets only the
    // message.
    if (!net::ParseIcmpPacket(buffer.data(), size_t(got), object.Raw(), received)) return false;
    // A late reply to an earlier echo on this handle, one that had already timed out, is dropped
    // here.
    if (received.sequence != sequence) return false;
    // A ping socket's replies are its own; a raw socket sees everyone's.
    if (object.Raw() && received.identifier != object.Identifier()) return false;
    if (received.kind == net::IcmpReceived::Kind::kEchoReply) {
        // A raw socket's identifier is only 16 bits: the echoed data must be the request's too.
        const size_t sent = request.size() - net::kIcmpHeaderBytes;
        // A reply from another address does not end the echo; the caller goes on waiting.
        if (peer.sin_addr.s_addr != destination) return false;
        if (object.Raw() &&
            (received.dataSize != sent ||
             (sent > 0 && std::memcmp(received.data, request.data() + net::kIcmpHeaderBytes, sent) != 0)))
            return false;
        outcome.replied = true;
        outcome.status = IP_SUCCESS;
        outcome.data = received.data;
        outcome.dataSize = received.dataSize;
        outcome.ttl = received.ttl;
        // Without an IP header the parser has no TTL to give, so it comes from the control message
        // that IP_RECVTTL requested at creation.
        if (!object.Raw()) {
            for (cmsghdr* c = CMSG_FIRSTHDR(&message.header); c; c = CMSG_NXTHDR(&message.header, c)) {
                if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_TTL &&
                    c->cmsg_len >= CMSG_LEN(sizeof(int))) {
                    int ttl = 0;
                    std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
                    outcome.ttl = BYTE(ttl);
                }
            }
        }
    } else if (received.kind == net::IcmpReceived::Kind::kError) {
        // No data is set for an error, so the reply's data size stays 0.
        outcome.replied = true;
        outcome.status = net::IcmpErrorStatus(received.type, received.code);
        outcome.ttl = received.ttl;
    } else {
        return false;
    }
    // For an error this is the host that reported it, often a router on the way, not the
    // destination.
    outcome.from = peer.sin_addr.s_addr;
    return true;
}

// For requests that could not be sent at all. The result becomes the last error of a failed call,
// unlike an ICMP error, which arrives as the status of a reply.
DWORD SendErrorStatus(int error) {
    switch (error) {
        case ENETUNREACH:
            return IP_DEST_NET_UNREACHABLE;
        case EHOSTUNREACH:
            return IP_DEST_HOST_UNREACHABLE;
        case EMSGSIZE:
            return IP_PACKET_TOO_BIG;
        case ENOBUFS:
        case ENOMEM:
            return IP_NO_RESOURCES;
        default:
            return IP_GENERAL_FAILURE;
    }
}

// One echo over the network.
void EchoOverNetwork(IcmpObject& object, IPAddr destination, const uint8_t* data, WORD size,
                     const IP_OPTION_INFORMATION* options, DWORD timeout, std::vector<uint8_t>& buffer,
                     Outcome& outcome) {
    // A TTL of 0 in the options counts as not given: no options or Ttl 0 sends 128, Ttl 5 sends 5.
    const int ttl = options && options->Ttl ? options->Ttl : kDefaultTtl;
    // Set on every echo, even to 0, because the socket would otherwise keep the value of the
    // previous call.
    const int tos = options ? options->Tos : 0;
    ::setsockopt(object.Socket(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    ::setsockopt(object.Socket(), IPPROTO_IP, IP_TOS, &tos, sizeof tos);
    const uint16_t sequence = object.NextSequence();
    std::vector<uint8_t> request;
    // The identifier counts on a raw socket; on a ping socket the kernel puts in its own and
    // adjusts the checksum.
    net::BuildEchoRequest(object.Identifier(), sequence, data, size, request);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = destination;
    // One fixed deadline for the whole echo: with a tick of 5000 and a timeout of 1000 it is 6000,
    // however many unrelated packets wake the loop before then.
    const uint64_t deadline = ClockTickMs() + timeout;
    if (::sendto(object.Socket(), request.data(), request.size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0) {
        outcome.error = SendErrorStatus(errno);
        return;
    }
    // Each round reads one packet. One that does not answer the request leads back to waiting for
    // the rest of the time.
    for (;;) {
        const int ready = WaitReadable(object, deadline);
        if (ready < 0) {
            outcome.error = ERROR_INVALID_HANDLE;
            return;
        }
        if (ready == 0) {
            outcome.error = IP_REQ_TIMED_OUT;
            return;
        }
        if (ReadAnswer(object, destination, request, buffer, outcome)) return;
    }
}

// One scripted echo; false when no answer is queued.
bool EchoFromScript(IcmpObject& object, IPAddr destination, Outcome& outcome) {
    // The answer is copied out so that the lock is free during a wait for the close; held, it
    // would block Queue, Requests and every other echo.
    icmp_script::Answer answer;
    {
        Script& script = TheScript();
        std::lock_guard<std::mutex> hold(script.lock);
        if (script.answers.empty()) return false;
        answer = script.answers.front();
        script.answers.pop_front();
    }
    if (answer.untilClosed) {
        // Only the close ends it: the socket itself may see other ICMP traffic meanwhile.
        pollfd wake{object.Wake(), POLLIN, 0};
        while (!object.Closed()) net::PollUntil(&wake, 1, net::kNoDeadline);
        outcome.error = ERROR_INVALID_HANDLE;
        return true;
    }
    // A nonzero error makes the whole call fail; an ICMP error is scripted through `status`
    // instead and still counts as a reply.
    if (answer.error != 0) {
        outcome.error = answer.error;
        return true;
    }
    outcome.replied = true;
    outcome.status = answer.status;
    // An answer that names no sender appears to come from the destination.
    outcome.from = answer.from ? answer.from : destination;
    outcome.ttl = answer.ttl;
    // The scripted time replaces the measured one, so a test can report a slow reply without
    // waiting for it.
    outcome.scriptedTime = true;
    outcome.roundTripMs = answer.roundTripMs;
    return true;
}

}  // namespace
}  // namespace platform

// Tries a ping socket first and a raw one only when that fails. The choice is stored in the
// object, since reading and matching differ between the two.
HANDLE IcmpCreateFile() {
    using platform::TheScript;
    bool refuse;
    {
        std::lock_guard<std::mutex> hold(TheScript().lock);
        refuse = TheScript().refuse;
    }
    // A scripted refusal leaves -1 and so takes the same path as a host that allows neither
    // socket.
    int socket = refuse ? -1 : ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    bool raw = false;
    if (socket < 0 && !refuse) {
        socket = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = socket >= 0;
    }
    if (socket < 0) {
        // The hint is printed once per process, however often creation fails.
        static std::once_flag told;
        std::call_once(told, [] {
            std::fprintf(stderr,
                         "icmp: no ICMP socket: ping sockets need the group in net.ipv4.ping_group_range, "
                         "raw sockets need CAP_NET_RAW\n");
        });
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!raw) {
        // IP_RECVERR fills the error queue that ReadQueuedError reads, and IP_RECVTTL adds the TTL
        // to each reply. A raw socket finds both in the packets themselves.
        const int on = 1;
        ::setsockopt(socket, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
        ::setsockopt(socket, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // No object owns the socket yet, so it has to be closed by hand here.
    if (wake < 0) {
        ::close(socket);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    // Raw sockets of other processes see the same replies: a random identifier per handle.
    static std::mutex randomLock;
    // Shared by all threads, and one std::random_device may not be called from several at once,
    // hence the lock.
    static std::random_device random;
    uint16_t identifier;
    {
        std::lock_guard<std::mutex> hold(randomLock);
        identifier = uint16_t(random());
    }
    // From here on the object owns both descriptors and closes them.
    HANDLE handle =
        platform::InsertHandle(std::make_shared<platform::IcmpObject>(socket, raw, wake, identifier));
    std::lock_guard<std::mutex> hold(TheScript().lock);
    ++TheScript().open;
    return handle;
}

// A handle of another kind fails the cast and is left in the table untouched.
BOOL IcmpCloseHandle(HANDLE handle) {
    auto object = std::dynamic_pointer_cast<platform::IcmpObject>(platform::LookupHandle(handle));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Removed first, so that no new echo can find the object; Close then wakes those already
    // waiting, which end with ERROR_INVALID_HANDLE.
    platform::RemoveHandle(handle);
    object->Close();
    std::lock_guard<std::mutex> hold(platform::TheScript().lock);
    --platform::TheScript().open;
    return TRUE;
}

DWORD IcmpSendEcho(HANDLE handle, IPAddr destination, LPVOID requestData, WORD requestSize,
                   IP_OPTION_INFORMATION* options, LPVOID replyBuffer, DWORD replySize, DWORD timeout) {
    using platform::Outcome;
    auto object = platform::LookupHandleAs<platform::IcmpObject>(handle);
    // The object may have been closed by another thread after the lookup returned it.
    if (!object || object->Closed()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The smallest buffer is fixed and does not depend on requestSize. Whether the echoed data
    // fits is known only after the answer.
    if (!replyBuffer || replySize < sizeof(ICMP_ECHO_REPLY) + kIcmpErrorDataBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    {
        std::lock_guard<std::mutex> hold(platform::TheScript().lock);
        // Recorded before the outcome is known, so failed and timed-out echoes are listed too, but
        // not calls turned away above.
        platform::TheScript().requests.push_back(
            {destination, options ? options->Ttl : BYTE(0), requestSize, timeout});
    }
    const uint64_t start = platform::ClockTickMs();
    Outcome outcome;
    // Lives here and not in EchoOverNetwork because outcome.data points into it until the copy
    // below. A scripted echo leaves it empty.
    std::vector<uint8_t> buffer;
    if (!platform::EchoFromScript(*object, destination, outcome)) {
        buffer.resize(platform::kReceiveBytes);
        platform::EchoOverNetwork(*object, destination, static_cast<const uint8_t*>(requestData), requestSize,
                                  options, timeout, buffer, outcome);
    }
    if (!outcome.replied) {
        SetLastError(outcome.error);
        return 0;
    }
    const size_t room = replySize - sizeof(ICMP_ECHO_REPLY);
    // DataSize is a 16-bit field, so a larger count would be cut off even if the buffer had room.
    // With 40 bytes of room, 40 fit and 41 fail.
    if (outcome.dataSize > room || outcome.dataSize > 0xFFFF) {
        SetLastError(IP_BUF_TOO_SMALL);
        return 0;
    }
    auto* reply = static_cast<ICMP_ECHO_REPLY*>(replyBuffer);
    // Fields not assigned below read as zero.
    std::memset(reply, 0, sizeof *reply);
    BYTE* data = static_cast<BYTE*>(replyBuffer) + sizeof(ICMP_ECHO_REPLY);
    if (outcome.dataSize > 0) std::memcpy(data, outcome.data, outcome.dataSize);
    reply->Address = outcome.from;
    // An ICMP error also makes the call return 1, so the caller has to look at Status to know
    // whether the host answered.
    reply->Status = outcome.status;
    reply->RoundTripTime =
        outcome.scriptedTime ? outcome.roundTripMs : ULONG(platform::ClockTickMs() - start);
    reply->DataSize = USHORT(outcome.dataSize);
    // Points into the caller's own buffer, just behind the structure, and is set even when
    // DataSize is 0.
    reply->Data = data;
    reply->Options.Ttl = outcome.ttl;
    return 1;
}

namespace platform::icmp_script {

// `open` is left alone, since the handles it counts stay open across a reset.
void Reset() {
    std::lock_guard<std::mutex> hold(TheScript().lock);
    TheScript().answers.clear();
    TheScript().requests.clear();
    TheScript().refuse = false;
}

// Answers are used first in, first out, by whichever handle sends next.
void Queue(const Answer& answer) {
    std::lock_guard<std::mutex> hold(TheScript().lock);
    TheScript().answers.push_back(answer);
}

// Holds until changed or reset, and affects creation only: handles already open keep working.
void RefuseHandles(bool refuse) {
    std::lock_guard<std::mutex> hold(TheScript().lock);
    TheScript().refuse = refuse;
}

// Returns a copy made under the lock, so later echoes do not change it.
std::vector<Request> Requests() {
    std::lock_guard<std::mutex> hold(TheScript().lock);
    return TheScript().requests;
}

size_t OpenHandles() {
    std::lock_guard<std::mutex> hold(TheScript().lock);
    return TheScript().open;
}

}  // namespace platform::icmp_script
