// "hostbased" (RFC 4252 §9): the key scan of "publickey", each key signing a request that names
// this client host.
#include <cstring>

#include "platform/net.h"
#include "ssh/keys/private_key_file.h"
#include "ssh/keys/public_key_blob.h"
#include "ssh/options/ssh_options.h"
#include "ssh/ssh2/ssh2_session.h"
#include "ssh/ssh2/ssh_auth_message.h"
#include "ssh/ssh2/ssh_auth_method.h"

namespace {

// The local address of the connection as dotted text, replaced by its looked-up name when
// that name has a domain part; empty when the address cannot be had.
void ClientHostName(const IDvSsh2Session& session, IDvByteString& out) {
    ws::sockaddr_in local = {};
    int size = int(sizeof local);
    const ws::SOCKET s = session.Socket();
    if (s == ws::INVALID_SOCKET || ws::getsockname(s, reinterpret_cast<ws::sockaddr*>(&local), &size) != 0)
        return;
    const char* dotted = ws::inet_ntoa(local.sin_addr);
    if (!dotted || !*dotted) return;
    out.Assign(dotted, -1);
    const ws::hostent* host = ws::gethostbyaddr(reinterpret_cast<const char*>(&local.sin_addr),
                                                int(sizeof local.sin_addr), ws::AF_INET);
    if (host && host->h_name && std::strchr(host->h_name, '.')) out.Assign(host->h_name, -1);
}

}  // namespace

const IDvWideString* IDvSshAuthHostBased::KeyFileOption(const IDvSsh2Session& session) const {
    const IDvSSH::OPT_BASE* base = session.KeyFileOptions();
    return base ? &base->ssh2HostbasedKeyFile : nullptr;
}

bool IDvSshAuthHostBased::AuthenticateWithKey(IDvSsh2Session& session, const IDvPublicKeyBlob& publicKey,
                                              IDvSshPrivateKeyFile& privateKey) {
    const IDvSSH_CommonOptions* options = session.Options();
    int32_t blobLength = 0;
    const BYTE* blob = publicKey.GetBlob(&blobLength);
    if (!options || !blob) return false;
    IDvByteString clientHost;
    ClientHostName(session, clientHost);
    IDvSshSignatureAlgorithm algorithms[kMaxSignatureAlgorithms];
    const int count = ChooseSignatureAlgorithms(session, publicKey.keyType, algorithms);
    // No query comes first here: each algorithm is tried with a signed request in turn.
    for (int i = 0; i < count && session.IsOpen(); ++i) {
        UserAuthMessage request;
        // The client-side user is the same configured name.
        if (!PutUserAuthRequest(session, request, Name()) || !request.PutString(algorithms[i].name) ||
            !request.PutString(blob, size_t(blobLength)) ||
            !request.PutString(clientHost.Text(), size_t(clientHost.length)) ||
            !request.PutString(options->userName.Text(), size_t(options->userName.length)))
            return false;
        if (!privateKey.key && !LoadPrivateKey(session, publicKey, privateKey)) return false;
        if (SendSigned(session, request, algorithms[i], privateKey)) return true;
    }
    return false;
}
