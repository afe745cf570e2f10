// The streaming decoder of received bytes: converts each chunk from the session's code page to
// UTF-16 and holds an incomplete multibyte character back until the bytes that complete it
// arrive in a later chunk.
#pragma once

#include <cstdint>

#include "platform/types.h"

class IDvTextDecoder {
  public:
    // How the next chunk completes a held character: returns the bytes taken and lowers
    // *missing (0: the held bytes are converted as they stand).
    using ContinueRule = int32_t (*)(const IDvTextDecoder& decoder, const uint8_t* bytes, int32_t n,
                                     int32_t* missing);
    // The length of the incomplete character at the end of a chunk (0: none) and, through
    // *needed, how long that character is.
    using TailRule = int32_t (*)(const IDvTextDecoder& decoder, const uint8_t* bytes, int32_t n,
                                 int32_t* needed);

    static constexpr int32_t kInitialCapacity =
        32;  // characters of `wide` after construction and re-initialisation

    IDvTextDecoder();
    ~IDvTextDecoder();
    IDvTextDecoder(const IDvTextDecoder&) = delete;
    IDvTextDecoder& operator=(const IDvTextDecoder&) = delete;

    // Sets the code page, drops any held character and chooses the rules: UTF-7, UTF-8, the
    // double-byte rules for a code page with lead-byte ranges, none otherwise.
    void SelectRules(int32_t codePage);
    // Decodes one chunk and hands out the characters it completed, valid until the next call.
    // Returns their count (0 when nothing is complete yet or the conversion failed).
    int32_t Decode(const WCHAR** out, const char* bytes, int32_t n);
    // Forgets the held character and any characters not handed out (a control byte interrupted
    // the text).
    void DropPending();
    // Grows `wide` to at least n characters (a multiple of 8), keeping its content. False when
    // memory runs out.
    bool Reserve(int32_t n);
    // Terminal re-initialisation: empty, with `wide` shrunk back to its initial size.
    void Reinitialize();
    bool HasPending() const { return missing > 0; }
    bool IsLeadByte(uint8_t value) const { return (leadBytes[value >> 5] >> (value & 31)) & 1; }

    int32_t codePage = 1252;
    WCHAR* wide = nullptr;
    int32_t wideLength = 0;
    int32_t wideCapacity = 0;
    char* tail = nullptr;
    int32_t tailLength = 0;
    int32_t tailCapacity = 0;
    int32_t missing = 0;
    ContinueRule continueRule = nullptr;
    TailRule tailRule = nullptr;
    uint32_t leadBytes[8] = {};  // bit set of the code page's lead bytes (double-byte rules)

  private:
    void Convert(const char* bytes, int32_t n);
    bool AppendTail(const uint8_t* bytes, int32_t n);
};
