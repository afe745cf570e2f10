/*
 * Builds a linked list of button actions from the options and looks keys up in it. The device
 * decides which key codes are tried, and the action table which names are accepted.
 */
#include "tools/buttons/hardware_button_map.h"

#include <new>

#include "common/xml_document.h"
#include "platform/text.h"
#include "tools/buttons/button_actions.h"
#include "tools/buttons/device_buttons.h"

namespace {

// 0xC1 to 0xFE.
constexpr int32_t kMaxButtons = 62;

}  // namespace

IDvHardwareButtonMap::~IDvHardwareButtonMap() {
    // Iteratively, so a long list cannot exhaust the stack.
    IDvHardwareButtonMap* entry = next;
    while (entry) {
        IDvHardwareButtonMap* following = entry->next;
        // Unlinked first, so the deleted entry's own destructor finds nothing to free.
        entry->next = nullptr;
        delete entry;
        entry = following;
    }
}

const IDvHardwareButtonMap* IDvHardwareButtonMap::Find(uint8_t key) const {
    for (const IDvHardwareButtonMap* entry = this; entry; entry = entry->next)
        if (entry->keyCode == key) return entry;
    return nullptr;
}

IDvHardwareButtonMap* LoadHardwareButtonMap(IDvXmlNode* hwAppKeys) {
    const int32_t count = EnumerateDeviceButtons(nullptr);
    // The limit keeps the highest code, 0xC0 + 62 = 0xFE, within the button range and a byte.
    if (!hwAppKeys || count < 1 || count > kMaxButtons) return nullptr;
    IDvHardwareButtonMap* list = nullptr;
    // Entries are put in front, so counting down from 0xC3 to 0xC1 yields a list that starts at
    // 0xC1.
    for (int32_t code = 0xC0 + count; code >= kFirstButtonKey; --code) {
        WCHAR name[8];
        wsprintfW(name, u"0x%02X", code);
        IDvXmlAttribute* attribute = hwAppKeys->FindAttribute(name, FALSE);
        const int32_t action = ActionCodeFromName(attribute ? attribute->value : nullptr);
        // A missing attribute ends here too, as its null name gives -1.
        if (!IsButtonActionCode(action)) continue;
        auto* entry = new (std::nothrow) IDvHardwareButtonMap;
        if (!entry) break;
        entry->keyCode = uint8_t(code);
        entry->action = action;
        entry->next = list;
        list = entry;
    }
    return list;
}
