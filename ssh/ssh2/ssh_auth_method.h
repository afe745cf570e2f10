// SSH2 user authentication methods (RFC 4252, RFC 4256 for keyboard-interactive): one object per
// attempt, made by CreateAuthMethod and deleted by the method loop of IDvSsh2Session::RunUserAuth
// once the attempt has ended. Everything here runs on the session's connect thread; prompts,
// questions, progress lines and login-agent requests go to the owner callback of the session's
// options, synchronously.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/strings.h"
#include "platform/types.h"

class IDvSsh2Session;
class UserAuthMessage;

struct IDvPublicKeyBlob;
struct IDvSshPrivateKeyFile;

class IDvSshAuthMethod {
  public:
    IDvSshAuthMethod() = default;
    IDvSshAuthMethod(const IDvSshAuthMethod&) = delete;
    IDvSshAuthMethod& operator=(const IDvSshAuthMethod&) = delete;

    // The method's name on the wire (static text).
    virtual const char* Name() const = 0;
    virtual ~IDvSshAuthMethod() = default;
    // Runs the method to its end: true when the server accepted the login.
    virtual bool Authenticate(IDvSsh2Session& session) = 0;
};

// "password" (RFC 4252 §8), with the password change of SSH_MSG_USERAUTH_PASSWD_CHANGEREQ. The
// candidates come from the options, then the login agent's cache, then the user, until one
// succeeds, a prompt is cancelled or the connection ends.
class IDvSshAuthPassword final : public IDvSshAuthMethod {
  public:
    const char* Name() const override { return "password"; }
    bool Authenticate(IDvSsh2Session& session) override;

  private:
    // One request with the candidate: true when the server took it. newPassword receives the
    // new password when the server asked for a change and took that.
    bool SendPassword(IDvSsh2Session& session, const IDvByteString& password, IDvByteString& newPassword);
    bool ChangePassword(IDvSsh2Session& session, const IDvByteString& oldPassword, const char* prompt,
                        IDvByteString& newPassword);

    bool changeCancelled_ = false;
};

// "keyboard-interactive" (RFC 4256): exchanges repeated while they fail and the server keeps the
// method open; the first one may answer from the login agent's cache.
class IDvSshAuthKeyboardInteractive final : public IDvSshAuthMethod {
  public:
    const char* Name() const override { return "keyboard-interactive"; }
    bool Authenticate(IDvSsh2Session& session) override;

  private:
    bool RunExchange(IDvSsh2Session& session, bool allowCached);

    bool stop_ = false;
    int32_t unpromptedRequests_ = 0;  // INFO_REQUESTs since the user was last asked
};

// A public key algorithm of a signed request: its name on the wire and the digest it signs.
struct IDvSshSignatureAlgorithm {
    const char* name = nullptr;
    const EVP_MD* digest = nullptr;
};
constexpr int kMaxSignatureAlgorithms = 2;
// The algorithms to try with a key of the type, in turn. An RSA key signs with "rsa-sha2-512"
// or "rsa-sha2-256" when the server's server-sig-algs names one (RFC 8332 §3.3), else
// "ssh-rsa"; without that list "rsa-sha2-256" first, then "ssh-rsa" (RFC 8332 §3.3 leaves the
// client to try). Other keys sign with their type over SHA-1. Returns the count.
int ChooseSignatureAlgorithms(const IDvSsh2Session& session, const IDvByteString& keyType,
                              IDvSshSignatureAlgorithm (&out)[kMaxSignatureAlgorithms]);

// "publickey" (RFC 4252 §7): every pair "<name>.pub" and "<name>" of the ssh\keys folder that the
// key-file option matches is offered in turn, the private key loaded (from the agent or the
// file) only once the server has accepted the public one.
class IDvSshAuthPublicKey : public IDvSshAuthMethod {
  public:
    const char* Name() const override { return "publickey"; }
    bool Authenticate(IDvSsh2Session& session) override;
    // One attempt with one key pair; privateKey's status tells why it failed.
    virtual bool AuthenticateWithKey(IDvSsh2Session& session, const IDvPublicKeyBlob& publicKey,
                                     IDvSshPrivateKeyFile& privateKey);
    // The warning line for a key file's status (0: the server rejected the key); nothing for
    // other statuses. path: the file, shown without its folder.
    void ReportKeyProblem(IDvSsh2Session& session, int32_t status, LPCWSTR path) const;

  protected:
    // The key-file option of this method; empty means every key.
    virtual const IDvWideString* KeyFileOption(const IDvSsh2Session& session) const;
    // The private key for the public one: from the login agent, else from its file.
    static bool LoadPrivateKey(IDvSsh2Session& session, const IDvPublicKeyBlob& publicKey,
                               IDvSshPrivateKeyFile& privateKey);
    // Signs (session identifier, payload) with the key and the algorithm's digest, appends
    // string(algorithm name, signature) to the message, sends it and waits for SUCCESS or
    // FAILURE.
    static bool SendSigned(IDvSsh2Session& session, UserAuthMessage& message,
                           const IDvSshSignatureAlgorithm& algorithm, IDvSshPrivateKeyFile& privateKey);
};

// "hostbased" (RFC 4252 §9): the same key scan, each key signing for the client host.
class IDvSshAuthHostBased final : public IDvSshAuthPublicKey {
  public:
    const char* Name() const override { return "hostbased"; }
    bool AuthenticateWithKey(IDvSsh2Session& session, const IDvPublicKeyBlob& publicKey,
                             IDvSshPrivateKeyFile& privateKey) override;

  protected:
    const IDvWideString* KeyFileOption(const IDvSsh2Session& session) const override;
};

// Shared by the methods.
constexpr char kUserAuthTitle[] = "User Auth. | SSH2";
constexpr char kConnectionService[] = "ssh-connection";
// printf-style text appended to out.
void AppendFormat(IDvByteString& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A text line to the owner (LINKEVT_TEXT, _ERROR_TEXT, _WARNING_TEXT), printf-style.
void ReportAuthText(const IDvSsh2Session& session, int32_t code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// LINKEVT_PROMPT: true with the owner's text (up to its first NUL; empty without a callback) in
// answer, which is wiped first; false when the owner cancelled.
bool AskOwnerText(const IDvSsh2Session& session, IDvByteString& answer, const char* message,
                  const char* title, bool hideInput);
// The part of a path after its last '\' (the whole path when it ends with one).
LPCWSTR FileNameOf(LPCWSTR path);
// The request header of RFC 4252 §5: byte 50, user name, "ssh-connection", method name.
bool PutUserAuthRequest(const IDvSsh2Session& session, UserAuthMessage& message, const char* method);

// Whether the comma-separated list names the method (ASCII case ignored, blanks kept).
bool ListNamesMethod(const IDvByteString& list, std::string_view name);

// The method of that name (ASCII case ignored); null for any other name.
std::unique_ptr<IDvSshAuthMethod> CreateAuthMethod(const char* name);

// The private-key loader's callbacks; context is the IDvSsh2Session.
// The passphrase for the key file at path; false when cancelled or an argument is null.
bool PromptKeyPassphrase(IDvByteString& passphrase, LPCWSTR path, void* session);
// The loader's message box through the owner; 2 (cancel) when nobody answers.
int ConfirmKeyMessage(const char* message, const char* title, uint32_t style, void* session);

// The login agent's cache, through the owner's LINKEVT_AGENT_* codes (get 700, store 701,
// forget 702). Without a cache key (no host key, no user name) nothing is asked and a get finds
// nothing.
constexpr int32_t kAgentCacheKeyBytes = 16;
// MD5 over the user name, the server's host-key blob and the extra bytes.
bool ComputeAgentCacheKey(const IDvSsh2Session& session, const uint8_t* extra, int32_t extraLength,
                          uint8_t key[kAgentCacheKeyBytes]);
// 700: the cached password into out (true when one came back); 701: stores password;
// 702: forgets the entry (true once asked).
bool ExchangeCachedPassword(IDvSsh2Session& session, int32_t code, IDvByteString* out, const char* password);
// The keyboard-interactive responses of the request with this MD5 digest: 700 places the
// stored INFO_RESPONSE payload into message, 701 stores message's payload, 702 forgets it.
bool ExchangeCachedResponses(IDvSsh2Session& session, int32_t code, const uint8_t digest[kAgentCacheKeyBytes],
                             UserAuthMessage& message);
// 700: the private key of the public one from the agent into privateKey (true when it came
// back and loaded); 701: stores privateKey's key, labelled with the file name.
bool ExchangeAgentPrivateKey(IDvSsh2Session& session, int32_t code, const IDvPublicKeyBlob& publicKey,
                             IDvSshPrivateKeyFile& privateKey);
