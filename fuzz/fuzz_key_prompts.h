// What the key-file fuzz targets answer when a loader asks: the passphrase kFuzzPassphrase
// once, then cancel; Retry to every bad-key question, so a wrong passphrase reaches the second
// prompt. The counts let a target check that nothing is asked out of turn.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "common/strings.h"
#include "platform/types.h"

// The passphrase the encrypted seed files were made with.
constexpr char kFuzzPassphrase[] = "fuzz";

inline void Check(bool condition) {
    if (!condition) std::abort();
}

struct Prompts {
    int passphrases = 0;
    int messages = 0;
};

inline bool AnswerOnce(IDvByteString& passphrase, LPCWSTR text, void* context) {
    Check(text != nullptr);
    Prompts& prompts = *static_cast<Prompts*>(context);
    if (prompts.passphrases++ > 0) return false;
    passphrase.Assign(kFuzzPassphrase, int32_t(sizeof kFuzzPassphrase - 1));
    return true;
}

inline int AnswerRetry(const char* message, const char* title, uint32_t, void* context) {
    constexpr int kButtonRetry = 4;
    Check(message && title);
    Prompts& prompts = *static_cast<Prompts*>(context);
    ++prompts.messages;
    // A bad key is only reported after a passphrase was tried.
    Check(prompts.messages <= prompts.passphrases);
    return kButtonRetry;
}
