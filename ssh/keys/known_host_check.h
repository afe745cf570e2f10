// The host-key check both protocol versions run before user authentication: the server's key
// against the known-hosts file of its version, the question for a first-time host and the
// warning for a changed key. A session calls it from its VerifyHostKey and gives the owner's
// side through IDvKnownHostOwner.
#pragma once

#include <openssl/bn.h>

#include <cstdint>

#include "platform/types.h"
#include "ssh/options/ssh_options.h"

// The text a refused host closes the session with (LINKEVT_ERROR_TEXT).
constexpr char kHostKeyVerificationFailed[] = "Host key verification failed.";

class IDvKnownHostOwner {
  public:
    virtual ~IDvKnownHostOwner() = default;
    // A synchronous message box through the owner callback (LINKEVT_MESSAGE_BOX); returns the
    // button id, or the preset result when no owner answers.
    virtual int32_t AskOwner(const char* message, const char* title, uint32_t style, int32_t preset) = 0;
    // Closes the session with the text (LINKEVT_ERROR_TEXT) and sends the disconnect.
    virtual void CloseSession(const char* text) = 0;
};

// The owner's side as both sessions give it: questions through the options' owner callback;
// the session says how it closes.
class IDvCallbackKnownHostOwner : public IDvKnownHostOwner {
  public:
    explicit IDvCallbackKnownHostOwner(const IDvSSH_CommonOptions& options) : options_(options) {}
    int32_t AskOwner(const char* message, const char* title, uint32_t style, int32_t preset) override;

  private:
    const IDvSSH_CommonOptions& options_;
};

struct KnownHostTarget {
    LPCWSTR dataFolder;  // the ssh data folder holding both known-hosts files
    const char* host;    // the host name exactly as the options hold it
    int32_t hostLength;
    int32_t port;
    const char* displayName;  // the host as the question names it (never the bracketed form)
};

// True when the session may go on: the key is known, or the user accepted a first-time host.
// A changed key, a refused question, a host field holding blanks or control bytes and a file
// that exists but cannot be read all close the session; nothing but an explicit Yes (6) stores
// a key.
bool VerifySsh2KnownHost(const KnownHostTarget& target, const BYTE* blob, int32_t blobLength,
                         const char* keyType, IDvKnownHostOwner& owner);
// Whether known_hosts2 holds a key of this type for the target's host (whichever key it is).
bool HasSsh2KnownHostOfType(const KnownHostTarget& target, const char* keyType);
// The same for an SSH1 RSA host key; a missing or zero modulus or exponent closes the session.
bool VerifySsh1KnownHost(const KnownHostTarget& target, const BIGNUM* modulus, const BIGNUM* exponent,
                         IDvKnownHostOwner& owner);
