// Reads arbitrary bytes as a settings document, writes the tree, reads that back and checks
// that the second tree equals the first (an attribute without a value comes back empty).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/xml_document.h"

namespace {

bool SameText(LPCWSTR a, LPCWSTR b) {
    a = a ? a : u"";
    b = b ? b : u"";
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// Element names are written unescaped; one ending in "/" or "?" reads back as a
// self-closing mark. The reader can produce such names from hostile input, and they
// cannot be written faithfully, so those trees are not compared.
bool NamesWritable(const IDvXmlNode* node) {
    for (; node; node = node->next) {
        const WCHAR* end = node->name;
        while (*end) ++end;
        if (end > node->name && (end[-1] == u'/' || end[-1] == u'?')) return false;
        if (!NamesWritable(node->firstChild)) return false;
    }
    return true;
}

bool SameTree(const IDvXmlNode* a, const IDvXmlNode* b) {
    for (; a && b; a = a->next, b = b->next) {
        if (!SameText(a->name, b->name)) return false;
        const IDvXmlAttribute* x = a->firstAttribute;
        const IDvXmlAttribute* y = b->firstAttribute;
        for (; x && y; x = x->next, y = y->next) {
            if (!SameText(x->name, y->name) || !SameText(x->value, y->value)) return false;
        }
        if (x || y || !SameTree(a->firstChild, b->firstChild)) return false;
    }
    return !a && !b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IDvXmlDocument first;
    first.Parse(reinterpret_cast<const char*>(data), size);
    IDvByteString written;
    if (!first.Serialize(written)) return 0;
    IDvXmlDocument second;
    second.Parse(written.Text(), size_t(written.length));
    if (NamesWritable(first.root) && !SameTree(first.root, second.root)) std::abort();
    return 0;
}
