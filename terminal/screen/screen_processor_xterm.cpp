// The receive path and the parser: the byte tables of the escape-sequence trie, one switch per
// parser state, and a fast path for runs of printable text. Control sequences are read with the
// syntax of ECMA-48 5.4, escape sequences with intermediates with that of ECMA-35 13.2 and
// control strings to their terminator, so that one this interpreter does not implement is still
// consumed whole.
#include "terminal/screen/screen_processor_xterm.h"

#include <array>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "terminal/screen/data_capture.h"
#include "terminal/screen/print_job.h"
#include "terminal/screen/sequence_actions.h"
#include "terminal/screen/text_scan.h"
#include "terminal/screen/transfer_receiver.h"

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t SO = 0x0E;
constexpr uint8_t SI = 0x0F;
constexpr uint8_t BEL = 0x07;
constexpr uint8_t CAN = 0x18;
constexpr uint8_t SUB = 0x1A;

// A trie code: the high four bits are its kind, the low twelve a node or action number.
constexpr uint16_t KIND_NODE = 1;        // go to node n, stay in PARSE_GROUND
constexpr uint16_t KIND_PARAMS = 2;      // clear the parameters, go to node n, collect parameters
constexpr uint16_t KIND_IGNORED_STRING = 11;  // read a string to its terminator and drop it
constexpr uint16_t KIND_STRING = 12;     // collect a string for action n
constexpr uint16_t KIND_ONE_BYTE = 13;   // collect one byte for action n
constexpr uint16_t KIND_TWO_BYTES = 14;  // collect two bytes for action n
constexpr uint16_t KIND_ACTION = 15;     // run action n

constexpr uint16_t Code(uint16_t kind, uint16_t n) {
    return uint16_t(kind << 12 | n);
}

using NodeTable = std::array<uint16_t, 128>;

constexpr NodeTable MakeNode(std::initializer_list<std::pair<char, uint16_t>> entries) {
    NodeTable table{};
    for (const auto& [byte, code] : entries) table[uint8_t(byte)] = code;
    return table;
}

constexpr uint16_t Act(int action) {
    return Code(KIND_ACTION, uint16_t(action));
}

constexpr NodeTable kRootNode = MakeNode({
    {char(ESC), Code(KIND_NODE, 1)},
    {char(SI), Act(ACT_INVOKE_G0)},
    {char(SO), Act(ACT_INVOKE_G1)},
});

constexpr NodeTable kEscapeNode = MakeNode({
    {'c', Act(ACT_RESET)},
    {'7', Act(ACT_SAVE_CURSOR)},
    {'8', Act(ACT_RESTORE_CURSOR)},
    {'=', Act(ACT_KEYPAD_APPLICATION)},
    {'>', Act(ACT_KEYPAD_NUMERIC)},
    {'<', Act(ACT_LEAVE_VT52)},
    {'D', Act(ACT_INDEX)},
    {'E', Act(ACT_NEXT_LINE)},
    {'M', Act(ACT_REVERSE_INDEX)},
    {'I', Act(ACT_REVERSE_INDEX_VT52)},
    {'H', Act(ACT_TAB_SET_OR_HOME)},
    {'A', Act(ACT_UP_ONE)},
    {'B', Act(ACT_DOWN_ONE)},
    {'C', Act(ACT_RIGHT_ONE)},
    {'J', Act(ACT_ERASE_SCREEN_END)},
    {'K', Act(ACT_ERASE_LINE_END)},
    {'Y', Code(KIND_TWO_BYTES, ACT_VT52_ADDRESS)},
    {'Z', Act(ACT_IDENTIFY)},
    {'F', Act(ACT_VT52_GRAPHICS)},
    {'G', Act(ACT_VT52_ASCII)},
    {'(', Code(KIND_ONE_BYTE, ACT_DESIGNATE_G0)},
    {')', Code(KIND_ONE_BYTE, ACT_DESIGNATE_G1)},
    {'*', Code(KIND_ONE_BYTE, ACT_IGNORE)},
    {'+', Code(KIND_ONE_BYTE, ACT_IGNORE)},
    {'#', Code(KIND_NODE, 3)},
    {']', Code(KIND_STRING, ACT_OPERATING_SYSTEM_COMMAND)},
    {'[', Code(KIND_PARAMS, 2)},
    // DCS, SOS, PM and APC: nothing here takes their contents.
    {'P', Code(KIND_IGNORED_STRING, 0)},
    {'X', Code(KIND_IGNORED_STRING, 0)},
    {'^', Code(KIND_IGNORED_STRING, 0)},
    {'_', Code(KIND_IGNORED_STRING, 0)},
});

constexpr NodeTable kControlNode = MakeNode({
    {'A', Act(ACT_CURSOR_UP)},        {'B', Act(ACT_CURSOR_DOWN)},     {'C', Act(ACT_CURSOR_RIGHT)},
    {'D', Act(ACT_CURSOR_LEFT)},      {'H', Act(ACT_CURSOR_POSITION)}, {'f', Act(ACT_CURSOR_POSITION)},
    {'J', Act(ACT_ERASE_IN_DISPLAY)}, {'K', Act(ACT_ERASE_IN_LINE)},   {'@', Act(ACT_INSERT_BLANKS)},
    {'L', Act(ACT_INSERT_LINES)},     {'M', Act(ACT_DELETE_LINES)},    {'P', Act(ACT_DELETE_CHARS)},
    {'g', Act(ACT_TAB_CLEAR)},        {'r', Act(ACT_SCROLL_REGION)},   {'m', Act(ACT_GRAPHIC_RENDITION)},
    {'h', Act(ACT_SET_MODE)},         {'l', Act(ACT_RESET_MODE)},      {'c', Act(ACT_DEVICE_ATTRIBUTES)},
    {'n', Act(ACT_DEVICE_STATUS)},    {'i', Act(ACT_MEDIA_COPY)},
});

constexpr NodeTable kHashNode = MakeNode({{'8', Act(ACT_SCREEN_ALIGNMENT)}});

// Control sequences with the intermediate '"', and those with the private marker '?'.
constexpr NodeTable kQuoteNode = MakeNode({{'p', Act(ACT_IGNORE_QUOTE)}});
constexpr NodeTable kPrivateNode = MakeNode({{'h', Act(ACT_SET_MODE)}, {'l', Act(ACT_RESET_MODE)}});

constexpr int32_t kControlNodeNumber = 2;
constexpr int32_t kQuoteNodeNumber = 4;
constexpr int32_t kPrivateNodeNumber = 5;
constexpr int32_t kNoNode = -1;

constexpr const NodeTable* kNodes[] = {&kRootNode, &kEscapeNode, &kControlNode,
                                       &kHashNode, &kQuoteNode,  &kPrivateNode};
constexpr int32_t kNodeCount = int32_t(sizeof(kNodes) / sizeof(kNodes[0]));

uint16_t Lookup(int32_t node, uint8_t b) {
    if (b >= 0x80 || node < 0 || node >= kNodeCount) return 0;
    return (*kNodes[node])[b];
}

// The byte classes of a control sequence (ECMA-48 5.4): parameter bytes 0x30-0x3F, of which
// 0x3C-0x3F as the first byte are a private marker; intermediate bytes 0x20-0x2F; one final
// byte 0x40-0x7E.
constexpr bool IsIntermediate(uint8_t b) {
    return b >= 0x20 && b <= 0x2F;
}
constexpr bool IsParameterByte(uint8_t b) {
    return b >= 0x30 && b <= 0x3F;
}
constexpr bool IsPrivateMarker(uint8_t b) {
    return b >= 0x3C && b <= 0x3F;
}
constexpr bool IsFinal(uint8_t b) {
    return b >= 0x40 && b <= 0x7E;
}
constexpr uint8_t DEL = 0x7F;

// CAN and SUB cancel any sequence or string being read (ECMA-48 8.3.6, 8.3.148).
constexpr bool IsCancel(uint8_t b) {
    return b == CAN || b == SUB;
}

}  // namespace

IDvScreenProcessor_XTERM::IDvScreenProcessor_XTERM(IDvScreenData_TextTerm* screen) : screen(screen) {}

IDvScreenProcessor_XTERM::~IDvScreenProcessor_XTERM() = default;

void IDvScreenProcessor_XTERM::OnReceive(const char* bytes, int length) {
    if (bytes == nullptr || length <= 0) return;
    bool uiThread = screen->OnWindowThread();
    // Output pauses while the user browses the history. The UI thread never waits for it: it
    // is the thread that would release it.
    if (!uiThread && screen->outputHold != nullptr) WaitForSingleObject(screen->outputHold, INFINITE);
    if (screen->printJob != nullptr) {
        int32_t taken = ConsumePrintData(screen, bytes, length);
        if (taken >= length) return;
        bytes += taken;
        length -= taken;
    }
    if (IDvTransferReceiver* transfer = screen->Transfer()) {
        int taken = transfer->Receive(reinterpret_cast<const BYTE*>(bytes), length);
        if (taken >= length) return;
        if (taken > 0) {
            bytes += taken;
            length -= taken;
        }
    }
    IDvDataCapture* capture = screen->Capture();
    if (capture != nullptr) capture->WriteRaw(bytes, length);
    screen->EnterLock();
    IDvUpdateRecord record;
    screen->BeginUpdate(&record);
    bool changed = true;
    if (hexDump != 0) {
        HexDump(bytes, length);
    } else {
        changed = Parse(bytes, length);
    }
    screen->EndUpdate(record, changed);
    if (capture != nullptr) capture->Flush();
}

void IDvScreenProcessor_XTERM::ShowLocalText(const char* text, int length, unsigned flags) {
    uint8_t savedHexDump = hexDump;
    hexDump = 0;
    if ((flags & LOCAL_TEXT_BREAK_BEFORE) != 0) {
        screen->EnterLock();
        bool atLineStart = screen->cursorIndex == 0;
        LeaveCriticalSection(&screen->lock);
        if (!atLineStart) {
            const char* newline = screen->NewlineText();
            OnReceive(newline, int(std::char_traits<char>::length(newline)));
        }
    }
    if (text != nullptr && length > 0) OnReceive(text, length);
    if ((flags & LOCAL_TEXT_BREAK_AFTER) != 0) {
        const char* newline = screen->NewlineText();
        OnReceive(newline, int(std::char_traits<char>::length(newline)));
    }
    hexDump = savedHexDump;
}

void IDvScreenProcessor_XTERM::SetModeBits(unsigned mask, bool on) {
    screen->EnterLock();
    if (on) {
        screen->mode = uint16_t(screen->mode | mask);
    } else {
        screen->mode = uint16_t(screen->mode & ~mask);
    }
    LeaveCriticalSection(&screen->lock);
}

bool IDvScreenProcessor_XTERM::Parse(const char* bytes, int32_t n) {
    bool changed = false;
    int32_t i = 0;
    while (i < n) {
        if (state == PARSE_GROUND && node == 0) {
            // Printable bytes (0x20 and above, all of 0x80-0xFF included) are written as one run.
            int32_t start = i;
            i = ScanPrintable(bytes, i, n);
            if (i > start) {
                screen->WriteText(bytes + start, i - start);
                changed = true;
            }
            if (i == n) break;
            uint8_t b = uint8_t(bytes[i++]);
            // A control ends the text run; an unfinished multibyte character before it is
            // dropped. Nothing inside a sequence writes text, so this holds for its bytes too.
            screen->decoder.DropPending();
            changed = true;
            uint16_t code = kRootNode[b];
            if (b == ESC && RunWholeControlSequence(bytes, &i, n)) {
                // run already
            } else if (code != 0) {
                ActOnCode(code);
            } else {
                ExecuteControl(b);
            }
        } else {
            SequenceByte(uint8_t(bytes[i++]));
        }
        if (screen->printJob != nullptr) {
            // Printer-controller mode: the job takes everything up to its end sequence.
            i += ConsumePrintData(screen, bytes + i, n - i);
        }
    }
    return changed;
}

bool IDvScreenProcessor_XTERM::RunWholeControlSequence(const char* bytes, int32_t* i, int32_t n) {
    int32_t at = *i;
    if (at >= n || bytes[at] != '[') return false;
    ++at;
    // The same reading as CollectParameterByte and ReadParameters give it, for a sequence
    // within their limits: ECMA-48 5.4, decimal parameters separated by ';', empty ones as 0.
    Parameters p;
    p.marker = 0;
    p.firstChar = at < n && bytes[at] >= '0' && bytes[at] <= '9' ? bytes[at] : 0;
    p.firstEmpty = p.firstChar == 0;
    int32_t value = 0;
    const int32_t start = at;
    for (;; ++at) {
        if (at == n) return false;
        const uint8_t b = uint8_t(bytes[at]);
        if (b >= '0' && b <= '9') {
            value = value * 10 + (b - '0');
            if (value > MAX_PARAMETER_VALUE) value = MAX_PARAMETER_VALUE;
        } else if (b == ';' || IsFinal(b)) {
            if (p.count == MAX_SEQUENCE_PARAMETERS - 1 && b == ';') return false;  // one too many
            p.values[p.count] = value;
            p.hasSubParameters[p.count] = false;
            ++p.count;
            value = 0;
            if (b != ';') break;
        } else {
            return false;  // a marker, ':', an intermediate, a control or DEL
        }
    }
    // The parameters and their terminator must fit where the parser collects them.
    if (at - start >= MAX_PARAMETER_BYTES) return false;
    const uint16_t code = kControlNode[uint8_t(bytes[at])];
    *i = at + 1;
    if (code >> 12 == KIND_ACTION) RunControlSequence(code & 0x0FFF, p);
    return true;
}

void IDvScreenProcessor_XTERM::SequenceByte(uint8_t b) {
    switch (state) {
        case PARSE_GROUND: {
            uint16_t code = Lookup(node, b);
            if (code != 0) {
                ActOnCode(code);
            } else if (node != 0 && IsIntermediate(b)) {
                state = PARSE_ESCAPE_INTERMEDIATE;  // ESC % G, ESC # sp ...: read to the final
            } else {
                Abandon();
            }
            break;
        }
        case PARSE_PARAMS:
            if (IsCancel(b)) {
                Abandon();
            } else if (b < 0x20) {
                ExecuteControl(b);
            } else if (IsIntermediate(b)) {
                if (intermediate_ == 0) {
                    intermediate_ = b;
                } else {
                    unsupported_ = true;  // no sequence here has two
                }
            } else if (IsParameterByte(b)) {
                CollectParameterByte(b);
            } else if (IsFinal(b)) {
                Store(0, MAX_PARAMETER_BYTES);
                uint16_t code = unsupported_ ? 0 : Lookup(FinalNode(), b);
                if (code != 0) {
                    ActOnCode(code);
                } else {
                    Abandon();
                }
            } else if (b != DEL) {
                // Not a byte of a control sequence; DEL is ignored anywhere in one.
                Abandon();
            }
            break;
        case PARSE_STRING:
            StringByte(b);
            break;
        case PARSE_IGNORED_STRING:
            IgnoredStringByte(b);
            break;
        case PARSE_ESCAPE_INTERMEDIATE:
            EscapeIntermediateByte(b);
            break;
        case PARSE_ONE_BYTE:
            if (IsIntermediate(b)) {
                // A designator of more than one byte (ESC ( % 5): none is implemented.
                state = PARSE_ESCAPE_INTERMEDIATE;
                break;
            }
            bytes_[0] = b;
            byteCount_ = 1;
            RunAction(action);
            break;
        case PARSE_TWO_BYTES:
            bytes_[byteCount_++] = b;
            if (byteCount_ == 2) RunAction(action);
            break;
        default:
            Abandon();
            break;
    }
}

void IDvScreenProcessor_XTERM::ActOnCode(uint16_t code) {
    uint16_t kind = code >> 12;
    uint16_t n = code & 0x0FFF;
    switch (kind) {
        case KIND_NODE:
            node = n;
            state = PARSE_GROUND;
            break;
        case KIND_PARAMS:
            ClearParameters();
            node = n;
            state = PARSE_PARAMS;
            break;
        case KIND_IGNORED_STRING:
            ClearParameters();
            state = PARSE_IGNORED_STRING;
            break;
        case KIND_STRING:
        case KIND_ONE_BYTE:
        case KIND_TWO_BYTES:
            ClearParameters();
            action = n;
            byteCount_ = 0;
            state = kind;
            break;
        case KIND_ACTION:
            RunAction(n);
            break;
        default:
            Abandon();
            break;
    }
}

// An operating-system command ends at BEL or at the ESC of the string terminator (ESC \);
// CAN and SUB cancel it, and the other controls inside it are ignored (the DEC parser's OSC
// string state).
void IDvScreenProcessor_XTERM::StringByte(uint8_t b) {
    if (b >= 0x20) {
        Store(b, MAX_STRING_BYTES);
    } else if (b == BEL || b == ESC) {
        Store(0, MAX_STRING_BYTES + 1);
        RunAction(action);
        // The ESC starts a sequence of its own, so that the terminator is consumed whole.
        if (b == ESC) node = 1;
    } else if (IsCancel(b)) {
        Abandon();
    }
}

void IDvScreenProcessor_XTERM::IgnoredStringByte(uint8_t b) {
    if (b == ESC) {
        Abandon();
        node = 1;  // ESC \ ends the string; any other ESC ends it and starts a sequence
    } else if (b == BEL || IsCancel(b)) {
        Abandon();
    }
}

void IDvScreenProcessor_XTERM::EscapeIntermediateByte(uint8_t b) {
    if (IsIntermediate(b) || b == DEL) return;
    if (b == ESC) {
        Abandon();
        node = 1;
    } else if (b < 0x20 && !IsCancel(b)) {
        ExecuteControl(b);  // a control inside the sequence acts and the sequence goes on
    } else {
        Abandon();  // the final byte (0x30-0x7E), a cancel, or a byte outside the syntax
    }
}

void IDvScreenProcessor_XTERM::Abandon() {
    state = PARSE_GROUND;
    node = 0;
    ClearParameters();
}

void IDvScreenProcessor_XTERM::ClearParameters() {
    paramLength_ = 0;
    paramOverflow_ = false;
    paramSeparators_ = 0;
    marker_ = 0;
    intermediate_ = 0;
    unsupported_ = false;
}

void IDvScreenProcessor_XTERM::CollectParameterByte(uint8_t b) {
    if (intermediate_ != 0) {
        unsupported_ = true;  // parameters come before the intermediates
    } else if (IsPrivateMarker(b)) {
        // A marker counts only as the very first byte of the parameters.
        if (paramLength_ == 0 && marker_ == 0 && !paramOverflow_) {
            marker_ = b;
        } else {
            unsupported_ = true;
        }
    } else if (b == ';') {
        Store(0, MAX_PARAMETER_BYTES);
        if (++paramSeparators_ >= MAX_SEQUENCE_PARAMETERS) paramOverflow_ = true;
    } else {
        Store(b, MAX_PARAMETER_BYTES);  // a digit, or ':' before a sub-parameter
    }
}

int32_t IDvScreenProcessor_XTERM::FinalNode() const {
    if (marker_ == 0 && intermediate_ == 0) return kControlNodeNumber;
    if (marker_ == '?' && intermediate_ == 0) return kPrivateNodeNumber;
    if (marker_ == 0 && intermediate_ == '"') return kQuoteNodeNumber;
    return kNoNode;
}

void IDvScreenProcessor_XTERM::Store(uint8_t b, int32_t limit) {
    if (paramLength_ < limit) {
        params_[paramLength_++] = b;
    } else {
        paramOverflow_ = true;
    }
}

bool IDvScreenProcessor_XTERM::ReadParameters(Parameters* p) const {
    if (paramOverflow_) return false;
    p->count = 0;
    p->marker = char(marker_);
    p->firstChar = paramLength_ > 0 ? char(params_[0]) : 0;
    p->firstEmpty = p->firstChar == 0;
    int32_t value = 0;
    bool sub = false;
    for (int32_t i = 0; i < paramLength_; ++i) {
        uint8_t b = params_[i];
        if (b == 0) {
            if (p->count >= MAX_SEQUENCE_PARAMETERS) return false;
            p->values[p->count] = value;
            p->hasSubParameters[p->count] = sub;
            ++p->count;
            value = 0;
            sub = false;
        } else if (b == ':') {
            sub = true;  // the value is what precedes the first ':'
        } else if (!sub) {
            value = value * 10 + (b - '0');
            if (value > MAX_PARAMETER_VALUE) value = MAX_PARAMETER_VALUE;
        }
    }
    return true;
}

void IDvScreenProcessor_XTERM::HexDump(const char* bytes, int32_t n) {
    const char* newline = screen->NewlineText();
    auto lineBreak = [&] {
        for (const char* c = newline; *c != 0; ++c) ExecuteControl(uint8_t(*c));
    };
    SYSTEMTIME now;
    GetLocalTime(&now);
    char header[96];
    int headerLength =
        std::snprintf(header, sizeof(header), "<RCVD> %04u-%02u-%02u %02u:%02u:%02u (%d bytes)",
                      unsigned(now.wYear), unsigned(now.wMonth), unsigned(now.wDay), unsigned(now.wHour),
                      unsigned(now.wMinute), unsigned(now.wSecond), int(n));
    lineBreak();
    screen->WriteText(header, headerLength);
    lineBreak();
    constexpr char kHex[] = "0123456789ABCDEF";
    constexpr int32_t kAsciiColumn = 53;
    for (int32_t at = 0; at < n; at += 16) {
        char line[kAsciiColumn + 16];
        int32_t length = 0;
        int32_t count = n - at < 16 ? n - at : 16;
        for (int32_t j = 0; j < count; ++j) {
            if (j > 0) line[length++] = ' ';
            if (j == 8) line[length++] = ' ';
            uint8_t b = uint8_t(bytes[at + j]);
            line[length++] = kHex[b >> 4];
            line[length++] = kHex[b & 15];
        }
        if (hexAscii != 0) {
            while (length < kAsciiColumn) line[length++] = ' ';
            for (int32_t j = 0; j < count; ++j) {
                uint8_t b = uint8_t(bytes[at + j]);
                line[length++] = b >= 0x20 && b <= 0x7E ? char(b) : '.';
            }
        }
        screen->WriteText(line, length);
        lineBreak();
    }
}
