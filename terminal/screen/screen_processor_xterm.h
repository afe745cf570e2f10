// The interpreter of the received byte stream: printable text, C0 controls, VT100/ANSI escape
// and control sequences, VT52 sequences and operating-system commands, plus the hex-dump
// display and the hand-over of received bytes to a local-print job.
//
// The parser knows syntax only: a small trie of byte tables decides, for each byte inside a
// sequence, whether to go to another node, collect parameters, a string or one or two bytes,
// or run a numbered action. A control sequence is collected whole (parameters, a private
// marker, intermediates, the final byte) before its final byte is looked up, so one with a
// marker or an intermediate it does not implement leaves nothing on the screen. What an action
// means is in screen_processor_actions.cpp.
#pragma once

#include <cstdint>

#include "terminal/screen/screen_data_textterm.h"
#include "terminal/screen/screen_limits.h"
#include "terminal/screen/screen_processor.h"

// Parser states.
constexpr int32_t PARSE_GROUND = 1;
constexpr int32_t PARSE_PARAMS = 2;
constexpr int32_t PARSE_STRING = 12;
constexpr int32_t PARSE_ONE_BYTE = 13;
constexpr int32_t PARSE_TWO_BYTES = 14;
// An escape sequence with intermediate bytes (ECMA-35 13.2: ESC I... F) that nothing here
// implements: read to its final byte and dropped.
constexpr int32_t PARSE_ESCAPE_INTERMEDIATE = 15;
// A device control, start-of-string, privacy message or application program command string
// (ECMA-48 8.3.27, 8.3.128, 8.3.94, 8.3.2): read to its terminator and dropped.
constexpr int32_t PARSE_IGNORED_STRING = 16;

class IDvScreenProcessor_XTERM : public IDvScreenProcessor {
  public:
    // The screen is not owned and must outlive the interpreter.
    explicit IDvScreenProcessor_XTERM(IDvScreenData_TextTerm* screen);
    ~IDvScreenProcessor_XTERM() override;

    void OnReceive(const char* bytes, int length) override;
    void ShowLocalText(const char* text, int length, unsigned flags) override;
    void SetModeBits(unsigned mask, bool on) override;
    int OnLinkEvent(int code, LPARAM detail, bool post) override;

    uint8_t hexDump = 0;
    uint8_t hexAscii = 1;
    IDvScreenData_TextTerm* screen;
    int32_t state = PARSE_GROUND;
    int32_t action = 0;
    int32_t node = 0;

  private:
    struct Parameters {
        // Only the first `count` entries of the arrays are set.
        int32_t count = 0;
        int32_t values[MAX_SEQUENCE_PARAMETERS];
        // Parameter i carried sub-parameters after a ':' (its value is the part before it).
        bool hasSubParameters[MAX_SEQUENCE_PARAMETERS];
        char marker = 0;         // '?' before the first parameter
        bool firstEmpty = true;  // the first parameter has no characters
        char firstChar = 0;      // first character of the first parameter
        // The value of parameter i by decimal conversion (0 when it is missing or empty).
        int32_t Value(int32_t i) const { return i >= count ? 0 : values[i]; }
        int32_t Count(int32_t i) const { return Value(i) < 1 ? 1 : Value(i); }
        bool AnySubParameters() const {
            for (int32_t i = 0; i < count; ++i) {
                if (hasSubParameters[i]) return true;
            }
            return false;
        }
    };

    // Parses the bytes; returns whether the screen may have changed.
    bool Parse(const char* bytes, int32_t n);
    // One byte inside a sequence (any state but the root of PARSE_GROUND).
    void SequenceByte(uint8_t b);
    void ActOnCode(uint16_t code);
    // A byte of an operating-system command string.
    void StringByte(uint8_t b);
    // A byte of a string or escape sequence that is read only to be dropped.
    void IgnoredStringByte(uint8_t b);
    void EscapeIntermediateByte(uint8_t b);
    void Abandon();
    void ClearParameters();
    // A parameter byte (0x30-0x3F) of a control sequence.
    void CollectParameterByte(uint8_t b);
    // The trie node that holds the final bytes of the control sequence being collected, or -1
    // when no sequence with its marker and intermediate is implemented.
    int32_t FinalNode() const;
    void Store(uint8_t b, int32_t limit);
    bool ReadParameters(Parameters* p) const;
    // The fast path for a control sequence whose bytes after the ESC at bytes[*i - 1] are all
    // in the buffer and whose parameters are plain decimal numbers: runs it and moves *i past
    // it. False, with nothing done, for anything else; the parser's states take that.
    bool RunWholeControlSequence(const char* bytes, int32_t* i, int32_t n);
    void ExecuteControl(uint8_t b);
    void RunAction(int32_t number);
    void RunControlSequence(int32_t number, const Parameters& p);
    void SelectGraphicRendition(const Parameters& p);
    void SetMode(const Parameters& p, bool on);
    void OperatingSystemCommand();
    void Designate(uint8_t which, uint8_t designator);
    void HexDump(const char* bytes, int32_t n);
    void RingBell();

    // Calls that reach the terminal window (screen_processor_window.cpp).
    LRESULT SendRequest(WPARAM code, LPARAM lParam);
    void SendAnswer(const char* data, int32_t length);

    uint8_t params_[MAX_STRING_BYTES + 1];
    int32_t paramLength_ = 0;
    bool paramOverflow_ = false;
    int32_t paramSeparators_ = 0;
    // The control sequence being collected: its private marker ('<', '=', '>' or '?'), its
    // intermediate byte, and whether its syntax is broken or beyond what any action takes
    // (a marker after the first byte, parameters after an intermediate, two intermediates).
    uint8_t marker_ = 0;
    uint8_t intermediate_ = 0;
    bool unsupported_ = false;
    uint8_t bytes_[2] = {};
    int32_t byteCount_ = 0;
};
