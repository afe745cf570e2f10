// The SSH2 transport against a scripted server on a loopback pair: the whole start, re-keying
// with writers running, and hostile packets and exchanges, each of which must end the session
// cleanly (closed, the right disconnect reason, no large allocation, no hang).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "net/link_events.h"
#include "ssh/options/method_names.h"
#include "ssh/ssh2/ssh2_kex.h"
#include "ssh/ssh2/ssh2_session.h"
#include "tests/ssh/ssh2/transport_fixture.h"

// Lets the tests read the capacity of the session's receive buffer, the only sign from outside
// that a hostile length field made it grow.
class IDvSsh2SessionTestAccess {
  public:
    static int32_t ReceiveCapacity(const IDvSsh2Session& session) { return session.received_.capacity; }
};

namespace {

using transport_test::Bytes;
using transport_test::FakeServer;
using transport_test::KexScript;
using transport_test::PutString;
using transport_test::PutU32;

constexpr uint8_t kDataMessage = 94;  // SSH_MSG_CHANNEL_DATA: a message that waits for re-keying

// Both are filled by AnswerYes and outlive the fixture, so a test that runs several cases must
// clear what it compares before each case.
std::u16string g_banner;
std::string g_errorText;

// The userData must be the address of a vector of int32_t, here the fixture's events_; each code
// is recorded in order of arrival. The texts are copied into the globals, so they can be compared
// after the callback has returned. A message box gets its answer at once, so that a start that
// asks for confirmation does not wait for a user.
int32_t AnswerYes(int32_t code, intptr_t argument, intptr_t userData) {
    auto* events = reinterpret_cast<std::vector<int32_t>*>(userData);
    events->push_back(code);
    if (code == LINKEVT_TEXT_LINES) g_banner = reinterpret_cast<const char16_t*>(argument);
    if (code == LINKEVT_ERROR_TEXT) g_errorText = reinterpret_cast<const char*>(argument);
    if (code == LINKEVT_MESSAGE_BOX) reinterpret_cast<IDvSshConfirmPrompt*>(argument)->result = 6;
    return 0;
}

// The result is one byte longer than bodyBytes, since the type comes first:
// Message(SSH_MSG_IGNORE, 100, 'x') gives a payload of 101 bytes.
Bytes Message(uint8_t type, size_t bodyBytes, uint8_t fill = 0) {
    Bytes payload{type};
    payload.insert(payload.end(), bodyBytes, fill);
    return payload;
}

// The size counts the packet header and the payload, payloadLength the payload alone. Both are set
// before ReserveSsh2Payload, which returns the place the payload is copied to. The result is that
// of SendMessage, false once the session has closed.
bool Send(IDvSsh2Session& session, const Bytes& payload) {
    IDvSshPacket packet;
    packet.size = kPacketHeaderBytes + int32_t(payload.size());
    packet.payloadLength = int32_t(payload.size());
    std::memcpy(packet.ReserveSsh2Payload(), payload.data(), payload.size());
    return session.SendMessage(packet);
}

// A raw unencrypted packet: length field, padding byte and body as given.
Bytes RawPacket(uint32_t length, uint8_t padding, size_t bodyBytes) {
    // The length is not compared with bodyBytes, so a test can let the two disagree. In a
    // well-formed packet bodyBytes is length - 1, because the length field counts the padding byte
    // but not itself.
    Bytes packet;
    PutU32(packet, length);
    packet.push_back(padding);
    packet.insert(packet.end(), bodyBytes, 0);
    return packet;
}

class TransportTest : public transport_test::ScriptedServerTest {
  protected:
    // Tests that loop over cases call this again after TearDown to get a new socket pair, server
    // and session. The base class comes first, since server_ and pair_ are used below, and the
    // options are complete before Attach receives their address.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ScriptedServerTest::SetUp());
        options_.host.Assign("fixture", -1);
        options_.clientVersion.Assign(kClientVersion, -1);
        options_.serverVersion.Assign(server_->serverVersion.c_str(), -1);
        options_.callback = AnswerYes;
        options_.userData = intptr_t(&events_);
        events_.clear();
        session_ = std::make_unique<transport_test::TestSession>();
        session_->Attach(pair_.client, methods_.ssh2Methods, &options_);
        session_->SetDataFolder(u"\\ssh");
    }
    // The session goes before the base class is torn down, because it was attached to the base's
    // client socket.
    void TearDown() override {
        EndServer();
        session_.reset();
        ScriptedServerTest::TearDown();
    }
    // The script is copied into the thread's function, but what it captures by reference stays the
    // test's. A result written by the script may therefore be read only after the server thread
    // has been joined.
    void Serve(std::function<void(FakeServer&)> script) {
        StartServer([this, script] { script(*server_); });
    }
    // Once the client is done: its socket closes as the driver would close it, and the server
    // script runs to its end.
    void JoinServer() {
        // Without the shutdown a script that is still reading, as in DisconnectReason, could wait
        // on an open connection and the join would never return.
        ws::shutdown(pair_.client, ws::SD_BOTH);
        serverThread_.join();
    }
    // The reason of the SSH_MSG_DISCONNECT the client sent, read by the server; 0 if none.
    static uint32_t DisconnectReason(FakeServer& server) {
        Bytes payload;
        if (!server.ReadUntil(SSH_MSG_DISCONNECT, &payload)) return 0;
        SshReader reader(payload.data(), payload.size());
        // Skips the message number; the reason code follows it directly.
        reader.Byte();
        return reader.Uint32();
    }

    // The session holds addresses from methods_ and options_, so both are declared before it and
    // are destroyed after it.
    IDvSSH::OPT_BASE methods_;
    IDvSSH_CommonOptions options_;
    std::unique_ptr<transport_test::TestSession> session_;
    std::vector<int32_t> events_;
};

// Each name is the server's whole list for its kind, so the client can agree on nothing else; the
// same names are then expected from the session.
struct MethodCase {
    const char* kex;
    const char* cipher;
    const char* mac;
    const char* hostKey;
};

class TransportMethodsTest : public TransportTest, public ::testing::WithParamInterface<MethodCase> {};

// The script plays the server up to the service accept, which is what StartTransport needs to
// return true. Afterwards the flags, session identifier, method names, report text and stored host
// key are compared with the case.
TEST_P(TransportMethodsTest, StartsTransportAndStoresTheHostKey) {
    KexScript script;
    script.kexList = GetParam().kex;
    script.cipherList = GetParam().cipher;
    script.macList = GetParam().mac;
    script.hostKeyList = GetParam().hostKey;
    Bytes serverSessionId;
    Serve([&](FakeServer& server) {
        Bytes request;
        if (server.KeyExchange(script) && server.ReadUntil(SSH_MSG_SERVICE_REQUEST, &request))
            server.SendPayload(FakeServer::ServiceAccept());
        serverSessionId = server.sessionId;
    });
    ASSERT_TRUE(session_->StartTransport());
    serverThread_.join();
    // The mask includes the closed flag, so the comparison also fails if the session has started
    // and then closed.
    EXPECT_EQ(session_->Flags() & (kSsh2KeysInUse | kSsh2Authenticated | kSsh2Closed),
              kSsh2KeysInUse | kSsh2Authenticated);
    ASSERT_NE(session_->SessionId(), nullptr);
    // The length is taken from the session because it depends on the hash of the key exchange: 20
    // bytes with SHA-1, 32 with SHA-256.
    EXPECT_EQ(Bytes(session_->SessionId(), session_->SessionId() + session_->SessionIdLength()),
              serverSessionId);
    EXPECT_STREQ(session_->HostKey()->Name(), GetParam().hostKey);
    EXPECT_STREQ(session_->OutgoingCipher()->Name(), GetParam().cipher);
    EXPECT_STREQ(session_->IncomingMac()->Name(), GetParam().mac);
    // One name for both directions, "none" without compression, no engine block on built-in code.
    IDvByteString report;
    session_->FormatSessionInfo(report);
    EXPECT_EQ(std::string(report.Text()),
              std::string("> Protocol :\nSSH2 (SSH-2.0-Fixture_1.0)\n> Cipher :\n") + GetParam().cipher +
                  "\n> MAC :\n" + GetParam().mac + "\n> Compression :\nnone");
    // The file holds the type of the key, not the signature method: with rsa-sha2-512 agreed on,
    // the stored type is still ssh-rsa.
    std::ifstream file(root_ + "/ssh/known_hosts2");
    std::string host, type, key;
    file >> host >> type >> key;
    EXPECT_EQ(host, "fixture");
    EXPECT_EQ(type, "ssh-rsa");
    EXPECT_FALSE(key.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Methods, TransportMethodsTest,
    ::testing::Values(MethodCase{"diffie-hellman-group14-sha1", "aes128-ctr", "hmac-sha1", "ssh-rsa"},
                      MethodCase{"diffie-hellman-group1-sha1", "3des-cbc", "hmac-md5", "ssh-rsa"},
                      MethodCase{"diffie-hellman-group1-sha1", "aes256-cbc", "hmac-sha1-96", "ssh-rsa"},
                      MethodCase{"diffie-hellman-group14-sha1", "arcfour", "hmac-md5-96", "ssh-rsa"},
                      // SHA-256 hash and key derivation; 32-byte session identifier.
                      MethodCase{"diffie-hellman-group14-sha256", "aes256-ctr", "hmac-sha1", "rsa-sha2-512"},
                      MethodCase{"diffie-hellman-group14-sha256", "aes128-ctr", "hmac-sha1",
                                 "rsa-sha2-256"}));

// Each case replaces one list of an otherwise default script, chosen by a pointer to member. The
// text must name that kind and list the server's names joined by a comma and a blank. In the first
// case four names are offered, the two markers drop out and two remain.
TEST_F(TransportTest, NoCommonMethodNamesTheKindAndTheServersOffer) {
    const struct {
        std::string KexScript::*list;
        const char* offer;
        const char* text;
    } cases[] = {
        // The extension markers are no methods and are not shown.
        {&KexScript::kexList, "curve25519-sha256,ext-info-s,ecdh-sha2-nistp256,kex-strict-s-v00@openssh.com",
         "No common key exchange method. The server offers: curve25519-sha256, ecdh-sha2-nistp256"},
        {&KexScript::hostKeyList, "ssh-ed25519", "No common host key method. The server offers: ssh-ed25519"},
        {&KexScript::cipherList, "chacha20-poly1305@openssh.com,aes128-gcm@openssh.com",
         "No common cipher method. The server offers: chacha20-poly1305@openssh.com, aes128-gcm@openssh.com"},
        {&KexScript::macList, "umac-64-etm@openssh.com",
         "No common MAC method. The server offers: umac-64-etm@openssh.com"},
        {&KexScript::compressionList, "zlib@openssh.com",
         "No common compression method. The server offers: zlib@openssh.com"},
        // Control bytes are not shown as they are.
        {&KexScript::macList, "a\x1b[2Jb", "No common MAC method. The server offers: a?[2Jb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // This undoes the SetUp that the framework, or the previous case, has run; a session that
        // failed to start cannot serve another case.
        TearDown();
        SetUp();
        g_errorText.clear();
        KexScript script;
        script.*c.list = c.offer;
        uint32_t reason = 0;
        Serve([&](FakeServer& server) {
            // The server sends its KEXINIT and nothing more of the exchange, so the failure has to
            // come from comparing the lists.
            server.SendKexInit(script);
            reason = DisconnectReason(server);
        });
        EXPECT_FALSE(session_->StartTransport());
        // Must come before reason is read, since the server thread writes it.
        JoinServer();
        EXPECT_EQ(g_errorText, c.text);
        EXPECT_EQ(reason, SSH_DISCONNECT_KEY_EXCHANGE_FAILED);
    }
}

// Three threads take part: the server starts the re-keys, the writer sends all the time, and this
// thread runs the loop that answers the server. A data message sent between the KEXINIT and the
// new keys would show in sentDuringExchange, a lost one in the count of received messages.
TEST_F(TransportTest, RekeyKeepsTheSessionIdAndNoWriterDataIsLostOrSentWithOldKeys) {
    constexpr int kWrites = 300;
    std::atomic<bool> handshakeDone = false;
    int received = 0;
    Serve([&](FakeServer& server) {
        Bytes request;
        if (!server.KeyExchange({}) || !server.ReadUntil(SSH_MSG_SERVICE_REQUEST, &request) ||
            !server.SendPayload(FakeServer::ServiceAccept()))
            return;
        handshakeDone = true;
        // Two re-keys while the writer runs.
        server.KeyExchange({});
        server.KeyExchange({});
        Bytes payload;
        // Data messages that arrived during the two exchanges are already in skipped, so the loop
        // reads just what is left of the 300. It also ends if the connection fails, and the count
        // below then shows the loss.
        while (int(server.skipped.size()) < kWrites && server.ReadPayload(&payload))
            server.skipped.push_back(payload);
        for (const Bytes& p : server.skipped) received += p[0] == kDataMessage;
        // A disconnect payload is the type, a reason code, a text and a language tag, which is
        // empty here. It is sent after the last write has arrived, so that closing cannot cut the
        // writer off.
        Bytes bye{SSH_MSG_DISCONNECT};
        PutU32(bye, 11);
        PutString(bye, "bye");
        PutString(bye, "");
        server.SendPayload(bye);
    });
    ASSERT_TRUE(session_->StartTransport());
    // Copied before the loop runs, so that the comparison at the end is with the bytes of the
    // first exchange even if the session's own storage were rewritten.
    const Bytes firstId(session_->SessionId(), session_->SessionId() + 20);
    std::atomic<int> sent = 0;
    std::thread writer([&] {
        // The fill byte wraps after 255, which does no harm because only the message type is
        // counted.
        for (int i = 0; i < kWrites; ++i) sent += Send(*session_, Message(kDataMessage, 200, uint8_t(i)));
    });
    session_->RunLoop();  // dispatches both KEXINITs, ends at the server's DISCONNECT
    writer.join();
    serverThread_.join();
    EXPECT_TRUE(handshakeDone);
    EXPECT_EQ(sent.load(), kWrites);
    EXPECT_EQ(received, kWrites);
    EXPECT_EQ(server_->sentDuringExchange, 0u);
    EXPECT_EQ(Bytes(session_->SessionId(), session_->SessionId() + 20), firstId);
    EXPECT_STREQ(session_->CloseText().Text(), "bye (Reason Code: 11)");
}

// The first exchange uses the default script and succeeds, so the fault strikes in the second one,
// where RunLoop meets it and has to return by itself. A host key that differs from that of the
// first exchange must be refused just like a bad signature.
TEST_F(TransportTest, FailedRekeyClosesTheSession) {
    for (KexScript::Fault fault : {KexScript::kOtherHostKey, KexScript::kBadSignature}) {
        SCOPED_TRACE(fault);
        TearDown();
        SetUp();
        Serve([&](FakeServer& server) {
            Bytes request;
            if (!server.KeyExchange({}) || !server.ReadUntil(SSH_MSG_SERVICE_REQUEST, &request) ||
                !server.SendPayload(FakeServer::ServiceAccept()))
                return;
            KexScript script;
            script.fault = fault;
            server.KeyExchange(script);
        });
        ASSERT_TRUE(session_->StartTransport());
        session_->RunLoop();
        EXPECT_TRUE(session_->IsClosed());
        // A writer after the failure fails at once rather than waiting for keys.
        EXPECT_FALSE(Send(*session_, Message(kDataMessage, 10)));
    }
}

// With f equal to 0 or to p, every power of f is 0 modulo p, so the shared secret would be known
// to anybody whatever the client's exponent. Such values must be refused even though the rest of
// the exchange is well formed.
TEST_F(TransportTest, HostileExchangeValuesFailTheStart) {
    for (KexScript::Fault fault : {KexScript::kZeroF, KexScript::kFEqualsP, KexScript::kBadSignature}) {
        SCOPED_TRACE(fault);
        TearDown();
        SetUp();
        uint32_t reason = 0;
        Serve([&](FakeServer& server) {
            KexScript script;
            script.fault = fault;
            server.KeyExchange(script);
            reason = DisconnectReason(server);
        });
        EXPECT_FALSE(session_->StartTransport());
        EXPECT_TRUE(session_->IsClosed());
        JoinServer();
        // The exchange failed before NEWKEYS: no keys to send a disconnect with.
        EXPECT_EQ(reason, 0u);
        // A host key may be stored only after the exchange has proved that the server owns it;
        // otherwise a failed start would leave a wrong key for later connections.
        EXPECT_FALSE(std::filesystem::exists(root_ + "/ssh/known_hosts2"));
    }
}

TEST_F(TransportTest, ChangedHostKeyEndsTheSessionWithTheWarning) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // session looks for the host. Its entry has the right host and key type but another key, which
    // makes this a changed key and not an unknown one.
    std::ofstream(root_ + "/ssh/known_hosts2") << "fixture ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAAAgQDx\n";
    uint32_t reason = 0;
    Serve([&](FakeServer& server) {
        // The result is not checked, because the client may end the exchange early; the disconnect
        // that follows is what counts.
        server.KeyExchange({});
        reason = DisconnectReason(server);
    });
    EXPECT_FALSE(session_->StartTransport());
    JoinServer();
    EXPECT_TRUE(session_->IsClosed());
    EXPECT_EQ(reason, SSH_DISCONNECT_HOST_KEY_NOT_VERIFIABLE);
    EXPECT_NE(std::find(events_.begin(), events_.end(), LINKEVT_ERROR_TEXT), events_.end());
}

// The two values go on the wire as they are, in front of a body of 16 bytes whatever the length
// claims.
struct FramingCase {
    const char* name;
    uint32_t length;
    uint8_t padding;
};

TEST_F(TransportTest, BadLengthsAndPaddingCloseBeforeAnythingIsAllocated) {
    // A length with the top bit set is negative as a signed number and would slip past a check of
    // the upper limit alone. Zero leaves no room for the padding byte. 13 + 4 = 17 is no multiple
    // of 8. 12 + 4 = 16 is, but of those 12 bytes one is the padding byte, so at most 11 could be
    // padding, not 12.
    const FramingCase cases[] = {
        {"huge", 0x7FFFFFF0, 4},   {"top bit", 0x80000010, 4}, {"zero", 0, 0},
        {"past limit", 655362, 4}, {"misaligned", 13, 4},      {"padding past end", 12, 12},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Serve([&](FakeServer& server) {
            server.SendRaw(RawPacket(c.length, c.padding, 16));
            // What follows must not be read as a new packet.
            server.SendPayload(Message(SSH_MSG_KEXINIT, 40));
        });
        const uint8_t* payload = nullptr;
        int32_t length = 0;
        // Without a list of wanted types and with true as the last argument, the call hands over
        // the next message even if it is SSH_MSG_IGNORE, as the tests below rely on. False
        // therefore means that no message came out of these bytes.
        EXPECT_FALSE(session_->WaitForMessage(nullptr, 0, &payload, &length, true));
        EXPECT_TRUE(session_->IsClosed());
        EXPECT_LE(IDvSsh2SessionTestAccess::ReceiveCapacity(*session_), kSsh2ReceiveBufferBytes);
    }
}

TEST_F(TransportTest, TheLargestPacketIsAccepted) {
    // 655,356 + 4 is a multiple of 8; the padding makes up the rest of the body.
    const uint32_t length = 655356;
    Serve([&](FakeServer& server) {
        // The body is length - 1 because the padding byte is already part of the length. The first
        // payload byte is at index 5, after four length bytes and the padding byte.
        Bytes packet = RawPacket(length, 7, length - 1);
        packet[5] = SSH_MSG_IGNORE;
        server.SendRaw(packet);
    });
    const uint8_t* payload = nullptr;
    int32_t payloadLength = 0;
    ASSERT_TRUE(session_->WaitForMessage(nullptr, 0, &payload, &payloadLength, true));
    // 655,356 less the padding byte and 7 bytes of padding leaves 655,348.
    EXPECT_EQ(payloadLength, int32_t(length - 1 - 7));
    EXPECT_FALSE(session_->IsClosed());
}

TEST_F(TransportTest, PacketsOfEverySizeArriveWholeAndInOrderWhateverTheReadsHold) {
    // Small packets many to a read, and packets larger than the receive buffer, which grows
    // with the start of the packet already in it.
    const size_t sizes[] = {1, 17, 1000, 32768, 200000, 5, 600000, 3, 64, 131072, 2};
    Serve([&](FakeServer& server) {
        Bytes request;
        if (!server.KeyExchange(KexScript()) || !server.ReadUntil(SSH_MSG_SERVICE_REQUEST, &request) ||
            !server.SendPayload(FakeServer::ServiceAccept()))
            return;
        // The second round sends small packets again after the buffer has grown for the 600,000
        // bytes. Each size has its own fill letter, 'a' to 'k', so a packet out of order or mixed
        // with its neighbour is noticed.
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < std::size(sizes); ++i)
                server.SendPayload(Message(SSH_MSG_IGNORE, sizes[i], uint8_t('a' + i)));
    });
    // The sizes are sent after the keys are in use, so these packets are also decrypted and
    // checked piece by piece.
    ASSERT_TRUE(session_->StartTransport());
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < std::size(sizes); ++i) {
            SCOPED_TRACE(sizes[i]);
            const uint8_t* payload = nullptr;
            int32_t length = 0;
            ASSERT_TRUE(session_->WaitForMessage(nullptr, 0, &payload, &length, true));
            ASSERT_EQ(length, int32_t(1 + sizes[i]));
            EXPECT_EQ(payload[0], SSH_MSG_IGNORE);
            EXPECT_TRUE(std::all_of(payload + 1, payload + length, [&](uint8_t b) { return b == 'a' + i; }));
        }
    EXPECT_FALSE(session_->IsClosed());
    JoinServer();
}

// Each case sends one good message and then its damage. The client must deliver the first, fail on
// the second and tell the server the matching reason, or none where the connection is gone.
TEST_F(TransportTest, AlteredCorruptOrTruncatedPacketsEndTheSession) {
    struct Case {
        const char* name;
        const char* compression;
        std::function<void(FakeServer&)> send;
        uint32_t reason;
    };
    // The flipped byte is followed by an intact packet, which must not be delivered any more. The
    // second case sends bytes that were never compressed through a session that agreed on zlib.
    // The third sends 11 raw bytes and closes, so the rest of the packet can never come.
    const Case cases[] = {
        {"flipped byte", "none",
         [](FakeServer& s) {
             s.SendPayload(Message(kDataMessage, 64), true);
             s.SendPayload(Message(SSH_MSG_IGNORE, 8));
         },
         SSH_DISCONNECT_MAC_ERROR},
        {"corrupt inflate", "zlib", [](FakeServer& s) { s.SendUncompressed(Message(0xFF, 64, 0xEE)); },
         SSH_DISCONNECT_COMPRESSION_ERROR},
        {"truncated", "none",
         [](FakeServer& s) {
             s.SendRaw(Message(0, 10));
             s.CloseSocket();
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The slots are in the client's order of preference. With zlib first and none second, a
        // server that offers only none is still served, so all cases can share this setting.
        methods_.ssh2Methods[kSsh2CompressionOffset] = 1;  // zlib first, as offered
        methods_.ssh2Methods[kSsh2CompressionOffset + 1] = 0;
        uint32_t reason = 0;
        Serve([&](FakeServer& server) {
            KexScript script;
            script.compressionList = c.compression;
            Bytes request;
            if (!server.KeyExchange(script) || !server.ReadUntil(SSH_MSG_SERVICE_REQUEST, &request) ||
                !server.SendPayload(FakeServer::ServiceAccept()))
                return;
            // One good packet first: compression and keys work.
            server.SendPayload(Message(SSH_MSG_IGNORE, 100, 'x'));
            c.send(server);
            // The truncated case has closed its socket, so there is nothing to read a reason from.
            if (c.reason) reason = DisconnectReason(server);
        });
        ASSERT_TRUE(session_->StartTransport());
        const uint8_t* payload = nullptr;
        int32_t length = 0;
        ASSERT_TRUE(session_->WaitForMessage(nullptr, 0, &payload, &length, true));
        EXPECT_EQ(length, 101);
        EXPECT_FALSE(session_->WaitForMessage(nullptr, 0, &payload, &length, true));
        EXPECT_TRUE(session_->IsClosed());
        JoinServer();
        EXPECT_EQ(reason, c.reason);
    }
}

// No exchange is started: the loop sits in the middle of an unencrypted packet when its socket is
// closed by another thread. If it did not notice, the join of the loop thread would hang.
TEST_F(TransportTest, ClosingTheSocketUnderTheLoopEndsIt) {
    Serve([](FakeServer& server) { server.SendRaw(Message(0, 6)); });  // part of a packet, then silence
    std::thread loop([&] { session_->RunLoop(); });
    // Waits until the part of a packet has been sent before the socket goes.
    serverThread_.join();
    ws::closesocket(pair_.client);
    // The handle is already closed, so it is marked invalid to keep the teardown from closing it a
    // second time.
    pair_.client = ws::INVALID_SOCKET;
    loop.join();
    EXPECT_TRUE(session_->IsClosed());
}

// The first half lets messages arrive over the socket, the second passes two disconnects straight
// to Dispatch, and the server's list of replies covers both.
TEST_F(TransportTest, DispatchAnswersGlobalRequestsOnlyWhenAskedAndKeepsDisconnectTexts) {
    Bytes replies;
    Serve([&](FakeServer& server) {
        for (bool wantReply : {false, true}) {
            Bytes request{SSH_MSG_GLOBAL_REQUEST};
            PutString(request, "keepalive@example");
            request.push_back(wantReply);
            server.SendPayload(request);
        }
        Bytes banner{SSH_MSG_USERAUTH_BANNER};
        PutString(banner, "Hi\tthere \xc3\xa9\x01\r\n");
        PutString(banner, "");
        server.SendPayload(banner);
        // This is the message the client waits for, so everything sent before it has been handled
        // when WaitForMessage returns.
        server.SendPayload(Message(SSH_MSG_IGNORE, 1));
        Bytes reply;
        while (server.ReadPayload(&reply)) replies.push_back(reply[0]);
    });
    const uint8_t ignore = SSH_MSG_IGNORE;
    const uint8_t* payload = nullptr;
    int32_t length = 0;
    ASSERT_TRUE(session_->WaitForMessage(&ignore, 1, &payload, &length, false));
    // Control characters other than CR and LF became blanks; UTF-8 was decoded.
    EXPECT_EQ(g_banner, u"Hi there \u00e9 \r\n");

    // Two disconnect messages: reason without text, then a text; one DISCONNECT goes out.
    Bytes first{SSH_MSG_DISCONNECT};
    PutU32(first, 2);
    session_->Dispatch(first.data(), int32_t(first.size()));
    Bytes second{SSH_MSG_DISCONNECT};
    PutU32(second, 0);
    PutString(second, "gone");
    session_->Dispatch(second.data(), int32_t(second.size()));
    // The session already has its closing texts, so this call may neither add to them nor raise an
    // error event.
    session_->Close("ignored", LINKEVT_ERROR_TEXT);
    EXPECT_STREQ(session_->CloseText().Text(), "Received SSH_MSG_DISCONNECT (Reason Code: 2)\r\ngone");
    // Ends the server's reading loop, which otherwise has no last message to stop at.
    ws::shutdown(pair_.client, ws::SD_SEND);
    serverThread_.join();
    EXPECT_EQ(replies, (Bytes{SSH_MSG_REQUEST_FAILURE, SSH_MSG_DISCONNECT}));
    EXPECT_EQ(std::count(events_.begin(), events_.end(), LINKEVT_ERROR_TEXT), 0);
}

TEST_F(TransportTest, PaddingFillsTheBlockWithAtLeastFourBytes) {
    // Length field, padding byte and payload together must fill blocks of 8. 4 + 1 + 30 = 35 takes
    // 5 bytes to reach 40. 37 would need 3, fewer than four, so it takes 11 and reaches 48. 40 is
    // full already, but padding is required, so it takes 8.
    const std::pair<int32_t, int32_t> cases[] = {{30, 40}, {32, 48}, {35, 48}};
    for (auto [payloadLength, wire] : cases) {
        IDvSshPacket packet;
        packet.size = kPacketHeaderBytes + payloadLength;
        packet.payloadLength = payloadLength;
        packet.ReserveSsh2Payload();
        const uint8_t* data = nullptr;
        EXPECT_EQ(session_->BuildPacket(packet, payloadLength, &data), wire) << payloadLength;
        EXPECT_EQ(data[4], wire - 5 - payloadLength);
    }
}

// The server's list only says what is possible. For the ciphers it names aes256-ctr first, yet
// aes128-cbc is chosen because the client's default order has it earlier. A name with one letter
// too many is no match, and empty names between commas are passed over.
TEST(ChooseMethodTest, ClientOrderWholeNamesAnyCase) {
    const IDvSSH::OPT_BASE methods;
    const auto choose = [&](int offset, int slots, MethodNameOfIndex nameOf, std::string_view list) {
        return ChooseMethod(methods.ssh2Methods + offset, slots, nameOf,
                            {reinterpret_cast<const uint8_t*>(list.data()), list.size()});
    };
    EXPECT_STREQ(choose(kSsh2KexOffset, kSsh2KexSlots, GetKexMethodName, "x,DIFFIE-HELLMAN-GROUP14-SHA1"),
                 "diffie-hellman-group14-sha1");
    EXPECT_EQ(choose(kSsh2KexOffset, kSsh2KexSlots, GetKexMethodName, "diffie-hellman-group14-sha1x,,"),
              nullptr);
    EXPECT_STREQ(choose(kSsh2CipherOffset, kSsh2CipherSlots, GetCipherName, "aes256-ctr,aes128-cbc"),
                 "aes128-cbc");
    // The end mark stands in the first slot, so the indexes behind it do not count and nothing can
    // be chosen.
    uint8_t none[3] = {kNoMethod, 1, 0};
    const std::string_view list = "diffie-hellman-group1-sha1";
    EXPECT_EQ(
        ChooseMethod(none, 3, GetKexMethodName, {reinterpret_cast<const uint8_t*>(list.data()), list.size()}),
        nullptr);
}

}  // namespace
