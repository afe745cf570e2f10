// The settings-file writer. Its byte layout is shared by both programs and must not change:
// UTF-8 without a byte-order mark, CR LF line ends, one attribute per line, TAB indentation.
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "common/xml_document.h"
#include "platform/codepage.h"
#include "platform/text.h"

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
// A UTF-16 unit becomes at most three UTF-8 bytes (a surrogate pair, two units, four).
constexpr int32_t kMaxUtf8BytesPerUnit = 3;

// Binary search over the half-open range [low, high), so the table must stay in ascending order of
// code. Eight entries need at most four probes.
const IDvXmlEntity* FindEntityByCode(WCHAR code) {
    size_t low = 0, high = std::size(kXmlEntitiesByCode);
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (kXmlEntitiesByCode[middle].code == code) return &kXmlEntitiesByCode[middle];
        if (kXmlEntitiesByCode[middle].code < code) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return nullptr;
}

// Appends to the output with geometric pre-sizing (the string itself grows exactly) and
// remembers the first failure.
class XmlWriter {
  public:
    explicit XmlWriter(IDvByteString& out) : out_(out) { out_.Assign(nullptr, 0); }

    bool Ok() const { return ok_; }

    // After the first failure Room refuses everything, so callers need not test each write and ask
    // Ok at the end.
    void Bytes(const char* bytes, int32_t n) {
        if (!Room(n)) return;
        out_.Append(bytes, n);
    }
    void Text(const char* text) { Bytes(text, int32_t(std::strlen(text))); }
    void Tabs(int32_t n) {
        if (!Room(n)) return;
        out_.AppendRepeated('\t', n);
    }
    void Wide(LPCWSTR text, int32_t n) {
        // Empty runs are ordinary, for example between two adjacent entities. They must leave
        // here, because a result of 0 from AppendWide counts as failure below.
        if (n < 1) return;
        if (n > INT32_MAX / kMaxUtf8BytesPerUnit) {
            ok_ = false;
            return;
        }
        if (!Room(n * kMaxUtf8BytesPerUnit)) return;
        if (out_.AppendWide(text, n, CP_UTF8) <= 0) ok_ = false;
    }
    // Copies unescaped stretches whole: for a&b it writes "a", then "&", "amp" and ";", and after
    // the loop "b". A null value writes nothing, so it is saved as "" and reads back as an empty
    // text.
    void EscapedValue(LPCWSTR value) {
        if (!value) return;
        LPCWSTR run = value;
        for (LPCWSTR p = value; *p; ++p) {
            // Units above ">" skip the search; an entity with a higher code would never be escaped
            // unless this bound moved too.
            const IDvXmlEntity* entity = *p <= u'>' ? FindEntityByCode(*p) : nullptr;
            if (!entity) continue;
            Wide(run, int32_t(p - run));
            Text("&");
            Wide(entity->name, lstrlenW(entity->name));
            Text(";");
            run = p + 1;
        }
        Wide(run, lstrlenW(run));
    }

    void StartElement(const IDvXmlNode* node, int32_t depth) {
        Tabs(depth);
        Text("<");
        Wide(node->name, lstrlenW(node->name));
        for (const IDvXmlAttribute* a = node->firstAttribute; a; a = a->next) {
            Text("\r\n");
            Tabs(depth + 1);
            Wide(a->name, lstrlenW(a->name));
            Text("=\"");
            EscapedValue(a->value);
            Text("\"");
        }
        // A childless element is closed here with "/>" on its own line, and Serialize makes no
        // EndElement call for it.
        if (!node->firstChild) {
            Text("\r\n");
            Tabs(depth + 1);
            Text("/>\r\n");
        } else if (node->firstAttribute) {
            Text("\r\n");
            Tabs(depth + 1);
            Text(">\r\n");
        } else {
            Text(">\r\n");
        }
    }

    void EndElement(const IDvXmlNode* node, int32_t depth) {
        Tabs(depth);
        Text("</");
        Wide(node->name, lstrlenW(node->name));
        Text(">\r\n");
    }

  private:
    bool Room(int32_t n) {
        if (!ok_) return false;
        // Subtracting avoids overflow in the sum, and the length never passes INT32_MAX - 1.
        if (n > INT32_MAX - 1 - out_.length) return ok_ = false;
        const int32_t needed = out_.length + n;
        if (out_.capacity >= needed) return true;
        // With capacity 100, length 90 and n 20, 110 are needed and 200 are requested; with n 500,
        // the 590 needed win over 200.
        const int32_t doubled = out_.capacity > INT32_MAX / 2 - 1 ? INT32_MAX - 1 : out_.capacity * 2;
        if (!out_.Grow(doubled > needed ? doubled : needed)) return ok_ = false;
        return true;
    }

    IDvByteString& out_;
    bool ok_ = true;
};

}  // namespace

bool IDvXmlDocument::Serialize(IDvByteString& out) const {
    XmlWriter writer(out);
    writer.Text(kDeclaration);
    // Depth first without recursion: `open` holds the elements whose closing tag is pending.
    std::vector<const IDvXmlNode*> open;
    try {
        for (const IDvXmlNode* node = root; node && writer.Ok();) {
            writer.StartElement(node, int32_t(open.size()));
            if (node->firstChild) {
                // Pushed before descending, so that open.size() is the child's depth.
                open.push_back(node);
                node = node->firstChild;
                continue;
            }
            // Climbs until an element has a sibling. If a holds only b and c follows a, then after
            // b this closes a and moves on to c.
            for (;;) {
                if (node->next) {
                    node = node->next;
                    break;
                }
                if (open.empty()) {
                    node = nullptr;
                    break;
                }
                node = open.back();
                // Popped before the closing tag is written, so open.size() is again the depth the
                // opening tag had.
                open.pop_back();
                writer.EndElement(node, int32_t(open.size()));
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // On false the output may hold a partial document and must not be used.
    return writer.Ok();
}
