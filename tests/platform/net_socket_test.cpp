/*
 * Exercises the socket calls over real loopback connections, mainly where the expected platform
 * behaviour differs from that of a plain host socket. Several tests block a call on a second
 * thread, wait until that thread sleeps, and then close the socket, move the clock or run the last
 * cleanup to see how the call ends. Others compare error numbers, option values and select results
 * with fixed tables. The last error belongs to a thread, so it is read on the thread whose call
 * failed and before another socket call. The start-up test stands outside the fixtures because it
 * counts start-ups and cleanups itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/net.h"
#include "tests/platform/net_test_support.h"

namespace {

using namespace net_test;

class NetSocket : public SocketTest {};

// One way to block a thread in a socket call. The caller closes the returned socket while the call
// runs, and afterwards closes those in keep, which have to stay open for the call to go on
// waiting.
struct BlockingCase {
    const char* name;
    // Sets up a socket and returns it with the blocking call to run on it; the call's result is
    // whether it failed with an error (or, for select, reported the socket).
    std::function<std::pair<ws::SOCKET, std::function<bool()>>(std::vector<ws::SOCKET>& keep)> prepare;
};

// Accepts the two ways a call may end when its socket is closed: it is interrupted while waiting,
// or it finds that the number is no longer a socket. Any other error, such as a reset, gives
// false. It has to run directly after the call, on the same thread.
bool FailedOrGone(int result) {
    int error = ws::WSAGetLastError();
    return result == ws::SOCKET_ERROR && (error == ws::WSAEINTR || error == ws::WSAENOTSOCK);
}

std::vector<BlockingCase> BlockingCases() {
    return {
        {"recv",
         [](std::vector<ws::SOCKET>& keep) {
             Pair pair = ConnectedPair();
             // The peer stays open and silent; if it closed, recv would return 0 instead of
             // waiting.
             keep.push_back(pair.server);
             ws::SOCKET s = pair.client;
             return std::pair{s, std::function<bool()>([s] {
                                  char buffer[16];
                                  return FailedOrGone(ws::recv(s, buffer, sizeof buffer, 0));
                              })};
         }},
        {"accept",
         [](std::vector<ws::SOCKET>&) {
             ws::SOCKET s = Listener();
             return std::pair{s, std::function<bool()>([s] {
                                  // accept returns a socket and not an int, so its failure is
                                  // compared here and SOCKET_ERROR is passed on just to reuse the
                                  // error check.
                                  return ws::accept(s, nullptr, nullptr) == ws::INVALID_SOCKET &&
                                         FailedOrGone(ws::SOCKET_ERROR);
                              })};
         }},
        {"select",
         [](std::vector<ws::SOCKET>& keep) {
             Pair pair = ConnectedPair();
             keep.push_back(pair.server);
             ws::SOCKET s = pair.client;
             return std::pair{s, std::function<bool()>([s] {
                                  ws::fd_set readable;
                                  ws::FD_ZERO(&readable);
                                  ws::FD_SET(s, &readable);
                                  // The null timeout makes select wait without limit, so nothing
                                  // but the close can end it.
                                  int result = ws::select(0, &readable, nullptr, nullptr, nullptr);
                                  // Closing may end select with an error or by reporting the
                                  // socket as readable, and both count as a proper end.
                                  if (result == ws::SOCKET_ERROR) return FailedOrGone(result);
                                  return result == 1 && ws::FD_ISSET(s, &readable);
                              })};
         }},
        {"send into a full window",
         [](std::vector<ws::SOCKET>& keep) {
             Pair pair = ConnectedPair();
             keep.push_back(pair.server);
             ws::SOCKET s = pair.client;
             return std::pair{s, std::function<bool()>([s] {
                                  // The block is 64 MiB and the peer never reads, so the send has
                                  // to wait once the buffers on both sides are full.
                                  std::vector<char> block(64 << 20, 'x');
                                  return FailedOrGone(ws::send(s, block.data(), int(block.size()), 0));
                              })};
         }},
        {"connect to a full backlog",
         [](std::vector<ws::SOCKET>& keep) {
             // Linux drops the handshakes of a listener whose queue is full, so the connect
             // keeps retrying until something ends it.
             ws::SOCKET listener = Listener(1);
             keep.push_back(listener);
             ws::sockaddr_in address = Loopback(PortOf(listener));
             // The fillers take up the places in the queue, and nobody accepts them. They are
             // non-blocking so that their own connects return at once, and they stay in keep so
             // that the queue remains full.
             for (int i = 0; i < 4; ++i) {
                 ws::SOCKET filler = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
                 ws::u_long on = 1;
                 ws::ioctlsocket(filler, ws::FIONBIO, &on);
                 ws::connect(filler, AsAddress(address), sizeof address);
                 keep.push_back(filler);
             }
             ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
             // The socket and address are captured by value because the call runs after this
             // function has returned and its locals are gone.
             return std::pair{s, std::function<bool()>([s, address] {
                                  return FailedOrGone(ws::connect(s, AsAddress(address), sizeof address));
                              })};
         }},
    };
}

TEST_F(NetSocket, ClosingFromAnotherThreadEndsEveryBlockedCall) {
    for (const BlockingCase& test : BlockingCases()) {
        SCOPED_TRACE(test.name);
        std::vector<ws::SOCKET> keep;
        auto [s, call] = test.prepare(keep);
        std::atomic<pid_t> tid{0};
        // The init capture copies the callable, since a structured binding cannot be captured
        // directly in C++17.
        auto outcome = std::async(std::launch::async, [&tid, call = call] {
            tid = ThreadId();
            return call();
        });
        while (tid == 0) std::this_thread::yield();
        // The close must meet a call that is already waiting. If it came earlier, the call would
        // merely fail on a dead number and the wake-up would go untested.
        ASSERT_TRUE(WaitUntilSleeping(tid));
        ASSERT_EQ(ws::closesocket(s), 0);
        ASSERT_EQ(outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_TRUE(outcome.get());
        // The peers are closed only now, because closing one earlier could itself have woken the
        // call.
        for (ws::SOCKET k : keep) ws::closesocket(k);
    }
}

TEST_F(NetSocket, AClosedSocketNumberNeverReachesANewSocket) {
    // A reader polls connection A without pause while the main thread closes A and at once
    // opens connections that carry other bytes. The reader must end with A's own error and never
    // see those bytes, and A's number must stay dead.
    ws::SOCKET listener = Listener();
    ws::sockaddr_in address = Loopback(PortOf(listener));
    // The outcome depends on thread timing, so the race is repeated to hit different moments.
    for (int round = 0; round < 20; ++round) {
        Pair a = ConnectedPair();
        ws::u_long on = 1;
        // Non-blocking mode lets the reader spin through recv, so the close can fall at any point
        // inside the call and not just during a wait.
        ASSERT_EQ(ws::ioctlsocket(a.client, ws::FIONBIO, &on), 0);
        std::string fill(256, 'A');
        ASSERT_EQ(ws::send(a.server, fill.data(), int(fill.size()), 0), int(fill.size()));
        std::atomic<bool> foreign{false};
        std::atomic<bool> reading{false};
        std::atomic<int> endError{0};
        std::thread reader([&] {
            char buffer[64];
            for (;;) {
                int n = ws::recv(a.client, buffer, sizeof buffer, 0);
                // Set after the first recv has returned, so the main thread closes the socket only
                // when the reader is in its loop.
                reading = true;
                if (n == 0 || (n < 0 && ws::WSAGetLastError() != ws::WSAEWOULDBLOCK)) {
                    // An orderly end of stream is stored as -1, which the check after the join
                    // does not accept; the reader must end with an error.
                    endError = n == 0 ? -1 : ws::WSAGetLastError();
                    return;
                }
                for (int i = 0; i < n; ++i)
                    if (buffer[i] != 'A') foreign = true;
            }
        });
        while (!reading) std::this_thread::yield();
        ws::closesocket(a.client);
        // New client sockets take the lowest free host descriptors, A's among them.
        std::vector<Pair> others;
        std::string other(4096, 'B');
        for (int i = 0; i < 4; ++i) {
            Pair p;
            p.client = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
            // Connecting before accepting works on one thread, because the system completes the
            // handshake while the connection waits in the listener's queue.
            ws::connect(p.client, AsAddress(address), sizeof address);
            p.server = ws::accept(listener, nullptr, nullptr);
            // These bytes wait unread at the new client. If the reader's old number led to a
            // reused descriptor, it would receive a 'B' and set foreign.
            ws::send(p.server, other.data(), int(other.size()), 0);
            others.push_back(p);
        }
        reader.join();
        EXPECT_FALSE(foreign) << "round " << round;
        EXPECT_TRUE(endError == ws::WSAENOTSOCK || endError == ws::WSAEINTR)
            << "round " << round << ": " << endError;
        char byte;
        // This repeats the call with the new sockets open, to show that the old number has not
        // come back to life.
        EXPECT_EQ(ws::recv(a.client, &byte, 1, 0), ws::SOCKET_ERROR);
        EXPECT_EQ(ws::WSAGetLastError(), ws::WSAENOTSOCK);
        for (const Pair& p : others) {
            // Neither end of a new connection may have been given the old number.
            EXPECT_NE(p.client, a.client);
            EXPECT_NE(p.server, a.client);
            ws::closesocket(p.client);
            ws::closesocket(p.server);
        }
        ws::closesocket(a.server);
    }
    ws::closesocket(listener);
}

TEST_F(NetSocket, SendingToAClosedPeerFailsWithoutSigpipe) {
    std::signal(SIGPIPE, SIG_DFL);  // the default would end the test program
    Pair pair = ConnectedPair();
    // Linger switched on with a time of zero makes close drop the connection with a reset instead
    // of an orderly end.
    ws::linger abort{1, 0};  // close with a reset
    ASSERT_EQ(ws::setsockopt(pair.server, ws::SOL_SOCKET, ws::SO_LINGER,
                             reinterpret_cast<const char*>(&abort), sizeof abort),
              0);
    ws::closesocket(pair.server);
    char block[1024] = {};
    int result = 0;
    // The first sends may still succeed if the reset has not been noticed, so the loop goes on
    // until a send fails, for at most 100 blocks.
    for (int i = 0; i < 100 && result != ws::SOCKET_ERROR; ++i)
        result = ws::send(pair.client, block, sizeof block, 0);
    EXPECT_EQ(result, ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAECONNRESET);
    ws::closesocket(pair.client);
}

TEST_F(NetSocket, ABlockingSendOfEightMegabytesCompletesAgainstASlowReader) {
    Pair pair = ConnectedPair();
    const size_t total = 8u << 20;
    std::vector<char> data(total);
    // The factor 7 gives different values within each 256 bytes, and the shift adds one for each
    // 8192 bytes. Index 0 gives 0, while index 8192 gives 57344 + 1, whose low byte is 1. Lost or
    // displaced blocks therefore show up, which a plain repeating pattern could hide.
    for (size_t i = 0; i < total; ++i) data[i] = char(i * 7 + (i >> 13));
    std::vector<char> received;
    std::thread reader([&] {
        char buffer[997];  // small, odd reads
        int n;
        while ((n = ws::recv(pair.server, buffer, sizeof buffer, 0)) > 0)
            received.insert(received.end(), buffer, buffer + n);
    });
    // A single blocking send must report the full 8388608 bytes, although the reader takes them in
    // pieces of at most 997.
    EXPECT_EQ(ws::send(pair.client, data.data(), int(total), 0), int(total));
    // Ending the sending side gives the reader its 0 result after the last byte. Without it the
    // reader would wait for more and the join would not return.
    ws::shutdown(pair.client, ws::SD_SEND);
    reader.join();
    EXPECT_TRUE(received == data);
    ws::closesocket(pair.client);
    ws::closesocket(pair.server);
}

TEST_F(NetSocket, BlockingSendsFromTwoThreadsNeverInterleave) {
    Pair pair = ConnectedPair();
    // A block of 1 MiB is large enough that a send may have to pass it on in several parts, and
    // between those parts the other thread could slip in.
    const size_t block = 1 << 20;
    const int blocks = 4;
    // Both threads share this lambda and the same client socket, but each call fills a buffer of
    // its own.
    auto writer = [&](char fill) {
        std::vector<char> data(block, fill);
        for (int i = 0; i < blocks; ++i)
            EXPECT_EQ(ws::send(pair.client, data.data(), int(block), 0), int(block));
    };
    std::vector<char> received;
    std::thread reader([&] {
        char buffer[65536];
        int n;
        while ((n = ws::recv(pair.server, buffer, sizeof buffer, 0)) > 0)
            received.insert(received.end(), buffer, buffer + n);
    });
    std::thread x(writer, 'x');
    std::thread y(writer, 'y');
    x.join();
    y.join();
    // Only after both writers are done may the sending side end; the reader then finishes at the
    // end of the stream.
    ws::shutdown(pair.client, ws::SD_SEND);
    reader.join();
    // Two writers with 4 blocks of 1 MiB each make 8388608 bytes.
    ASSERT_EQ(received.size(), 2 * blocks * block);
    // Each slice of 1 MiB must consist of one letter, that of its first byte. The order of the x
    // and y blocks is left open, since it depends on the threads.
    for (size_t start = 0; start < received.size(); start += block)
        for (size_t i = start; i < start + block; ++i)
            ASSERT_EQ(received[i], received[start]) << "block at " << start << " mixed at " << i;
    ws::closesocket(pair.client);
    ws::closesocket(pair.server);
}

TEST_F(NetSocket, FionreadCountsWaitingBytesAndFionbioMakesCallsReturn) {
    Pair pair = ConnectedPair();
    ws::u_long on = 1;
    ASSERT_EQ(ws::ioctlsocket(pair.server, ws::FIONBIO, &on), 0);
    char buffer[16];
    EXPECT_EQ(ws::recv(pair.server, buffer, sizeof buffer, 0), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEWOULDBLOCK);
    // Starts at 99 so that the zero below must have been written by the call.
    ws::u_long count = 99;
    ASSERT_EQ(ws::ioctlsocket(pair.server, ws::FIONREAD, &count), 0);
    EXPECT_EQ(count, 0u);

    ASSERT_EQ(ws::send(pair.client, "hello", 5, 0), 5);
    ws::fd_set readable;
    ws::FD_ZERO(&readable);
    ws::FD_SET(pair.server, &readable);
    // The bytes may still be on their way when send returns, and the receiver is non-blocking, so
    // select waits for them before they are counted.
    ASSERT_EQ(ws::select(0, &readable, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(ws::ioctlsocket(pair.server, ws::FIONREAD, &count), 0);
    EXPECT_EQ(count, 5u);
    // Peeking leaves the bytes in place, which is why the next recv still returns all 5.
    EXPECT_EQ(ws::recv(pair.server, buffer, 2, ws::MSG_PEEK), 2);
    EXPECT_EQ(ws::recv(pair.server, buffer, sizeof buffer, 0), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    ws::closesocket(pair.client);
    ws::closesocket(pair.server);
}

TEST_F(NetSocket, UrgentDataShowsInTheExceptionSetAndAtmarkTellsItIsWaiting) {
    Pair pair = ConnectedPair();
    ws::u_long atMark = 0;
    ASSERT_EQ(ws::ioctlsocket(pair.server, ws::SIOCATMARK, &atMark), 0);
    // On this platform TRUE means that no urgent data is waiting, so a quiet connection answers
    // TRUE.
    EXPECT_EQ(atMark, ws::u_long(TRUE)) << "nothing urgent waiting";

    ASSERT_EQ(ws::send(pair.client, "ab", 2, 0), 2);
    ASSERT_EQ(ws::send(pair.client, "!", 1, ws::MSG_OOB), 1);
    ws::fd_set readable, urgent;
    ws::FD_ZERO(&readable);
    ws::FD_ZERO(&urgent);
    ws::FD_SET(pair.server, &readable);
    ws::FD_SET(pair.server, &urgent);
    // The normal bytes may be reported as well and raise the count, so the test asks for at least
    // 1 and then looks at the urgent set itself.
    ASSERT_GE(ws::select(0, &readable, nullptr, &urgent, nullptr), 1);
    ASSERT_TRUE(ws::FD_ISSET(pair.server, &urgent));
    ASSERT_EQ(ws::ioctlsocket(pair.server, ws::SIOCATMARK, &atMark), 0);
    EXPECT_EQ(atMark, ws::u_long(FALSE)) << "urgent byte waiting";
    char byte = 0;
    // The urgent byte is fetched ahead of the "ab" that was sent before it.
    EXPECT_EQ(ws::recv(pair.server, &byte, 1, ws::MSG_OOB), 1);
    EXPECT_EQ(byte, '!');
    ASSERT_EQ(ws::ioctlsocket(pair.server, ws::SIOCATMARK, &atMark), 0);
    EXPECT_EQ(atMark, ws::u_long(TRUE));
    char normal[8];
    // Only the 2 normal bytes are left: the urgent one is kept out of the ordinary stream.
    EXPECT_EQ(ws::recv(pair.server, normal, sizeof normal, 0), 2);
    ws::closesocket(pair.client);
    ws::closesocket(pair.server);
}

TEST_F(NetSocket, NonBlockingConnectReportsSuccessAsWritableAndFailureAsException) {
    ws::SOCKET listener = Listener();
    // A short-lived listener finds a free port. Once it is closed nothing listens there, so a
    // connect is refused as long as no one else takes the port.
    ws::SOCKET refusedPortHolder = Listener();
    ws::u_short refusedPort = PortOf(refusedPortHolder);
    ws::closesocket(refusedPortHolder);

    struct Case {
        ws::u_short port;
        bool succeeds;
    } cases[] = {{PortOf(listener), true}, {refusedPort, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.succeeds ? "listening port" : "closed port");
        ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
        ws::u_long on = 1;
        ASSERT_EQ(ws::ioctlsocket(s, ws::FIONBIO, &on), 0);
        ws::sockaddr_in address = Loopback(test.port);
        int result = ws::connect(s, AsAddress(address), sizeof address);
        // On loopback a non-blocking connect may already succeed here; if it does not, it must be
        // reported as still in progress.
        if (result == ws::SOCKET_ERROR) {
            ASSERT_EQ(ws::WSAGetLastError(), ws::WSAEWOULDBLOCK);
        }
        ws::fd_set writable, failed;
        ws::FD_ZERO(&writable);
        ws::FD_ZERO(&failed);
        ws::FD_SET(s, &writable);
        ws::FD_SET(s, &failed);
        // A count of exactly 1 means that a socket shows up in one set only: a failed connect must
        // not also be reported as writable.
        ASSERT_EQ(ws::select(0, nullptr, &writable, &failed, nullptr), 1);
        EXPECT_EQ(ws::FD_ISSET(s, &writable), int(test.succeeds));
        EXPECT_EQ(ws::FD_ISSET(s, &failed), int(!test.succeeds));
        // select tells only that the connect failed; the reason is read from SO_ERROR, which is 0
        // after a success.
        int error = -1;
        int length = sizeof error;
        ASSERT_EQ(ws::getsockopt(s, ws::SOL_SOCKET, ws::SO_ERROR, reinterpret_cast<char*>(&error), &length),
                  0);
        EXPECT_EQ(error, test.succeeds ? 0 : ws::WSAECONNREFUSED);
        ws::closesocket(s);
    }
    ws::closesocket(listener);
}

TEST_F(NetSocket, FailuresGiveThePlatformErrorNumbers) {
    ws::SOCKET listener = Listener();
    ws::sockaddr_in taken = Loopback(PortOf(listener));
    ws::SOCKET closedPort = Listener();
    ws::sockaddr_in refused = Loopback(PortOf(closedPort));
    ws::closesocket(closedPort);
    ws::sockaddr_in any = Loopback(1);
    any.sin_addr.s_addr = ws::htonl(ws::INADDR_ANY);
    // Keeps the number of a closed socket for the rows on dead numbers. They rely on it not being
    // given to one of the sockets opened later.
    ws::SOCKET stale = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    ws::closesocket(stale);

    auto fresh = [] { return ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0); };
    // Each row is passed a new, unconnected socket, which the rows on a closed number or on empty
    // sets ignore. The short bind gives a length of 8, half the 16 bytes of a sockaddr_in.
    struct Case {
        const char* name;
        std::function<int(ws::SOCKET)> call;
        int error;
    } cases[] = {
        {"connect to a closed port",
         [&](ws::SOCKET s) { return ws::connect(s, AsAddress(refused), sizeof refused); },
         ws::WSAECONNREFUSED},
        {"connect to the any-address",
         [&](ws::SOCKET s) { return ws::connect(s, AsAddress(any), sizeof any); }, ws::WSAEADDRNOTAVAIL},
        {"bind a port in use", [&](ws::SOCKET s) { return ws::bind(s, AsAddress(taken), sizeof taken); },
         ws::WSAEADDRINUSE},
        {"bind with a short address", [&](ws::SOCKET s) { return ws::bind(s, AsAddress(taken), 8); },
         ws::WSAEFAULT},
        {"listen unbound", [](ws::SOCKET s) { return ws::listen(s, 5); }, ws::WSAEINVAL},
        {"recv unconnected",
         [](ws::SOCKET s) {
             char b;
             return ws::recv(s, &b, 1, 0);
         },
         ws::WSAENOTCONN},
        {"getpeername unconnected",
         [](ws::SOCKET s) {
             ws::sockaddr_in a;
             int n = sizeof a;
             return ws::getpeername(s, reinterpret_cast<ws::sockaddr*>(&a), &n);
         },
         ws::WSAENOTCONN},
        {"send on a closed number", [&](ws::SOCKET) { return ws::send(stale, "x", 1, 0); }, ws::WSAENOTSOCK},
        {"closesocket twice", [&](ws::SOCKET) { return ws::closesocket(stale); }, ws::WSAENOTSOCK},
        {"unknown ioctl",
         [](ws::SOCKET s) {
             ws::u_long v = 0;
             return ws::ioctlsocket(s, 0x1234, &v);
         },
         ws::WSAEINVAL},
        {"select with no sockets",
         [](ws::SOCKET) { return ws::select(0, nullptr, nullptr, nullptr, nullptr); }, ws::WSAEINVAL},
        {"select on a closed number",
         [&](ws::SOCKET) {
             ws::fd_set set;
             ws::FD_ZERO(&set);
             ws::FD_SET(stale, &set);
             return ws::select(0, &set, nullptr, nullptr, nullptr);
         },
         ws::WSAENOTSOCK},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ws::SOCKET s = fresh();
        // Clears the last error so that a number left by an earlier row cannot pass for this
        // one's.
        ws::WSASetLastError(0);
        EXPECT_EQ(test.call(s), ws::SOCKET_ERROR);
        EXPECT_EQ(ws::WSAGetLastError(), test.error);
        // The close comes after the error check because it is a socket call too and could change
        // the last error.
        ws::closesocket(s);
    }
    EXPECT_EQ(ws::socket(ws::AF_INET6, ws::SOCK_STREAM, 0), ws::INVALID_SOCKET);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEAFNOSUPPORT);

    Pair pair = ConnectedPair();
    // Only the client's sending direction ends: its own send fails, while the peer reads an
    // orderly end of the stream.
    ASSERT_EQ(ws::shutdown(pair.client, ws::SD_SEND), 0);
    EXPECT_EQ(ws::send(pair.client, "x", 1, 0), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAESHUTDOWN);
    char byte;
    EXPECT_EQ(ws::recv(pair.server, &byte, 1, 0), 0) << "the peer sees the end of the stream";
    ws::u_long on = 1;
    // No connection is waiting at the listener, so accept would block without this.
    ws::ioctlsocket(listener, ws::FIONBIO, &on);
    EXPECT_EQ(ws::accept(listener, nullptr, nullptr), ws::INVALID_SOCKET);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEWOULDBLOCK);
    ws::closesocket(pair.client);
    ws::closesocket(pair.server);
    ws::closesocket(listener);
}

TEST_F(NetSocket, OptionsReadBackAsTheyWereSet) {
    Pair pair = ConnectedPair();
    // The values are those the platform uses, which the host may store differently. Linux reports
    // twice the buffer size it was given, so 32768 would come back as 65536 if passed straight
    // through. Timeouts are in milliseconds here, while Linux keeps seconds and microseconds: 1500
    // is 1 s and 500000 us.
    struct Case {
        int level;
        int name;
        int value;
    } cases[] = {
        {ws::SOL_SOCKET, ws::SO_KEEPALIVE, 1},   {ws::IPPROTO_TCP, ws::TCP_NODELAY, 1},
        {ws::SOL_SOCKET, ws::SO_RCVBUF, 32768},  {ws::SOL_SOCKET, ws::SO_SNDBUF, 65536},
        {ws::SOL_SOCKET, ws::SO_RCVTIMEO, 1500}, {ws::SOL_SOCKET, ws::SO_SNDTIMEO, 2500},
        {ws::SOL_SOCKET, ws::SO_REUSEADDR, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_EQ(ws::setsockopt(pair.client, test.level, test.name,
                                 reinterpret_cast<const char*>(&test.value), sizeof test.value),
                  0);
        int value = -1;
        int length = sizeof value;
        ASSERT_EQ(
            ws::getsockopt(pair.client, test.level, test.name, reinterpret_cast<char*>(&value), &length), 0);
        EXPECT_EQ(value, test.value);
        EXPECT_EQ(length, int(sizeof value));
    }
    // Linger is a pair of fields and not an int, so it is checked apart from the table.
    ws::linger lingerOn{1, 7};
    ASSERT_EQ(ws::setsockopt(pair.client, ws::SOL_SOCKET, ws::SO_LINGER,
                             reinterpret_cast<const char*>(&lingerOn), sizeof lingerOn),
              0);
    ws::linger read{};
    int length = sizeof read;
    ASSERT_EQ(
        ws::getsockopt(pair.client, ws::SOL_SOCKET, ws::SO_LINGER, reinterpret_cast<char*>(&read), &length),
        0);
    EXPECT_EQ(read.l_onoff, 1);
    EXPECT_EQ(read.l_linger, 7);

    int value = 1;
    // The option needs a 4-byte int, so a length of 2 is refused before the value can matter.
    EXPECT_EQ(ws::setsockopt(pair.client, ws::SOL_SOCKET, ws::SO_KEEPALIVE,
                             reinterpret_cast<const char*>(&value), 2),
              ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAEFAULT);
    EXPECT_EQ(ws::setsockopt(pair.client, ws::SOL_SOCKET, 0x7777, reinterpret_cast<const char*>(&value), 4),
              ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSAENOPROTOOPT);
    ws::closesocket(pair.client);
    ws::closesocket(pair.server);
}

// Puts the tests on a clock that moves only when told to, so a timeout of a minute can be tested
// without waiting for it.
class NetSocketManualClock : public SocketTest {
  protected:
    void SetUp() override {
        SocketTest::SetUp();
        platform::UseManualClock(1000, 0);
    }
    void TearDown() override {
        // Undoes the set-up in reverse order, so the base fixture is taken down on the real clock,
        // just as it was set up.
        platform::UseRealClock();
        SocketTest::TearDown();
    }
};

TEST_F(NetSocketManualClock, ReceiveTimeoutAndSelectTimeoutFollowThePlatformClock) {
    Pair pair = ConnectedPair();
    // Receive timeouts are given in milliseconds, so this equals the 60 seconds of the select
    // limit below and both calls fall due at the same moment.
    DWORD timeout = 60000;
    ASSERT_EQ(ws::setsockopt(pair.server, ws::SOL_SOCKET, ws::SO_RCVTIMEO,
                             reinterpret_cast<const char*>(&timeout), sizeof timeout),
              0);
    std::atomic<pid_t> receiver{0}, selector{0};
    auto received = std::async(std::launch::async, [&] {
        receiver = ThreadId();
        char byte;
        int result = ws::recv(pair.server, &byte, 1, 0);
        return std::pair{result, ws::WSAGetLastError()};
    });
    auto selected = std::async(std::launch::async, [&] {
        selector = ThreadId();
        ws::fd_set readable;
        ws::FD_ZERO(&readable);
        ws::FD_SET(pair.client, &readable);
        ws::timeval limit{60, 0};
        return ws::select(0, &readable, nullptr, nullptr, &limit);
    });
    while (receiver == 0 || selector == 0) std::this_thread::yield();
    // Both calls must be waiting before the clock moves. One that started later would count its 60
    // seconds from the advanced time and miss the deadline.
    ASSERT_TRUE(WaitUntilSleeping(receiver));
    ASSERT_TRUE(WaitUntilSleeping(selector));
    platform::AdvanceManualClock(59999);
    // This waits in real time, to give a call that woke too early the chance to return. The select
    // check needs no wait of its own because the same 100 ms have passed for it.
    EXPECT_EQ(received.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(selected.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // 59999 + 1 reaches the limit of 60000 exactly, and both calls must end without a further
    // step.
    platform::AdvanceManualClock(1);
    EXPECT_EQ(received.get(), std::pair(ws::SOCKET_ERROR, ws::WSAETIMEDOUT));
    // A timeout is an error for recv, but for select it is a plain result of 0.
    EXPECT_EQ(selected.get(), 0);
    ws::closesocket(pair.client);
    ws::closesocket(pair.server);
}

TEST(NetStartup, CallsNeedStartupAndTheLastCleanupClosesEverySocket) {
    // No start-up may be in force at this point, or the call would succeed.
    EXPECT_EQ(ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0), ws::INVALID_SOCKET);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSANOTINITIALISED);
    ws::WSADATA data;
    // A refused version must not count as a start-up. The end of the test bears this out: two
    // cleanups use up the two successful start-ups and a third fails.
    EXPECT_EQ(ws::WSAStartup(MAKEWORD(1, 0), &data), ws::WSAVERNOTSUPPORTED);
    ASSERT_EQ(ws::WSAStartup(MAKEWORD(2, 0), &data), 0);
    // The call agrees on the version asked for, here 2.0, and reports 2.2 separately as the
    // highest one available.
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 0));
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
    // The second success raises the count to two, so the first cleanup below must leave the
    // sockets working.
    ASSERT_EQ(ws::WSAStartup(MAKEWORD(2, 2), &data), 0);

    Pair pair = ConnectedPair();
    ASSERT_EQ(ws::WSACleanup(), 0);
    EXPECT_EQ(ws::send(pair.client, "x", 1, 0), 1) << "one start-up is still in force";

    char byte;
    // Takes the byte sent above, so that the next recv finds nothing and has to block.
    ASSERT_EQ(ws::recv(pair.server, &byte, 1, 0), 1);
    std::atomic<pid_t> tid{0};
    auto blocked = std::async(std::launch::async, [&] {
        tid = ThreadId();
        char next;
        return FailedOrGone(ws::recv(pair.server, &next, 1, 0));
    });
    while (tid == 0) std::this_thread::yield();
    ASSERT_TRUE(WaitUntilSleeping(tid));
    // This cleanup brings the count to zero and must close the sockets even while a thread waits
    // on one of them. That is why the test closes neither end of the pair itself.
    ASSERT_EQ(ws::WSACleanup(), 0);
    ASSERT_EQ(blocked.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(blocked.get());
    EXPECT_EQ(ws::WSACleanup(), ws::SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), ws::WSANOTINITIALISED);
}

}  // namespace
