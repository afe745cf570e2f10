/*
 * Exercises the element tree in memory, without text or files: finding and creating elements by
 * path, adding and removing children, and reading typed attribute values. Siblings and attributes
 * are linked lists, so many checks follow the next pointers to prove position and identity, not
 * just presence. The tests get their elements from a document that frees them, except where
 * elements are created on their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/xml_document.h"

namespace {

// Lists direct children in sibling order. The node must not be null.
std::vector<std::u16string> ChildNames(const IDvXmlNode* node) {
    std::vector<std::u16string> names;
    for (const IDvXmlNode* c = node->firstChild; c; c = c->next) names.emplace_back(c->name);
    return names;
}

TEST(XmlTree, FindPathCreatesAlongThePath) {
    IDvXmlDocument doc;
    // A lookup without the create flag must leave the document untouched, which the null root
    // confirms.
    EXPECT_EQ(doc.FindPath(u"A//B/", FALSE), nullptr);
    EXPECT_EQ(doc.root, nullptr);
    IDvXmlNode* b = doc.FindPath(u"A//B/", TRUE);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(doc.root, nullptr);
    EXPECT_EQ(std::u16string(doc.root->name), u"A");
    // B hangs directly under A: the doubled and trailing slashes add no unnamed elements.
    EXPECT_EQ(doc.root->firstChild, b);
    EXPECT_EQ(std::u16string(b->name), u"B");
    EXPECT_EQ(doc.FindPath(u"/A/B", FALSE), b);
    EXPECT_EQ(doc.FindPath(u"A/b", FALSE), nullptr);  // names are case-sensitive
    EXPECT_EQ(doc.FindPath(nullptr, TRUE), nullptr);

    // A missing component is appended at the end of its sibling list.
    IDvXmlNode* c = doc.FindPath(u"A/C/D", TRUE);
    EXPECT_EQ(ChildNames(doc.root), (std::vector<std::u16string>{u"B", u"C"}));
    EXPECT_EQ(doc.root->firstChild->next->firstChild, c);
    // At the top level the siblings of the root form the list, so a new name is linked after A.
    EXPECT_EQ(doc.FindPath(u"Other", TRUE), doc.root->next);
}

TEST(XmlTree, NodeFindPathFromAStartElement) {
    IDvXmlDocument doc;
    IDvXmlNode* root = doc.FindPath(u"R", TRUE);
    IDvXmlNode* x = root->AddChild(u"X", FALSE, FALSE);
    IDvXmlNode* y = root->AddChild(u"Y", FALSE, FALSE);
    y->AddChild(u"Z", FALSE, FALSE);
    EXPECT_EQ(root->FindPath(u"Y/Z", FALSE, nullptr), y->firstChild);
    // The third argument is the sibling where the search for the first component starts; null
    // means the first child.
    EXPECT_EQ(root->FindPath(u"Y", FALSE, x), y);
    EXPECT_EQ(root->FindPath(u"X", FALSE, y), nullptr);  // the list begins at Y
    IDvXmlNode* w = root->FindPath(u"W", TRUE, x);
    // Though the search started at X, the new element goes to the end of the whole list, after Y.
    EXPECT_EQ(y->next, w);
}

TEST(XmlTree, CreateCutsAtSlash) {
    // A length of 0 takes the name up to its end or the first slash; the next call takes three
    // characters at most.
    IDvXmlNode* a = IDvXmlNode::Create(u"Sec/tion", 0);
    IDvXmlNode* b = IDvXmlNode::Create(u"Section", 3);
    EXPECT_EQ(std::u16string(a->name), u"Sec");
    EXPECT_EQ(std::u16string(b->name), u"Sec");
    // These two belong to no document, so the test has to free them. Linking them lets one
    // FreeChain call release both.
    a->next = b;
    a->FreeChain();
}

TEST(XmlTree, ChildrenAddRemove) {
    IDvXmlDocument doc;
    IDvXmlNode* root = doc.FindPath(u"R", TRUE);
    root->AddChild(u"A", FALSE, FALSE);
    root->AddChild(u"B", FALSE, FALSE);
    root->AddChild(u"A", FALSE, FALSE);
    root->AddChild(u"First", TRUE, FALSE);
    root->PrependChild(u"P");
    // With the last argument TRUE an existing B is returned instead of adding another: it is
    // fourth in P, First, A, B, A.
    EXPECT_EQ(root->AddChild(u"B", FALSE, TRUE), root->firstChild->next->next->next);
    EXPECT_EQ(ChildNames(root), (std::vector<std::u16string>{u"P", u"First", u"A", u"B", u"A"}));

    // FALSE removes just the first match and returns the sibling that followed it, here B. The
    // call with TRUE removes every match and returns null, as nothing follows the last A.
    IDvXmlNode* after = root->RemoveChildren(u"A", FALSE);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(std::u16string(after->name), u"B");
    EXPECT_EQ(ChildNames(root), (std::vector<std::u16string>{u"P", u"First", u"B", u"A"}));
    EXPECT_EQ(root->RemoveChildren(u"A", TRUE), nullptr);
    EXPECT_EQ(ChildNames(root), (std::vector<std::u16string>{u"P", u"First", u"B"}));
    // Removing the first child must also move the parent's firstChild on to the next one.
    root->RemoveChildren(u"P", TRUE);
    EXPECT_EQ(ChildNames(root), (std::vector<std::u16string>{u"First", u"B"}));
}

TEST(XmlTree, Attributes) {
    IDvXmlDocument doc;
    IDvXmlNode* n = doc.FindPath(u"R", TRUE);
    EXPECT_EQ(n->FindAttribute(u"a", FALSE), nullptr);
    IDvXmlAttribute* a = n->FindAttribute(u"a", TRUE);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->value, nullptr);
    n->SetAttribute(u"b", u"2");
    n->SetAttribute(u"a", u"1");
    n->SetAttribute(u"a", u"one");
    // Setting a value changes the attribute in place, so the pointer obtained earlier stays valid
    // and the order remains a, b.
    EXPECT_EQ(n->FindAttribute(u"a", FALSE), a);
    EXPECT_EQ(std::u16string(a->value), u"one");
    EXPECT_EQ(std::u16string(n->firstAttribute->next->name), u"b");
    // A null value clears the text but keeps the attribute; it does not remove it.
    n->SetAttribute(u"b", nullptr);
    EXPECT_EQ(n->firstAttribute->next->value, nullptr);
    n->SetIntAttribute(u"n", -42);
    EXPECT_EQ(std::u16string(n->FindAttribute(u"n", FALSE)->value), u"-42");
    EXPECT_EQ(n->FindAttribute(u"A", FALSE), nullptr);
    n->RemoveAllAttributes();
    EXPECT_EQ(n->firstAttribute, nullptr);
}

TEST(XmlTree, IntBoolAndColorReaders) {
    IDvXmlDocument doc;
    IDvXmlNode* n = doc.FindPath(u"R", TRUE);
    struct IntCase {
        const char16_t* value;  // null: the attribute has no value
        LONG expected;
    };
    // A result of zero is believed only when the text begins with the digit 0. "0" and "00"
    // therefore give 0, while "-0", " 0" and "abc" give the fallback, -9. Leading blanks are fine
    // for other numbers, and trailing letters are ignored.
    const IntCase ints[] = {{u"12abc", 12}, {u"abc", -9}, {u"", -9},   {u"0", 0},  {u"00", 0},
                            {u"-0", -9},    {u" 0", -9},  {u"-5", -5}, {u" 7", 7}, {nullptr, -9}};
    for (const IntCase& c : ints) {
        n->SetAttribute(u"v", c.value);
        EXPECT_EQ(n->GetIntAttribute(u"v", -9), c.expected) << (c.value ? "value" : "null");
    }
    EXPECT_EQ(n->GetIntAttribute(u"missing", 5), 5);

    struct BoolCase {
        const char16_t* value;
        BOOL expected;
    };
    // The fallback 7 is neither TRUE nor FALSE, so it shows when it was used: for the empty value,
    // but not for "true" or "yes", which read as 0. Nonzero numbers come back as 1.
    for (const BoolCase& c : {BoolCase{u"2", 1}, BoolCase{u"1", 1}, BoolCase{u"0", 0}, BoolCase{u"true", 0},
                              BoolCase{u"yes", 0}, BoolCase{u"", 7}}) {
        n->SetAttribute(u"b", c.value);
        EXPECT_EQ(n->GetBoolAttribute(u"b", 7), c.expected);
    }
    EXPECT_EQ(n->GetBoolAttribute(u"missing", 1), 1);

    struct ColorCase {
        const char16_t* value;
        COLORREF expected;
    };
    const COLORREF fallback = RGB(1, 2, 3);
    // Leading blanks are skipped, but the "#" and six digits are required. Red comes first in the
    // text yet lies in the low byte of a COLORREF: "#FF8000" becomes 255 + 128 * 256 = 0x80FF.
    // Digits are not validated, and each "z" counts as ten, giving 0xAA.
    const ColorCase colors[] = {
        {u" #FF8000", RGB(255, 128, 0)}, {u"\t#ff8000", RGB(255, 128, 0)}, {u"#FF80", fallback},
        {u"FF8000", fallback},           {u"#0a0B0c", RGB(10, 11, 12)},    {u"#zz0000", RGB(0xAA, 0, 0)},
    };
    for (const ColorCase& c : colors) {
        n->SetAttribute(u"c", c.value);
        EXPECT_EQ(n->GetColorAttribute(u"c", fallback), c.expected);
    }
    EXPECT_EQ(n->GetColorAttribute(u"missing", fallback), fallback);
}

TEST(XmlTree, FreesADeepTreeWithoutRecursion) {
    IDvXmlDocument doc;
    IDvXmlNode* node = doc.FindPath(u"R", TRUE);
    // Each new element becomes the parent of the next, building a single chain 200001 elements
    // deep. The test has no expectation: it passes if leaving the scope does not crash.
    for (int i = 0; i < 200000; ++i) node = node->AddChild(u"d", FALSE, FALSE);
    // The destructor frees it; with recursion this depth would overflow the stack.
}

}  // namespace
