/*
 * Keeps the lists of forwards and splits their texts into hosts and ports. The split functions
 * only fill the caller's variables; Add then copies the values into a new record. ReadPort does
 * the number reading for both split functions, so they share one port range. On false the outputs
 * may already be partly written and must not be used.
 */
#include "portforward/forwarding/forward_rule.h"

#include <cctype>
#include <new>

namespace {

// atoi's reading (blanks, a sign, digits; no digits give 0) without its overflow; false when the
// value is no port.
bool ReadPort(const std::string& text, int32_t* port) {
    // Reading stops at the first character that is no digit, so "80x" gives 80.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so value never passes 655359 however long the text is.
        if (value > kMaxForwardPort) return false;
    }
    // "-0" is still 0, while "-5" is refused.
    if (negative && value != 0) return false;
    *port = int32_t(value);
    return true;
}

}  // namespace

IDvForwardSpec* IDvForwardSpecList::Add(const char* bindHost, int32_t port, const char* targetHost,
                                        int32_t targetPort) {
    auto* spec = new (std::nothrow) IDvForwardSpec;
    if (!spec) return nullptr;
    try {
        if (bindHost) spec->bindHost = bindHost;
        if (targetHost) spec->targetHost = targetHost;
    } catch (const std::bad_alloc&) {
        // The record is not linked yet, so deleting it leaves the list as it was.
        delete spec;
        return nullptr;
    }
    spec->port.store(port);
    spec->targetPort = targetPort;
    spec->next = first;
    first = spec;
    return spec;
}

void IDvForwardSpecList::Clear() {
    while (first) {
        IDvForwardSpec* next = first->next;
        delete first;
        first = next;
    }
}

// Moves the records one by one to the head of a new chain: c, b, a becomes a, b, c. No record is
// copied, so pointers to them stay valid.
void IDvForwardSpecList::Reverse() {
    IDvForwardSpec* reversed = nullptr;
    while (first) {
        IDvForwardSpec* next = first->next;
        first->next = reversed;
        reversed = first;
        first = next;
    }
    first = reversed;
}

int32_t IDvForwardSpecList::Count() const {
    int32_t n = 0;
    for (const IDvForwardSpec* s = first; s; s = s->next) ++n;
    return n;
}

bool SplitForwardSpec(const std::string& text, std::string* bindHost, int32_t* firstPort, std::string* host,
                      int32_t* secondPort) {
    const size_t last = text.rfind(':');
    // With last at 0, last - 1 would wrap round and search the whole text; the check on middle
    // below has the same reason.
    if (last == std::string::npos || last == 0) return false;
    const size_t middle = text.rfind(':', last - 1);
    if (middle == std::string::npos) return false;
    if (!ReadPort(text.substr(last + 1), secondPort)) return false;
    *host = text.substr(middle + 1, last - middle - 1);
    // In "::1:8080:web:80" middle is the colon before web and bind the one before 8080, which
    // leaves "::1" as the bind host. "8080:web:80" has no third colon, so the bind host is empty.
    const size_t bind = middle == 0 ? std::string::npos : text.rfind(':', middle - 1);
    if (bind == std::string::npos) {
        bindHost->clear();
        return ReadPort(text.substr(0, middle), firstPort);
    }
    *bindHost = text.substr(0, bind);
    return ReadPort(text.substr(bind + 1, middle - bind - 1), firstPort);
}

bool SplitDynamicSpec(const std::string& text, std::string* bindHost, int32_t* port) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) {
        bindHost->clear();
        return ReadPort(text, port);
    }
    *bindHost = text.substr(0, colon);
    return ReadPort(text.substr(colon + 1), port);
}
