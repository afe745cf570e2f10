// The XML settings document: a tree of elements with attributes (no text content), the form of
// every settings file, session token, port-forwarding token, colour map and key map. Names are
// compared case-sensitively. Texts are owned heap copies freed with std::free.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/strings.h"
#include "platform/types.h"

struct IDvXmlAttribute {
    LPWSTR name = nullptr;
    LPWSTR value = nullptr;  // null: no value yet (read alike with a missing attribute)
    IDvXmlAttribute* next = nullptr;
};

// An element owns its name, its attributes, its children and, through `next`, every sibling
// after it. Elements are heap records made by Create and freed by FreeChain.
struct IDvXmlNode {
    LPWSTR name = nullptr;
    IDvXmlNode* firstChild = nullptr;
    IDvXmlNode* next = nullptr;
    IDvXmlAttribute* firstAttribute = nullptr;

    // A new element named by the first n units of the text, or for n <= 0 by the text up to
    // its first "/". Null when memory is short.
    static IDvXmlNode* Create(LPCWSTR name, int n);

    // The element at a slash-separated path whose first component names a child of this
    // element, or, when start is given, an element of the sibling list beginning there. With
    // create, missing elements are appended to their sibling lists.
    IDvXmlNode* FindPath(LPCWSTR path, BOOL create, IDvXmlNode* start);
    IDvXmlNode* PrependChild(LPCWSTR name);
    // With reuse, an existing child of that name; otherwise a new child, first or last.
    IDvXmlNode* AddChild(LPCWSTR name, BOOL atFront, BOOL reuse);
    // Frees the first child of that name and returns the element after it, or frees every such
    // child (all) and returns null.
    IDvXmlNode* RemoveChildren(LPCWSTR name, BOOL all);
    // Frees this element with its subtree and every sibling after it.
    void FreeChain();
    void RemoveAllAttributes();

    IDvXmlAttribute* FindAttribute(LPCWSTR name, BOOL create);
    // The leading decimal number of the value; the default for a missing, null or empty value,
    // and for a value that reads as 0 without being decimal digits alone.
    LONG GetIntAttribute(LPCWSTR name, LONG defaultValue);
    BOOL GetBoolAttribute(LPCWSTR name, BOOL defaultValue);
    // "#rrggbb" (blanks and TABs before it allowed) as a COLORREF; otherwise the default.
    COLORREF GetColorAttribute(LPCWSTR name, COLORREF defaultValue);
    // Stores a copy of the text (null: the attribute is left without a value).
    void SetAttribute(LPCWSTR name, LPCWSTR text);
    void SetIntAttribute(LPCWSTR name, LONG number);

  private:
    IDvXmlNode() = default;
    ~IDvXmlNode();
};

// One entry of the fixed entity table: the name without "&" and ";", and its character.
struct IDvXmlEntity {
    LPCWSTR name;
    WCHAR code;
};

// The eight entities, ordered by name (the reader's lookup) ...
extern const IDvXmlEntity kXmlEntitiesByName[8];
// ... and by character (the writer's).
extern const IDvXmlEntity kXmlEntitiesByCode[8];

// Settings files are a few kilobytes; a larger file is not one of ours and is not read.
constexpr DWORD kMaxXmlFileSize = 16 * 1024 * 1024;
// Our files nest a few levels deep. Elements below this depth are skipped by the reader (their
// tags still count for matching the closing tags), so a hostile file cannot make the writer's
// indentation grow without bound.
constexpr size_t kMaxXmlDepth = 32;

struct IDvXmlDocument {
    IDvXmlNode* root = nullptr;  // first top-level element, or null
    // The last Load or Parse read at least one element and the data closed every element it
    // opened; a file cut off in the middle is not complete.
    bool complete = false;

    IDvXmlDocument() = default;
    IDvXmlDocument(const IDvXmlDocument&) = delete;
    IDvXmlDocument& operator=(const IDvXmlDocument&) = delete;
    ~IDvXmlDocument();

    // Frees the tree, then reads the file. 0 when it cannot be opened or read (the document is
    // then empty); malformed content never fails.
    BOOL Load(LPCWSTR path);
    // Frees the tree, then reads the document from memory (stopping at a NUL byte); the
    // reader behind Load. Returns 1, or 0 when memory ran short (what was read stays).
    BOOL Parse(const char* bytes, size_t size);
    // Writes the document to a temporary file beside the target and renames it over the
    // target only when every write succeeded; on failure the target is untouched and the
    // result is 0.
    BOOL Save(LPCWSTR path) const;
    // The file form of the document (UTF-8 with CR LF line ends). False when memory ran short.
    bool Serialize(IDvByteString& out) const;
    // The element at a slash-separated path whose first component names a top-level element.
    IDvXmlNode* FindPath(LPCWSTR path, BOOL create);

    void Clear();
};
