// The screen's key table: the byte sequences that special keys send, in a normal and an
// alternative set, and its file form: an XML settings document with the root
// "PelicantermKeyMap", the elements "NormalSet" and "AlternativeSet" (one attribute per key,
// named after the key, its value a text with backslash escapes) and "Options"
// ("EmulTermKeypad").
#pragma once

#include <cstdint>

#include "common/xml_document.h"
#include "platform/types.h"

// The key indexes of the table.
enum KeyMapKey : int32_t {
    KEYMAP_F1 = 0,
    KEYMAP_F2 = 1,
    KEYMAP_F3 = 2,
    KEYMAP_F4 = 3,
    KEYMAP_F5 = 4,
    KEYMAP_F6 = 5,
    KEYMAP_F7 = 6,
    KEYMAP_F8 = 7,
    KEYMAP_F9 = 8,
    KEYMAP_F10 = 9,
    KEYMAP_F11 = 10,
    KEYMAP_F12 = 11,
    KEYMAP_ENTER = 12,
    KEYMAP_BACKSPACE = 13,
    KEYMAP_INSERT = 14,
    KEYMAP_DELETE = 15,
    KEYMAP_HOME = 16,
    KEYMAP_END = 17,
    KEYMAP_PAGE_UP = 18,
    KEYMAP_PAGE_DOWN = 19,
    KEYMAP_ARROW_UP = 20,
    KEYMAP_ARROW_DOWN = 21,
    KEYMAP_ARROW_LEFT = 22,
    KEYMAP_ARROW_RIGHT = 23,
    KEYMAP_NUMPAD_NUMLOCK = 24,
    KEYMAP_NUMPAD_SLASH = 25,
    KEYMAP_NUMPAD_MULT = 26,
    KEYMAP_NUMPAD_MINUS = 27,
    KEYMAP_NUMPAD_PLUS = 28,
    KEYMAP_NUMPAD_ENTER = 29,
    KEYMAP_NUMPAD_DOT = 30,
    KEYMAP_NUMPAD_0 = 31,
    KEYMAP_NUMPAD_1 = 32,
    KEYMAP_NUMPAD_2 = 33,
    KEYMAP_NUMPAD_3 = 34,
    KEYMAP_NUMPAD_4 = 35,
    KEYMAP_NUMPAD_5 = 36,
    KEYMAP_NUMPAD_6 = 37,
    KEYMAP_NUMPAD_7 = 38,
    KEYMAP_NUMPAD_8 = 39,
    KEYMAP_NUMPAD_9 = 40,
};

constexpr int32_t kKeyMapKeyCount = 41;

// The attribute name of each key in a key-map file, by key index.
extern const LPCWSTR kKeyMapKeyNames[kKeyMapKeyCount];

// Root, elements and option of a key-map file.
constexpr LPCWSTR kKeyMapRootName = u"PelicantermKeyMap";
constexpr LPCWSTR kKeyMapNormalSetName = u"NormalSet";
constexpr LPCWSTR kKeyMapAlternativeSetName = u"AlternativeSet";
constexpr LPCWSTR kKeyMapOptionsName = u"Options";
constexpr LPCWSTR kKeyMapKeypadOptionName = u"EmulTermKeypad";

// A key's value in a file is sent at each press and is a few characters; a value longer than
// this (before its escapes are resolved) is not one of ours and leaves the key empty, so that
// a hostile file cannot make a key press send megabytes.
constexpr int32_t kMaxKeyValueUnits = 1024;

// The sequences of the standard key set, which a table has without a key-map file and which a
// new key-map file starts from: the VT220 and xterm sequences of the function, editing and
// cursor keys, the cursor keys in both cursor-key modes (DECCKM: CSI in normal mode, SS3 in
// application mode).
struct IDvStandardKey {
    int32_t key;
    BOOL alternative;
    const char* bytes;  // NUL-terminated; the sequences hold no NUL
};
extern const IDvStandardKey kStandardKeys[];
extern const int32_t kStandardKeyCount;

// One owned byte sequence; bytes is null exactly when length is 0.
struct IDvKeySequence {
    BYTE* bytes = nullptr;
    int32_t length = 0;
};

struct IDvKeyMap {
    // flags
    static constexpr uint32_t kKeypadEmulation = 0x01;  // the keypad keys have sequences
    static constexpr uint32_t kFileLoaded = 0x02;       // the last Load read its file

    IDvKeySequence normal[kKeyMapKeyCount];
    IDvKeySequence alternative[kKeyMapKeyCount];
    uint32_t flags = 0;

    IDvKeyMap() = default;
    IDvKeyMap(const IDvKeyMap&) = delete;
    IDvKeyMap& operator=(const IDvKeyMap&) = delete;
    ~IDvKeyMap() { Clear(); }

    // Replaces the whole table by the file's keys, converted to bytes with the code page.
    // True when the file was read (a file without the root or without both sets then leaves
    // every key empty); false when it could not be read, and the table then holds only the
    // built-in sequences (SetBuiltInKeys). The flags are set anew: kFileLoaded with a true
    // result, kKeypadEmulation from the file's option. Enter's normal sequence is never read
    // from a file (the newline settings give it).
    bool Load(LPCWSTR path, UINT codePage);
    // Load's work on a document already read: every key is replaced from it (kFileLoaded is
    // set). The table is empty when the document has no root or neither set.
    void LoadDocument(IDvXmlDocument& document, UINT codePage);
    // Sets the sequences a table has without a file: the standard key set, Enter alternative
    // CR LF, Backspace BS and, alternative, DEL. Other keys are left as they are.
    void SetBuiltInKeys();
    // Frees the key's normal or alternative sequence; then stores a copy of the bytes when
    // they are given and length > 0. False for a key outside 0..40 (nothing changes) or when
    // memory is short (the sequence is then empty).
    bool SetKey(int32_t key, BOOL alternativeSet, const BYTE* bytes, int32_t length);
    // The key's sequence of that set; null for a key outside 0..40.
    const IDvKeySequence* Get(int32_t key, BOOL alternativeSet) const;
    // Frees both sequences of every key and clears the flags.
    void Clear();
};

// With write, sets the attribute named after the key to the text and returns the text;
// without it, returns the attribute's value (null when missing). Null at once for a null
// element or a key outside 0..40.
LPCWSTR KeyMapKeyName(IDvXmlNode* element, int32_t key, LPCWSTR text, BOOL write);
