// A scripted SSH2 server on one end of a loopback socket pair: the server side of the version
// exchange, the packet layer and a group1/group14 key exchange with an RSA host key, with the
// hostile variants the transport tests need (bad DH values, bad signatures, another host key,
// flipped bytes, raw bytes of any kind).
#pragma once

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/big_endian.h"
#include "platform/files.h"
#include "platform/net.h"
#include "ssh/crypto/ssh_bignum.h"
#include "ssh/crypto/ssh_cipher.h"
#include "ssh/crypto/ssh_mac.h"
#include "ssh/crypto/ssh_reader.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_kex.h"
#include "ssh/ssh2/ssh2_session.h"
#include "tests/platform/net_test_support.h"

namespace transport_test {

using Bytes = std::vector<uint8_t>;

// A session whose authentication is the service acceptance alone.
class TestSession : public IDvSsh2Session {
  protected:
    bool RunUserAuth() override { return true; }
};

inline void PutU32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
inline void PutString(Bytes& out, const void* data, size_t n) {
    PutU32(out, uint32_t(n));
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}
inline void PutString(Bytes& out, std::string_view text) {
    PutString(out, text.data(), text.size());
}
inline void PutMpint(Bytes& out, const BIGNUM* n) {
    IDvPacketBuffer buffer;
    EXPECT_TRUE(PutSshMpint(buffer, n));
    out.insert(out.end(), buffer.data, buffer.data + buffer.length);
}
inline Bytes Digest(const Bytes& data, const EVP_MD* algorithm) {
    Bytes digest(size_t(EVP_MD_get_size(algorithm)));
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &n, algorithm, nullptr);
    return digest;
}
inline Bytes Sha1(const Bytes& data) {
    return Digest(data, EVP_sha1());
}

// RSA host keys made once per program (two, for the changed-key case).
inline EVP_PKEY* HostKey(int which) {
    static EVP_PKEY* keys[2] = {EVP_RSA_gen(1024), EVP_RSA_gen(1024)};
    return keys[which];
}
inline Bytes HostKeyBlob(EVP_PKEY* key) {
    BIGNUM *n = nullptr, *e = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
    Bytes blob;
    PutString(blob, "ssh-rsa");
    PutMpint(blob, e);
    PutMpint(blob, n);
    BN_free(n);
    BN_free(e);
    return blob;
}

struct KexScript {
    std::string kexList = "diffie-hellman-group14-sha1";
    std::string hostKeyList = "ssh-rsa";
    std::string cipherList = "aes128-ctr";
    std::string macList = "hmac-sha1";
    std::string compressionList = "none";
    enum Fault { kNone, kZeroF, kFEqualsP, kBadSignature, kOtherHostKey } fault = kNone;
    // SSH_MSG_EXT_INFO after the first NEWKEYS (RFC 8308 §2.4) with this server-sig-algs.
    bool extInfo = false;
    std::string serverSigAlgs;
};

class FakeServer {
  public:
    explicit FakeServer(ws::SOCKET s) : s_(s) {}
    ~FakeServer() {
        if (deflating_) deflateEnd(&deflate_);
        if (inflating_) inflateEnd(&inflate_);
        ws::closesocket(s_);
    }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    bool SendRaw(const void* data, size_t n) {
        return ws::send(s_, static_cast<const char*>(data), int(n), 0) == int(n);
    }
    bool SendRaw(const Bytes& bytes) { return SendRaw(bytes.data(), bytes.size()); }
    bool RecvExact(uint8_t* out, size_t n) {
        size_t done = 0;
        while (done < n) {
            const int got = ws::recv(s_, reinterpret_cast<char*>(out + done), int(n - done), 0);
            if (got <= 0) return false;
            done += size_t(got);
        }
        return true;
    }
    void CloseSocket() { ws::shutdown(s_, ws::SD_BOTH); }

    bool ExchangeVersions() {
        std::string line = serverVersion + "\r\n";
        if (!SendRaw(line.data(), line.size())) return false;
        clientVersion.clear();
        uint8_t c = 0;
        while (RecvExact(&c, 1) && c != '\n') clientVersion += char(c);
        if (!clientVersion.empty() && clientVersion.back() == '\r') clientVersion.pop_back();
        return !clientVersion.empty();
    }

    // One packet with the server's current keys. flip: one ciphertext byte changed after the MAC.
    bool SendPayload(const Bytes& given, bool flip = false) {
        Bytes payload = given;
        if (deflating_) payload = Deflate(given);
        const size_t block = outCipher_ ? std::max<size_t>(outCipher_->BlockSize(), 8) : 8;
        size_t padding = block - (payload.size() + 5) % block;
        if (padding < 4) padding += block;
        Bytes packet;
        PutU32(packet, uint32_t(1 + payload.size() + padding));
        packet.push_back(uint8_t(padding));
        packet.insert(packet.end(), payload.begin(), payload.end());
        packet.insert(packet.end(), padding, 0x5A);
        Bytes mac(outMac_ ? size_t(outMac_->MacLength()) : 0);
        if (outMac_) outMac_->Compute(mac.data(), outSequence_, packet.data(), packet.size());
        if (outCipher_) outCipher_->Crypt(packet.data(), packet.data(), packet.size());
        ++outSequence_;
        if (flip) packet[packet.size() / 2] ^= 0x01;
        packet.insert(packet.end(), mac.begin(), mac.end());
        return SendRaw(packet);
    }
    // The body as is, without compression (a corrupt compressed body).
    bool SendUncompressed(const Bytes& body) {
        const bool was = deflating_;
        deflating_ = false;
        const bool sent = SendPayload(body);
        deflating_ = was;
        return sent;
    }

    bool ReadPayload(Bytes* payload) {
        const size_t block = inCipher_ ? std::max<size_t>(inCipher_->BlockSize(), 8) : 8;
        Bytes packet(block);
        if (!RecvExact(packet.data(), block)) return false;
        if (inCipher_) inCipher_->Crypt(packet.data(), packet.data(), block);
        const uint32_t length = LoadUint32(packet.data());
        if (length > 0x100000 || (length + 4) % block != 0) return false;
        packet.resize(length + 4);
        if (!RecvExact(packet.data() + block, packet.size() - block)) return false;
        if (inCipher_) inCipher_->Crypt(packet.data() + block, packet.data() + block, packet.size() - block);
        if (inMac_) {
            Bytes mac(size_t(inMac_->MacLength())), expected(mac.size());
            if (!RecvExact(mac.data(), mac.size())) return false;
            inMac_->Compute(expected.data(), inSequence_, packet.data(), packet.size());
            if (mac != expected) return false;
        }
        ++inSequence_;
        payload->assign(packet.begin() + 5, packet.end() - packet[4]);
        if (inflating_) *payload = Inflate(*payload);
        return !payload->empty();
    }
    // The next payload of the type; other payloads are counted in skipped.
    bool ReadUntil(uint8_t type, Bytes* payload) {
        while (ReadPayload(payload)) {
            if ((*payload)[0] == type) return true;
            skipped.push_back(*payload);
        }
        return false;
    }

    bool SendKexInit(const KexScript& script) {
        Bytes payload{SSH_MSG_KEXINIT};
        payload.insert(payload.end(), 16, 0x11);
        PutString(payload, script.kexList);
        PutString(payload, script.hostKeyList);
        for (int i = 0; i < 2; ++i) PutString(payload, script.cipherList);
        for (int i = 0; i < 2; ++i) PutString(payload, script.macList);
        for (int i = 0; i < 2; ++i) PutString(payload, script.compressionList);
        PutU32(payload, 0);
        PutU32(payload, 0);
        payload.push_back(0);
        PutU32(payload, 0);
        serverKexInit_ = payload;
        return SendPayload(payload);
    }

    // A whole exchange as the server: its KEXINIT, the client's, the DH reply, NEWKEYS both
    // ways. The methods are the first names of the script's lists (a group1 or group14 exchange
    // over SHA-1 or SHA-256; an ssh-rsa or rsa-sha2-* signature). False as soon as the client
    // stops following (it closed after a fault, for instance).
    bool KeyExchange(const KexScript& script) {
        if (!SendKexInit(script)) return false;
        Bytes clientKexInit, init;
        if (!ReadUntil(SSH_MSG_KEXINIT, &clientKexInit)) return false;
        // RFC 4253 §7.1: nothing but exchange messages between the client's KEXINIT and NEWKEYS.
        size_t before = skipped.size();
        if (!ReadUntil(SSH_MSG_KEXDH_INIT, &init)) return false;
        sentDuringExchange += skipped.size() - before;
        const bool group1 = script.kexList.rfind("diffie-hellman-group1-sha1", 0) == 0;
        Bignum p(group1 ? BN_get_rfc2409_prime_1024(nullptr) : BN_get_rfc3526_prime_2048(nullptr));
        Bignum g(BN_new()), y(BN_new()), f(BN_new()), k(BN_new());
        BN_CTX* ctx = BN_CTX_new();
        BN_set_word(g.get(), 2);
        BN_rand(y.get(), 256, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
        BN_mod_exp(f.get(), g.get(), y.get(), p.get(), ctx);
        SshReader reader(init.data(), init.size());
        reader.Byte();
        Bignum e = BignumFromMpint(reader.Mpint());
        BN_mod_exp(k.get(), e.get(), y.get(), p.get(), ctx);
        BN_CTX_free(ctx);
        if (script.fault == KexScript::kZeroF) BN_zero(f.get());
        if (script.fault == KexScript::kFEqualsP) BN_copy(f.get(), p.get());

        EVP_PKEY* key = HostKey(script.fault == KexScript::kOtherHostKey ? 1 : 0);
        const Bytes blob = HostKeyBlob(key);
        Bytes mpintK;
        PutMpint(mpintK, k.get());
        Bytes hashed;
        PutString(hashed, clientVersion);
        PutString(hashed, serverVersion);
        PutString(hashed, clientKexInit.data(), clientKexInit.size());
        PutString(hashed, serverKexInit_.data(), serverKexInit_.size());
        PutString(hashed, blob.data(), blob.size());
        PutMpint(hashed, e.get());
        PutMpint(hashed, f.get());
        hashed.insert(hashed.end(), mpintK.begin(), mpintK.end());
        const std::string kex = FirstName(script.kexList);
        kexHash_ = kex.ends_with("sha256") ? EVP_sha256() : EVP_sha1();
        const Bytes h = Digest(hashed, kexHash_);
        if (sessionId.empty()) sessionId = h;

        const std::string signatureName = FirstName(script.hostKeyList);
        const EVP_MD* signatureHash = signatureName == "rsa-sha2-512"   ? EVP_sha512()
                                      : signatureName == "rsa-sha2-256" ? EVP_sha256()
                                                                        : EVP_sha1();
        Bytes signature(512);
        size_t signatureLength = signature.size();
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_DigestSignInit(md, nullptr, signatureHash, nullptr, key);
        EVP_DigestSign(md, signature.data(), &signatureLength, h.data(), h.size());
        EVP_MD_CTX_free(md);
        signature.resize(signatureLength);
        if (script.fault == KexScript::kBadSignature) signature[10] ^= 0x40;
        Bytes signatureBlob;
        PutString(signatureBlob, signatureName);
        PutString(signatureBlob, signature.data(), signature.size());

        Bytes reply{SSH_MSG_KEXDH_REPLY};
        PutString(reply, blob.data(), blob.size());
        PutMpint(reply, f.get());
        PutString(reply, signatureBlob.data(), signatureBlob.size());
        if (!SendPayload(reply) || !SendPayload({SSH_MSG_NEWKEYS})) return false;
        Key(FirstName(script.cipherList), FirstName(script.macList), mpintK, h);
        Bytes newKeys;
        before = skipped.size();
        if (!ReadUntil(SSH_MSG_NEWKEYS, &newKeys)) return false;
        sentDuringExchange += skipped.size() - before;
        inCipher_ = std::move(nextInCipher_);
        inMac_ = std::move(nextInMac_);
        if (FirstName(script.compressionList) == "zlib") StartZlib();
        return true;
    }

    // Version exchange, key exchange, and the "ssh-userauth" service.
    bool Handshake(const KexScript& script = {}) {
        Bytes request;
        if (!ExchangeVersions() || !KeyExchange(script)) return false;
        if (script.extInfo) {
            Bytes extInfo{SSH_MSG_EXT_INFO};
            PutU32(extInfo, 2);
            PutString(extInfo, "no-flow-control");
            PutString(extInfo, "p");
            PutString(extInfo, "server-sig-algs");
            PutString(extInfo, script.serverSigAlgs);
            if (!SendPayload(extInfo)) return false;
        }
        return ReadUntil(SSH_MSG_SERVICE_REQUEST, &request) && SendPayload(ServiceAccept());
    }
    static Bytes ServiceAccept() {
        Bytes accept{SSH_MSG_SERVICE_ACCEPT};
        PutString(accept, "ssh-userauth");
        return accept;
    }

    std::string serverVersion = "SSH-2.0-Fixture_1.0";
    std::string clientVersion;
    Bytes sessionId;
    std::vector<Bytes> skipped;
    size_t sentDuringExchange = 0;  // non-exchange packets the client sent inside an exchange

  private:
    static std::string FirstName(const std::string& list) { return list.substr(0, list.find(',')); }

    void Key(const std::string& cipher, const std::string& mac, const Bytes& mpintK, const Bytes& h) {
        const auto derive = [&](size_t n, char letter) {
            Bytes out(n);
            EXPECT_TRUE(DeriveKeyBytes(kexHash_, out.data(), int32_t(n), mpintK, h, sessionId, letter));
            return out;
        };
        outCipher_ = CreateCipher(cipher.c_str());
        nextInCipher_ = CreateCipher(cipher.c_str());
        outMac_ = CreateMac(mac.c_str());
        nextInMac_ = CreateMac(mac.c_str());
        ASSERT_TRUE(outCipher_ && nextInCipher_ && outMac_ && nextInMac_);
        const size_t keyLength = size_t(outCipher_->KeyLength()), ivLength = size_t(outCipher_->IvLength());
        ASSERT_TRUE(outCipher_->Init(derive(keyLength, 'D').data(), derive(ivLength, 'B').data(), true));
        ASSERT_TRUE(nextInCipher_->Init(derive(keyLength, 'C').data(), derive(ivLength, 'A').data(), false));
        const size_t macKey = size_t(outMac_->KeyLength());
        ASSERT_TRUE(outMac_->SetKey(derive(macKey, 'F').data(), int32_t(macKey)));
        ASSERT_TRUE(nextInMac_->SetKey(derive(macKey, 'E').data(), int32_t(macKey)));
    }

    void StartZlib() {
        deflating_ = deflateInit(&deflate_, Z_DEFAULT_COMPRESSION) == Z_OK;
        inflating_ = inflateInit(&inflate_) == Z_OK;
    }
    Bytes Deflate(const Bytes& in) {
        Bytes out(in.size() + 64);
        deflate_.next_in = const_cast<uint8_t*>(in.data());
        deflate_.avail_in = uInt(in.size());
        deflate_.next_out = out.data();
        deflate_.avail_out = uInt(out.size());
        deflate(&deflate_, Z_PARTIAL_FLUSH);
        out.resize(out.size() - deflate_.avail_out);
        return out;
    }
    Bytes Inflate(const Bytes& in) {
        Bytes out(in.size() * 8 + 1024);
        inflate_.next_in = const_cast<uint8_t*>(in.data());
        inflate_.avail_in = uInt(in.size());
        inflate_.next_out = out.data();
        inflate_.avail_out = uInt(out.size());
        inflate(&inflate_, Z_PARTIAL_FLUSH);
        out.resize(out.size() - inflate_.avail_out);
        return out;
    }

    ws::SOCKET s_;
    Bytes serverKexInit_;
    const EVP_MD* kexHash_ = EVP_sha1();
    std::unique_ptr<IDvSshCipher> outCipher_, inCipher_, nextInCipher_;
    std::unique_ptr<IDvSshMac> outMac_, inMac_, nextInMac_;
    uint32_t outSequence_ = 0, inSequence_ = 0;
    z_stream deflate_ = {}, inflate_ = {};
    bool deflating_ = false, inflating_ = false;
};

// The scripted server on one end of a loopback pair and the client's socket on the other, with
// a device root of its own holding the data folder "\ssh". A derived fixture builds its session
// on pair_.client; its TearDown ends its own threads and frees the session, then calls this one.
class ScriptedServerTest : public net_test::SocketTest {
  protected:
    // The client's identification line, taken as sent: the driver's part in real runs.
    static constexpr char kClientVersion[] = "SSH-2.0-Pelicanterm_MB5.0";

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SocketTest::SetUp());
        char pattern[] = "/tmp/ssh-tests-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        platform::SetDeviceRoot(root_.c_str());
        std::filesystem::create_directories(root_ + "/ssh");
        pair_ = net_test::ConnectedPair();
        server_ = std::make_unique<FakeServer>(pair_.server);
    }
    void TearDown() override {
        EndServer();
        server_.reset();
        ws::closesocket(pair_.client);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        SocketTest::TearDown();
    }

    // The server may still wait for a client that has closed its session: the client's socket
    // shuts, and the server script runs to its end.
    void ShutdownClient() {
        if (pair_.client != ws::INVALID_SOCKET) ws::shutdown(pair_.client, ws::SD_BOTH);
    }
    void EndServer() {
        ShutdownClient();
        if (serverThread_.joinable()) serverThread_.join();
    }

    // Runs the script on the server's thread after the server's identification line, which the
    // client reads past here as the driver would have; the client sends no line of its own.
    void StartServer(std::function<void()> script) {
        serverThread_ = std::thread([this, script] {
            server_->clientVersion = kClientVersion;
            const std::string line = server_->serverVersion + "\r\n";
            server_->SendRaw(line.data(), line.size());
            script();
        });
        char c = 0;
        while (ws::recv(pair_.client, &c, 1, 0) == 1 && c != '\n') {
        }
    }

    std::string root_;
    net_test::Pair pair_;
    std::unique_ptr<FakeServer> server_;
    std::thread serverThread_;
};

}  // namespace transport_test
