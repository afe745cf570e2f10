// The XML settings tree: elements, attributes, paths and the entity table.
#include "common/xml_document.h"

#include <cstdlib>
#include <new>

#include "common/file_utils.h"
#include "platform/text.h"

// In ascending order of the names, compared unit by unit, which puts #9 after #13.
const IDvXmlEntity kXmlEntitiesByName[8] = {
    {u"#10", 10},     {u"#13", 13},  {u"#9", 9},    {u"amp", u'&'},
    {u"apos", u'\''}, {u"gt", u'>'}, {u"lt", u'<'}, {u"quot", u'"'},
};

// The same eight pairs in ascending order of the codes, 9 to 62; a change to one table has to be
// made in the other.
const IDvXmlEntity kXmlEntitiesByCode[8] = {
    {u"#9", 9},     {u"#10", 10},     {u"#13", 13},  {u"quot", u'"'},
    {u"amp", u'&'}, {u"apos", u'\''}, {u"lt", u'<'}, {u"gt", u'>'},
};

namespace {

// The text may be a piece of a longer path, so n bounds it. The last check keeps "item" from
// matching "items". Case matters.
bool NameEquals(LPCWSTR name, LPCWSTR text, int n) {
    for (int i = 0; i < n; ++i) {
        if (name[i] != text[i]) return false;
    }
    return name[n] == 0;
}

void FreeAttributes(IDvXmlAttribute* attribute) {
    while (attribute) {
        // Read before the delete, which ends the life of the field.
        IDvXmlAttribute* next = attribute->next;
        std::free(attribute->name);
        std::free(attribute->value);
        delete attribute;
        attribute = next;
    }
}

// Walks the path through the sibling list at *head and the children below, one component at
// a time; with create, a missing element is appended at the end of its list.
IDvXmlNode* WalkPath(IDvXmlNode** head, LPCWSTR path, BOOL create) {
    if (!path) return nullptr;
    IDvXmlNode* found = nullptr;
    for (LPCWSTR p = path;;) {
        while (*p == u'/') ++p;
        // Slashes are skipped in runs, so "/a//b/" walks like "a/b". A path with no component
        // returns null, since nothing has been found yet.
        if (*p == 0) return found;
        LPCWSTR end = p;
        while (*end && *end != u'/') ++end;
        const int n = int(end - p);
        // Points at the pointer that holds the element, so when the search runs out it is the null
        // at the list's end and assigning to it appends. Only the first element of a name is
        // entered: with two "a" siblings, a "b" below the second is not found by "a/b".
        IDvXmlNode** link = head;
        while (*link && !NameEquals((*link)->name, p, n)) link = &(*link)->next;
        if (!*link) {
            if (!create) return nullptr;
            *link = IDvXmlNode::Create(p, n);
            if (!*link) return nullptr;
        }
        found = *link;
        // The next component is looked up among the children of this element.
        head = &found->firstChild;
        p = end;
    }
}

}  // namespace

// Frees only what the element itself holds. Children and siblings are left alone, so a whole
// subtree has to go through FreeChain.
IDvXmlNode::~IDvXmlNode() {
    std::free(name);
    FreeAttributes(firstAttribute);
}

IDvXmlNode* IDvXmlNode::Create(LPCWSTR text, int n) {
    if (!text) text = u"";
    // Without a length the name ends at the first slash: "a/b" gives "a". With one, the units are
    // taken as they are. The new element is in no list until the caller links it.
    if (n <= 0) {
        n = 0;
        while (text[n] && text[n] != u'/') ++n;
    }
    LPWSTR copy = DuplicateWideText(text, n);
    if (!copy) return nullptr;
    auto* node = new (std::nothrow) IDvXmlNode;
    if (!node) {
        std::free(copy);
        return nullptr;
    }
    node->name = copy;
    return node;
}

// Without a start the first component is looked up among this element's children. With one, it is
// looked up from start through the siblings after it.
IDvXmlNode* IDvXmlNode::FindPath(LPCWSTR path, BOOL create, IDvXmlNode* start) {
    if (!start) return WalkPath(&firstChild, path, create);
    // A local copy is enough as the list's head: the list is not empty, so an appended element
    // goes into the last sibling's next.
    IDvXmlNode* list = start;
    return WalkPath(&list, path, create);
}

IDvXmlNode* IDvXmlNode::PrependChild(LPCWSTR childName) {
    IDvXmlNode* child = Create(childName, lstrlenW(childName));
    if (!child) return nullptr;
    child->next = firstChild;
    firstChild = child;
    return child;
}

IDvXmlNode* IDvXmlNode::AddChild(LPCWSTR childName, BOOL atFront, BOOL reuse) {
    // An existing child is returned where it stands, whatever atFront says.
    if (reuse) {
        const int n = lstrlenW(childName);
        for (IDvXmlNode* child = firstChild; child; child = child->next) {
            if (NameEquals(child->name, childName ? childName : u"", n)) return child;
        }
    }
    if (atFront) return PrependChild(childName);
    // If the element cannot be made, the last link just stays null and so does the result.
    IDvXmlNode** link = &firstChild;
    while (*link) link = &(*link)->next;
    *link = Create(childName, lstrlenW(childName));
    return *link;
}

IDvXmlNode* IDvXmlNode::RemoveChildren(LPCWSTR childName, BOOL all) {
    const int n = lstrlenW(childName);
    LPCWSTR wanted = childName ? childName : u"";
    IDvXmlNode** link = &firstChild;
    while (*link) {
        IDvXmlNode* child = *link;
        if (!NameEquals(child->name, wanted, n)) {
            link = &child->next;
            continue;
        }
        *link = child->next;
        // Cut off first, because FreeChain also frees every sibling that follows.
        child->next = nullptr;
        child->FreeChain();
        // Returns the element that followed the removed one. Null can thus mean that it was the
        // last, that nothing matched, or that all were asked for.
        if (!all) return *link;
    }
    return nullptr;
}

// Frees this element, the siblings after it and everything below them. The caller must first drop
// or redirect any pointer that leads here.
void IDvXmlNode::FreeChain() {
    // Iterative, so that a deep tree cannot exhaust the stack: each element's children are
    // spliced into the chain right after it before the element is freed.
    IDvXmlNode* node = this;
    while (node) {
        if (node->firstChild) {
            IDvXmlNode* last = node->firstChild;
            while (last->next) last = last->next;
            // For A with children C and D and sibling B, the chain becomes A, C, D, B.
            last->next = node->next;
            node->next = node->firstChild;
            node->firstChild = nullptr;
        }
        IDvXmlNode* next = node->next;
        delete node;
        node = next;
    }
}

void IDvXmlNode::RemoveAllAttributes() {
    FreeAttributes(firstAttribute);
    firstAttribute = nullptr;
}

// The search ends on the null link at the tail, so a created attribute is appended and the
// existing order is kept.
IDvXmlAttribute* IDvXmlNode::FindAttribute(LPCWSTR attributeName, BOOL create) {
    LPCWSTR wanted = attributeName ? attributeName : u"";
    const int n = lstrlenW(wanted);
    IDvXmlAttribute** link = &firstAttribute;
    for (; *link; link = &(*link)->next) {
        if (NameEquals((*link)->name, wanted, n)) return *link;
    }
    if (!create) return nullptr;
    LPWSTR copy = DuplicateWideText(wanted, n);
    if (!copy) return nullptr;
    auto* attribute = new (std::nothrow) IDvXmlAttribute;
    if (!attribute) {
        std::free(copy);
        return nullptr;
    }
    attribute->name = copy;
    *link = attribute;
    return attribute;
}

LONG IDvXmlNode::GetIntAttribute(LPCWSTR attributeName, LONG defaultValue) {
    const IDvXmlAttribute* attribute = FindAttribute(attributeName, FALSE);
    if (!attribute || !attribute->value || attribute->value[0] == 0) return defaultValue;
    const LONG number = _wtol(attribute->value);
    // Zero is ambiguous, as _wtol also returns it for text that is no number. The digit check
    // settles it: "00" gives 0 and "abc" the default. Text after a nonzero number is ignored, so
    // "12px" gives 12.
    if (number != 0) return number;
    for (LPCWSTR p = attribute->value; *p; ++p) {
        if (*p < u'0' || *p > u'9') return defaultValue;
    }
    return 0;
}

BOOL IDvXmlNode::GetBoolAttribute(LPCWSTR attributeName, BOOL defaultValue) {
    const IDvXmlAttribute* attribute = FindAttribute(attributeName, FALSE);
    if (!attribute || !attribute->value || attribute->value[0] == 0) return defaultValue;
    // Only a missing or empty value gives the default; a word such as "true" converts to 0 and
    // reads as FALSE.
    return _wtol(attribute->value) != 0 ? TRUE : FALSE;
}

COLORREF IDvXmlNode::GetColorAttribute(LPCWSTR attributeName, COLORREF defaultValue) {
    const IDvXmlAttribute* attribute = FindAttribute(attributeName, FALSE);
    if (!attribute || !attribute->value) return defaultValue;
    LPCWSTR p = attribute->value;
    while (*p == u' ' || *p == u'\t') ++p;
    if (*p != u'#') return defaultValue;
    // Stops at the first NUL, so a short value is never read past its end. "#FF8000" then passes
    // FF, 80 and 00 as red, green and blue; anything after the six units is ignored.
    for (int i = 1; i <= 6; ++i) {
        if (p[i] == 0) return defaultValue;
    }
    return RGB(ParseHexPairW(p[1], p[2]), ParseHexPairW(p[3], p[4]), ParseHexPairW(p[5], p[6]));
}

void IDvXmlNode::SetAttribute(LPCWSTR attributeName, LPCWSTR text) {
    IDvXmlAttribute* attribute = FindAttribute(attributeName, TRUE);
    if (!attribute) return;
    // The old value is freed before the new one is copied, so the text must not point into it. A
    // null text leaves a null value, which the getters answer with their default.
    std::free(attribute->value);
    attribute->value = DuplicateWideText(text, -1);
}

void IDvXmlNode::SetIntAttribute(LPCWSTR attributeName, LONG number) {
    // The longest number, -2147483648, takes 11 units and the NUL.
    WCHAR text[16];
    wsprintfW(text, u"%d", int(number));
    SetAttribute(attributeName, text);
}

IDvXmlDocument::~IDvXmlDocument() {
    if (root) root->FreeChain();
}

void IDvXmlDocument::Clear() {
    if (root) root->FreeChain();
    // Reset so that the document can be filled again and the destructor does not free the tree
    // twice.
    root = nullptr;
    complete = false;
}

IDvXmlNode* IDvXmlDocument::FindPath(LPCWSTR path, BOOL create) {
    // The path starts with the root's own name, unlike the element's FindPath. In an empty
    // document, create makes the first component the root.
    return WalkPath(&root, path, create);
}
