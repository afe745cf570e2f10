// The settings-file reader: a forgiving tag scanner over the raw bytes. It never fails on
// content (unknown constructs and text between tags are skipped), never reads past the data,
// and keeps its own stack of open elements so that deep nesting cannot exhaust the call stack.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "common/xml_document.h"
#include "platform/codepage.h"
#include "platform/text.h"

namespace {

// Longest name in the entity table ("amp", "apos", "quot" ...): an "&" whose ";" is further
// away cannot start a known entity, so the search for ";" stops there.
constexpr size_t kMaxEntityNameLength = 4;

bool IsBlankByte(char c) {
    return c >= 1 && c <= 32;
}
bool IsBlankUnit(WCHAR c) {
    return c >= 1 && c <= 32;
}

const IDvXmlEntity* FindEntityByName(LPCWSTR name, size_t n) {
    WCHAR key[kMaxEntityNameLength + 1];
    for (size_t i = 0; i < n; ++i) key[i] = name[i];
    key[n] = 0;
    size_t low = 0, high = std::size(kXmlEntitiesByName);
    while (low < high) {
        const size_t middle = (low + high) / 2;
        const int order = lstrcmpiW(kXmlEntitiesByName[middle].name, key);
        if (order == 0) return &kXmlEntitiesByName[middle];
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return nullptr;
}

// A heap copy of the value with control characters (runs of them) turned into one space and
// the table's entities replaced; a character produced by an entity is not normalised again.
LPWSTR NormalizeValue(LPCWSTR text, size_t n) {
    auto* out = static_cast<WCHAR*>(std::malloc((n + 1) * sizeof(WCHAR)));
    if (!out) return nullptr;
    size_t k = 0;
    bool inControlRun = false;
    for (size_t j = 0; j < n; ++j) {
        const WCHAR unit = text[j];
        if (unit >= 1 && unit <= 31) {
            if (!inControlRun) out[k++] = u' ';
            inControlRun = true;
            continue;
        }
        inControlRun = false;
        if (unit == u'&') {
            const IDvXmlEntity* entity = nullptr;
            size_t m = 1;
            for (; m <= kMaxEntityNameLength + 1 && j + m < n; ++m) {
                if (text[j + m] == u';') {
                    entity = FindEntityByName(text + j + 1, m - 1);
                    break;
                }
            }
            if (entity) {
                out[k++] = entity->code;
                j += m;
                continue;
            }
        }
        out[k++] = unit;
    }
    out[k] = 0;
    return out;
}

class XmlReader {
  public:
    XmlReader(const char* bytes, size_t size, IDvXmlNode** root) : bytes_(bytes), size_(size) {
        levels_.push_back(root);
    }

    bool Run() {
        size_t pos = 0;
        while (pos < size_) {
            const void* open = std::memchr(bytes_ + pos, '<', size_ - pos);
            if (!open) break;
            size_t start = size_t(static_cast<const char*>(open) - bytes_) + 1;
            while (start < size_ && IsBlankByte(bytes_[start])) ++start;
            const void* close = std::memchr(bytes_ + start, '>', size_ - start);
            const size_t end = close ? size_t(static_cast<const char*>(close) - bytes_) : size_;
            pos = close ? end + 1 : size_;
            if (!close) cut_ = true;
            if (start >= end) continue;  // an empty tag
            const char first = bytes_[start];
            if (first == '!' || first == '?') continue;
            if (first == '/') {
                if (skippedLevels_ > 0) {
                    --skippedLevels_;
                } else if (levels_.size() == 1) {
                    break;  // the top level is closed: the document ends
                } else {
                    levels_.pop_back();
                }
                continue;
            }
            if (levels_.size() > kMaxXmlDepth) {
                if (!SelfClosing(start, end)) ++skippedLevels_;
                continue;
            }
            if (!ReadElement(start, end)) return false;
        }
        return true;
    }

    // Every element read so far was closed: the data did not end inside one.
    bool AllClosed() const { return levels_.size() == 1 && skippedLevels_ == 0 && !cut_; }

  private:
    // Drops the trailing blanks, "/" and "?" of the tag content; true when a "/" or "?" was
    // among them.
    bool TrimTagEnd(size_t start, size_t& end) const {
        bool selfClosing = false;
        while (end > start) {
            const char c = bytes_[end - 1];
            if (c == '/' || c == '?') {
                selfClosing = true;
            } else if (!IsBlankByte(c)) {
                break;
            }
            --end;
        }
        return selfClosing;
    }

    bool SelfClosing(size_t start, size_t end) const { return TrimTagEnd(start, end); }

    bool ReadElement(size_t start, size_t end) {
        const bool selfClosing = TrimTagEnd(start, end);
        size_t nameEnd = start;
        while (nameEnd<end&& static_cast<unsigned char>(bytes_[nameEnd])> 32) ++nameEnd;

        text_.Assign(nullptr, 0);
        text_.AppendMultiByte(bytes_ + start, int32_t(nameEnd - start), CP_UTF8);
        IDvXmlNode* node = IDvXmlNode::Create(text_.Text(), text_.length);
        if (!node) return false;
        IDvXmlNode**& link = levels_.back();
        *link = node;
        link = &node->next;
        if (!ReadAttributes(node, nameEnd, end)) return false;
        if (!selfClosing) {
            try {
                levels_.push_back(&node->firstChild);
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        return true;
    }

    bool ReadAttributes(IDvXmlNode* node, size_t start, size_t end) {
        if (start >= end) return true;
        text_.Assign(nullptr, 0);
        text_.AppendMultiByte(bytes_ + start, int32_t(end - start), CP_UTF8);
        LPCWSTR t = text_.Text();
        const size_t n = size_t(text_.length);
        IDvXmlAttribute** tail = &node->firstAttribute;
        size_t noQuoteFrom = n;  // no double quote at or after this position
        size_t i = 0;
        while (i < n) {
            while (i < n && IsBlankUnit(t[i])) ++i;
            const size_t nameStart = i;
            while (i < n && t[i] != u'=') ++i;
            if (i >= n) break;
            size_t nameEnd = i;
            while (nameEnd > nameStart && IsBlankUnit(t[nameEnd - 1])) --nameEnd;
            const size_t equals = i;

            size_t quote = equals + 1;
            if (quote >= noQuoteFrom) {
                quote = n;
            } else {
                while (quote < n && t[quote] != u'"') ++quote;
                if (quote >= n) noQuoteFrom = equals + 1;
            }
            size_t valueStart = 0, valueEnd = 0;
            bool hasValue = false;
            if (quote >= n) {
                i = equals + 1;
            } else {
                hasValue = true;
                valueStart = quote + 1;
                valueEnd = valueStart;
                while (valueEnd < n && t[valueEnd] != u'"') ++valueEnd;
                i = valueEnd < n ? valueEnd + 1 : n;  // a missing closing quote: the rest of the tag
            }
            if (nameEnd == nameStart) continue;  // an attribute needs a name

            LPWSTR name = DuplicateWideText(t + nameStart, int32_t(nameEnd - nameStart));
            LPWSTR value = hasValue ? NormalizeValue(t + valueStart, valueEnd - valueStart) : nullptr;
            auto* attribute = name && (value || !hasValue) ? new (std::nothrow) IDvXmlAttribute : nullptr;
            if (!attribute) {
                std::free(name);
                std::free(value);
                return false;
            }
            attribute->name = name;
            attribute->value = value;
            *tail = attribute;
            tail = &attribute->next;
        }
        return true;
    }

    const char* bytes_;
    size_t size_;
    // For each open level, the link that receives that level's next element.
    std::vector<IDvXmlNode**> levels_;
    size_t skippedLevels_ = 0;  // open elements below kMaxXmlDepth
    bool cut_ = false;          // the data ended inside a tag
    IDvWideString text_;        // conversion buffer, reused for every tag
};

}  // namespace

BOOL IDvXmlDocument::Parse(const char* bytes, size_t size) {
    Clear();
    if (!bytes) return TRUE;
    // The data ends at the first NUL, as for the buffer Load reads with a NUL after it.
    size = strnlen(bytes, size);
    if (size > size_t(INT32_MAX)) return FALSE;
    try {
        XmlReader reader(bytes, size, &root);
        const bool read = reader.Run();
        complete = read && root != nullptr && reader.AllClosed();
        return read ? TRUE : FALSE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}
