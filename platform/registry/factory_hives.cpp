// The registry of a new device.
#include <iterator>

#include "platform/registry.h"
#include "platform/registry/hive.h"

namespace platform::registry {
namespace {

constexpr const char16_t* kShellKeysPath[] = {u"Software", u"Microsoft", u"Shell", u"Keys"};
constexpr const char16_t* kButtonNames[] = {u"Button 1 (Ctrl+F5)", u"Button 2 (Ctrl+F6)",
                                             u"Button 3 (Ctrl+F7)", u"Button 4 (Ctrl+F8)"};
constexpr int kFirstButtonKey = 0xC1;

// Adds without looking for an existing key of that name. The pointer stays good while the parent
// gains more subkeys, because the vector holds owning pointers and growth moves only those.
Key* AddSubkey(Key& parent, std::u16string name) {
    auto key = std::make_unique<Key>();
    key->name = std::move(name);
    parent.subkeys.push_back(std::move(key));
    return parent.subkeys.back().get();
}

// The data is the raw UTF-16 bytes with the terminator counted: "Button 1 (Ctrl+F5)" has 18 units,
// so 36 bytes plus 2 make 38.
Value TextValue(std::u16string name, std::u16string_view text) {
    Value value;
    value.name = std::move(name);
    value.type = REG_SZ;
    const auto* bytes = reinterpret_cast<const BYTE*>(text.data());
    value.data.assign(bytes, bytes + text.size() * sizeof(char16_t));
    value.data.insert(value.data.end(), sizeof(char16_t), 0);
    return value;
}

}  // namespace

Hives FactoryHives() {
    Hives hives;
    Key* keys = &hives.roots[kLocalMachine];
    // Each pass goes one level down, so `keys` ends at the innermost key.
    for (const char16_t* name : kShellKeysPath) keys = AddSubkey(*keys, name);
    for (int i = 0; i < int(std::size(kButtonNames)); ++i) {
        static constexpr char16_t kHex[] = u"0123456789ABCDEF";
        const int code = kFirstButtonKey + i;
        // With i = 2 the code is 0xC3, and its two hex digits give the name "40C3".
        Key* button = AddSubkey(*keys, std::u16string{u'4', u'0', kHex[code >> 4], kHex[code & 15]});
        button->values.push_back(TextValue(u"Name", kButtonNames[i]));
    }
    return hives;
}

}  // namespace platform::registry
