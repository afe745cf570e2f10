// The cryptographic engine: which provider, if any, supplies random numbers, AES and SHA-1,
// the probes that find usable providers, and the report lines that name the active ones.
//
// The slots are changed by the UI thread only while no session runs, and read without a lock
// by the engine's threads when they make ciphers and MACs and draw random bytes.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "platform/crypt.h"

class IDvSshCipher;
class IDvSshMac;

struct IDvCryptoEngineSlot {
    HCRYPTPROV provider;  // 0: built-in code
    bool shared;          // the handle belongs to another slot
};

constexpr int kEngineSlotRandom = 0;
constexpr int kEngineSlotAes = 1;
constexpr int kEngineSlotSha1 = 2;
constexpr int kEngineSlotCount = 3;

extern IDvCryptoEngineSlot g_cryptoEngineSlots[kEngineSlotCount];

// Puts the named provider in the slot, releasing the one it held unless shared. A provider of
// another slot with the same name (case-sensitive) and type is shared, not acquired again.
// False when it cannot be acquired; the slot is then empty (built-in code).
bool SelectEngineProvider(int slot, LPCWSTR name, DWORD type);
// Releases every provider a slot holds on its own and empties the slots (program exit).
void ReleaseEngineProviders();

// PP_NAME of the provider; true when a non-empty name was read.
bool GetProviderName(HCRYPTPROV provider, IDvWideString& name);

// The usable providers of each function, as "name,type" entries; returns the count.
int32_t ListRandomProviders(IDvStringArray& list);
int32_t ListAesProviders(IDvStringArray& list);
int32_t ListSha1Providers(IDvStringArray& list);

// A CryptoAPI AES key in CBC mode (a zero key when key is null); 0 on failure. The caller
// destroys it.
HCRYPTKEY ImportAesKey(HCRYPTPROV provider, const uint8_t* key, int32_t length);
// length <= 0: any of 16, 24 and 32 bytes imports.
bool ProbeAesKeySizes(HCRYPTPROV provider, int32_t length);
bool ProbeSha1Hash(HCRYPTPROV provider, const uint8_t* data, int32_t length, uint8_t digest[20]);

// Random bytes from the slot 0 provider, or OpenSSL's generator when it has none or it fails.
bool GetRandomBytes(void* buffer, int32_t count);

// "\nRNG: " + the slot 0 provider's name, appended when that provider gives random bytes and
// its name can be read; false (nothing appended) on built-in code.
bool AppendRandomEngineLine(IDvByteString& out);
// "AES: " + the slot 1 provider's name when the cipher runs on its CryptoAPI callbacks.
bool FormatAesEngineLine(const IDvSshCipher& cipher, IDvWideString& text);
// "SHA1: " + the slot 2 provider's name for an HMAC-SHA1 MAC while that provider hashes.
bool FormatSha1EngineLine(const IDvSshMac& mac, IDvWideString& text);
