// Feeds a server's user-authentication replies to the login: the "ssh-userauth" service
// request, the "none" query and its method list, then the configured methods in turn
// (password with its change request, keyboard-interactive with its prompts, publickey and
// hostbased with one RSA key pair made at start-up), banners and transport messages in between.
//
// Input: one byte of configuration, then the server's messages as MessagePeer::SendMessages
// takes them. Configuration bits:
//   0-1: the method order (one of kOrders),
//   2:   a configured password,
//   3:   the owner cancels every third prompt (else it answers each one),
//   4:   the service request first.
// The login may only succeed when the server sent SSH_MSG_USERAUTH_SUCCESS.
#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_device_root.h"
#include "fuzz/fuzz_ssh2_harness.h"
#include "net/link_events.h"
#include "platform/net.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_session.h"

// The session identifier a key exchange would have left: signed requests need one.
class IDvSsh2SessionTestAccess {
  public:
    static void SetSessionId(IDvSsh2Session& session) {
        std::fill(std::begin(session.sessionId_), std::end(session.sessionId_), uint8_t(0x5a));
        session.sessionIdLength_ = kMaxSessionIdBytes;
    }
};

namespace {

constexpr size_t kMaxInputBytes = 1 << 16;

using fuzz_ssh2::Check;

// Indexes into the user-authentication name table: password 0, keyboard-interactive 1,
// publickey 2, hostbased 3.
constexpr uint8_t kOrders[4][kSsh2UserAuthSlots] = {
    {0, 1, 2, 3, kNoMethod},
    {1, 0, kNoMethod, kNoMethod, kNoMethod},
    {2, 3, 0, 1, kNoMethod},
    {3, 1, 1, 0, kNoMethod},
};

// What the owner has read, kept so that the reads are not optimised away.
volatile size_t textBytes = 0;

struct Owner {
    bool cancelSome = false;
    int prompts = 0;
};

// Every text the engine hands over is read whole, so an unterminated one shows.
int32_t OwnerCallback(int32_t code, intptr_t argument, intptr_t userData) {
    auto& owner = *reinterpret_cast<Owner*>(userData);
    switch (code) {
        case LINKEVT_PROMPT: {
            auto& prompt = *reinterpret_cast<IDvSshTextPrompt*>(argument);
            Check(prompt.message && prompt.title);
            textBytes = textBytes + std::strlen(prompt.message) + std::strlen(prompt.title);
            if (owner.cancelSome && ++owner.prompts % 3 == 0)
                prompt.cancelled = 1;
            else
                prompt.answer.Assign("answer", -1);
            return 0;
        }
        case LINKEVT_TEXT:
        case LINKEVT_ERROR_TEXT:
        case LINKEVT_WARNING_TEXT:
            Check(argument != 0);
            textBytes = textBytes + std::strlen(reinterpret_cast<const char*>(argument));
            return 0;
        default:
            return 0;
    }
}

void PutMpint(std::vector<uint8_t>& out, const BIGNUM* n) {
    std::vector<uint8_t> bytes(size_t(BN_num_bytes(n)) + 1, 0);  // a leading 0 keeps it positive
    BN_bn2bin(n, bytes.data() + 1);
    fuzz_ssh2::PutUint32(out, uint32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// \ssh\keys\id and id.pub in the device root, so that "publickey" and "hostbased" have a
// key to offer and, after PK_OK, to sign with.
void WriteKeyPair(const char* root) {
    const std::filesystem::path folder = std::filesystem::path(root) / "ssh" / "keys";
    std::filesystem::create_directories(folder);
    EVP_PKEY* key = EVP_RSA_gen(1024);
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    BIO* pem = BIO_new(BIO_s_mem());
    Check(key && pem && EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
          EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) == 1 &&
          PEM_write_bio_PrivateKey_traditional(pem, key, nullptr, nullptr, 0, nullptr, nullptr) == 1);
    char* text = nullptr;
    const long textLength = BIO_get_mem_data(pem, &text);
    std::ofstream(folder / "id", std::ios::binary).write(text, textLength);

    std::vector<uint8_t> blob;
    fuzz_ssh2::PutUint32(blob, 7);
    blob.insert(blob.end(), {'s', 's', 'h', '-', 'r', 's', 'a'});
    PutMpint(blob, e);
    PutMpint(blob, n);
    std::string base64(4 * ((blob.size() + 2) / 3) + 1, '\0');
    const int encoded =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), blob.data(), int(blob.size()));
    base64.resize(size_t(encoded));
    std::ofstream(folder / "id.pub", std::ios::binary) << "ssh-rsa " << base64 << " fuzz\n";
    BN_free(n);
    BN_free(e);
    BIO_free(pem);
    EVP_PKEY_free(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInputBytes) return 0;
    static const bool keys = [] {
        WriteKeyPair(FuzzDeviceRoot());
        return true;
    }();
    (void)keys;
    const uint8_t config = data[0];

    fuzz_ssh2::MessagePeer peer;
    IDvSSH::OPT_BASE methods;
    std::copy(std::begin(kOrders[config & 3]), std::end(kOrders[config & 3]),
              methods.ssh2Methods + kSsh2UserAuthOffset);
    Owner owner;
    owner.cancelSome = (config & 8) != 0;
    IDvSSH_CommonOptions options;
    options.host.Assign("fuzz.example", -1);
    options.address.Assign("192.0.2.1", -1);
    options.userName.Assign("user", -1);
    if (config & 4) options.password.Assign("configured", -1);
    options.callback = OwnerCallback;
    options.userData = reinterpret_cast<intptr_t>(&owner);

    IDvSsh2Session session;
    session.SetDataFolder(u"\\ssh");
    session.Attach(peer.Client(), methods.ssh2Methods, &options);
    IDvSsh2SessionTestAccess::SetSessionId(session);
    const std::vector<uint8_t> types = peer.SendMessages(data + 1, size - 1);

    const bool serviceAccepted = (config & 16) == 0 || session.RequestUserAuthService();
    const bool loggedIn = serviceAccepted && session.RunUserAuth();
    if (loggedIn) Check(std::find(types.begin(), types.end(), SSH_MSG_USERAUTH_SUCCESS) != types.end());
    session.Close(nullptr, -1);
    Check(session.IsClosed());
    return 0;
}
