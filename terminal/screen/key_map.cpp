// The screen's key table and the key-map file.
#include "terminal/screen/key_map.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "common/file_utils.h"
#include "common/strings.h"
#include "platform/text.h"

// Indexed by KeyMapKey, so the order must follow the enum. The strings are also the attribute
// names in key-map files: after a renaming, existing files lose that key's value.
const LPCWSTR kKeyMapKeyNames[kKeyMapKeyCount] = {
    u"F1",          u"F2",         u"F3",          u"F4",         u"F5",
    u"F6",          u"F7",         u"F8",          u"F9",         u"F10",
    u"F11",         u"F12",        u"Enter",       u"Backspace",  u"Ins",
    u"Del",         u"Home",       u"End",         u"PgUp",       u"PgDn",
    u"ArrowUp",     u"ArrowDown",  u"ArrowLeft",   u"ArrowRight", u"NumPadNumLock",
    u"NumPadSlash", u"NumPadMult", u"NumPadMinus", u"NumPadPlus", u"NumPadEnter",
    u"NumPadDot",   u"NumPad0",    u"NumPad1",     u"NumPad2",    u"NumPad3",
    u"NumPad4",     u"NumPad5",    u"NumPad6",     u"NumPad7",    u"NumPad8",
    u"NumPad9",
};

// The rows may stand in any order, as each names its key. The arrows appear twice, once for each
// set; the other keys here have a normal sequence only.
const IDvStandardKey kStandardKeys[] = {
    {KEYMAP_F1, FALSE, "\033OP"},          {KEYMAP_F2, FALSE, "\033OQ"},
    {KEYMAP_F3, FALSE, "\033OR"},          {KEYMAP_F4, FALSE, "\033OS"},
    {KEYMAP_F5, FALSE, "\033[15~"},        {KEYMAP_F6, FALSE, "\033[17~"},
    {KEYMAP_F7, FALSE, "\033[18~"},        {KEYMAP_F8, FALSE, "\033[19~"},
    {KEYMAP_F9, FALSE, "\033[20~"},        {KEYMAP_F10, FALSE, "\033[21~"},
    {KEYMAP_F11, FALSE, "\033[23~"},       {KEYMAP_F12, FALSE, "\033[24~"},
    {KEYMAP_INSERT, FALSE, "\033[2~"},     {KEYMAP_DELETE, FALSE, "\033[3~"},
    {KEYMAP_HOME, FALSE, "\033[1~"},       {KEYMAP_END, FALSE, "\033[4~"},
    {KEYMAP_PAGE_UP, FALSE, "\033[5~"},    {KEYMAP_PAGE_DOWN, FALSE, "\033[6~"},
    {KEYMAP_ARROW_UP, FALSE, "\033[A"},    {KEYMAP_ARROW_DOWN, FALSE, "\033[B"},
    {KEYMAP_ARROW_LEFT, FALSE, "\033[D"},  {KEYMAP_ARROW_RIGHT, FALSE, "\033[C"},
    {KEYMAP_ARROW_UP, TRUE, "\033OA"},     {KEYMAP_ARROW_DOWN, TRUE, "\033OB"},
    {KEYMAP_ARROW_LEFT, TRUE, "\033OD"},   {KEYMAP_ARROW_RIGHT, TRUE, "\033OC"},
};
const int32_t kStandardKeyCount = int32_t(std::size(kStandardKeys));

namespace {

// Keys read from both sets: the function keys, then the arrows.
constexpr int32_t kKeysOfBothSets[] = {
    0,
    1,
    2,
    3,
    4,
    5,
    6,
    7,
    8,
    9,
    10,
    11,
    KEYMAP_ARROW_UP,
    KEYMAP_ARROW_DOWN,
    KEYMAP_ARROW_LEFT,
    KEYMAP_ARROW_RIGHT,
};
// Keys read from the normal set only; Backspace last, since it alone gets a default.
constexpr int32_t kKeysOfNormalSet[] = {
    KEYMAP_INSERT, KEYMAP_DELETE, KEYMAP_HOME, KEYMAP_END, KEYMAP_PAGE_UP, KEYMAP_PAGE_DOWN, KEYMAP_BACKSPACE,
};

constexpr BYTE kEnterAlternative[] = {13, 10};
constexpr BYTE kBackspaceNormal[] = {8};
constexpr BYTE kBackspaceAlternative[] = {127};

bool IsKey(int32_t key) {
    return key >= 0 && key < kKeyMapKeyCount;
}

// Reads one key's value: its escapes resolved, converted with the code page. The two strings
// are scratch space shared by all keys of one load.
class IDvKeyValueReader {
  public:
    IDvKeyValueReader(IDvKeyMap& map, UINT codePage) : map_(map), codePage_(codePage) {}

    // Skips a value that is missing, empty, too long or not convertible, and leaves the key as it
    // was, which is empty after LoadDocument's Clear. A null set is allowed and counts as a
    // missing value.
    void Read(IDvXmlNode* set, int32_t key, BOOL alternativeSet) {
        LPCWSTR value = KeyMapKeyName(set, key, nullptr, FALSE);
        if (!value || !value[0]) return;
        const int32_t n = lstrlenW(value);
        if (n > kMaxKeyValueUnits) return;
        text_.Assign(value, n);
        if (text_.length != n) return;  // memory short
        // Resolved in place in the scratch copy, so the document keeps its escaped text. The count
        // is passed on because the result may be shorter than n.
        const int decoded = UnescapeBackslashes(text_.data, n);
        if (bytes_.AssignWide(text_.data, decoded, codePage_) <= 0) return;
        map_.SetKey(key, alternativeSet, reinterpret_cast<const BYTE*>(bytes_.data), bytes_.length);
    }

  private:
    IDvKeyMap& map_;
    UINT codePage_;
    IDvWideString text_;
    IDvByteString bytes_;
};

}  // namespace

// The old sequence is freed before the new bytes are copied, so `bytes` must not point into the
// sequence being replaced.
bool IDvKeyMap::SetKey(int32_t key, BOOL alternativeSet, const BYTE* bytes, int32_t length) {
    if (!IsKey(key)) return false;
    IDvKeySequence& sequence = alternativeSet ? alternative[key] : normal[key];
    std::free(sequence.bytes);
    sequence.bytes = nullptr;
    sequence.length = 0;
    // Null bytes or a length of 0 empty the key and count as success; Clear frees the table this
    // way.
    if (!bytes || length <= 0) return true;
    BYTE* copy = static_cast<BYTE*>(std::malloc(size_t(length)));
    if (!copy) return false;
    std::memcpy(copy, bytes, size_t(length));
    // Both fields are set only once the copy exists, so a failed malloc leaves null and 0
    // together.
    sequence.bytes = copy;
    sequence.length = length;
    return true;
}

// Points into the table itself: a key without a sequence gives an entry of length 0, not null, and
// the entry's bytes are freed by the next SetKey or Clear.
const IDvKeySequence* IDvKeyMap::Get(int32_t key, BOOL alternativeSet) const {
    if (!IsKey(key)) return nullptr;
    return alternativeSet ? &alternative[key] : &normal[key];
}

void IDvKeyMap::Clear() {
    for (int32_t key = 0; key < kKeyMapKeyCount; ++key) {
        SetKey(key, FALSE, nullptr, 0);
        SetKey(key, TRUE, nullptr, 0);
    }
    flags = 0;
}

void IDvKeyMap::SetBuiltInKeys() {
    for (const IDvStandardKey& standard : kStandardKeys) {
        SetKey(standard.key, standard.alternative, reinterpret_cast<const BYTE*>(standard.bytes),
               int32_t(std::strlen(standard.bytes)));
    }
    SetKey(KEYMAP_ENTER, TRUE, kEnterAlternative, sizeof kEnterAlternative);
    SetKey(KEYMAP_BACKSPACE, FALSE, kBackspaceNormal, sizeof kBackspaceNormal);
    SetKey(KEYMAP_BACKSPACE, TRUE, kBackspaceAlternative, sizeof kBackspaceAlternative);
}

bool IDvKeyMap::Load(LPCWSTR path, UINT codePage) {
    // Cleared before the file is tried, so a failed load leaves neither old keys nor old flags
    // under the built-in sequences.
    Clear();
    IDvXmlDocument document;
    if (!path || !document.Load(path)) {
        SetBuiltInKeys();
        return false;
    }
    LoadDocument(document, codePage);
    return true;
}

void IDvKeyMap::LoadDocument(IDvXmlDocument& document, UINT codePage) {
    // Needed here too, since a caller may pass a document without going through Load.
    Clear();
    flags = kFileLoaded;
    IDvXmlNode* root = document.FindPath(kKeyMapRootName, FALSE);
    if (!root) return;
    IDvXmlNode* normalSet = root->FindPath(kKeyMapNormalSetName, FALSE, nullptr);
    IDvXmlNode* alternativeSet = root->FindPath(kKeyMapAlternativeSetName, FALSE, nullptr);
    // Returns before the Backspace default and the options, so such a file leaves Backspace empty
    // and the keypad option unread.
    if (!normalSet && !alternativeSet) return;

    IDvKeyValueReader reader(*this, codePage);
    for (int32_t key : kKeysOfBothSets) {
        reader.Read(normalSet, key, FALSE);
        reader.Read(alternativeSet, key, TRUE);
    }
    for (int32_t key : kKeysOfNormalSet) reader.Read(normalSet, key, FALSE);
    // Also applies when the file's Backspace value was empty or was rejected by the reader. The
    // alternative Backspace and Enter's alternative sequence stay empty after a file load;
    // SetBuiltInKeys is what sets those.
    if (normal[KEYMAP_BACKSPACE].length == 0)
        SetKey(KEYMAP_BACKSPACE, FALSE, kBackspaceNormal, sizeof kBackspaceNormal);

    IDvXmlNode* options = root->FindPath(kKeyMapOptionsName, FALSE, nullptr);
    if (options && options->GetBoolAttribute(kKeyMapKeypadOptionName, FALSE)) {
        flags |= kKeypadEmulation;
        // Relies on the keypad indexes being contiguous, 24 to 40. Without the option the keypad
        // values in the file are ignored and those keys stay empty.
        for (int32_t key = KEYMAP_NUMPAD_NUMLOCK; key <= KEYMAP_NUMPAD_9; ++key) {
            reader.Read(normalSet, key, FALSE);
            reader.Read(alternativeSet, key, TRUE);
        }
    }
}

// A read returns the attribute's own text, not a copy, so it must be used before the attribute is
// changed or freed. A write returns the caller's pointer.
LPCWSTR KeyMapKeyName(IDvXmlNode* element, int32_t key, LPCWSTR text, BOOL write) {
    if (!element || !IsKey(key)) return nullptr;
    if (write) {
        element->SetAttribute(kKeyMapKeyNames[key], text);
        return text;
    }
    IDvXmlAttribute* attribute = element->FindAttribute(kKeyMapKeyNames[key], FALSE);
    return attribute ? attribute->value : nullptr;
}
