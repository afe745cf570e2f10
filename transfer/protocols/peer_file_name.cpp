/*
 * Judges a name by its characters alone, without looking at the disk.
 */
#include "transfer/protocols/peer_file_name.h"

bool IsSafePeerFileName(const WCHAR* name, int32_t length) {
    if (name == nullptr || length <= 0) return false;
    if (name[0] == u'.' && (length == 1 || (length == 2 && name[1] == u'.'))) return false;
    for (int32_t i = 0; i < length; ++i) {
        if (name[i] == u'/' || name[i] == u'\\' || name[i] == 0) return false;
    }
    // Setting bit 0x20 turns 'C' (0x43) into 'c' (0x63), so one range test covers both cases.
    const WCHAR first = WCHAR(name[0] | 0x20);
    if (length >= 2 && name[1] == u':' && first >= u'a' && first <= u'z') return false;
    return true;
}
