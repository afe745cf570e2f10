// The settings-file form: the writer's exact bytes and what the reader accepts.
#include <gtest/gtest.h>

#include <string>

#include "common/xml_document.h"

namespace {

// Takes the byte count from length, so a NUL within the output would show up in a comparison. The
// check is EXPECT because ASSERT cannot be used in a function that returns a value.
std::string Serialized(const IDvXmlDocument& doc) {
    IDvByteString bytes;
    EXPECT_TRUE(doc.Serialize(bytes));
    return std::string(bytes.Text(), size_t(bytes.length));
}

// Expects success for malformed text too: the reader keeps what it can instead of failing. The
// size is passed on, so a string may hold a NUL, and parsing into a used document replaces its
// tree.
void Parse(IDvXmlDocument& doc, const std::string& text) {
    EXPECT_TRUE(doc.Parse(text.data(), text.size()));
}

// The two markers keep a missing attribute apart from one that exists without a value. A null node
// counts as missing, so callers need not check the root first.
std::u16string Value(IDvXmlNode* node, const char16_t* name) {
    const IDvXmlAttribute* a = node ? node->FindAttribute(name, FALSE) : nullptr;
    if (!a) return u"<missing>";
    return a->value ? std::u16string(a->value) : u"<null>";
}

// A compact description of the tree: names, attributes and nesting.
std::u16string Shape(const IDvXmlNode* node) {
    // Walks siblings in the loop and recurses only into children, so stack use follows the depth
    // of the tree and not its width. An A with x="1" holding B, followed by C, gives "A x=1{B};C".
    std::u16string out;
    for (; node; node = node->next) {
        out += node->name;
        for (const IDvXmlAttribute* a = node->firstAttribute; a; a = a->next) {
            out += u" ";
            out += a->name;
            // An attribute without a value prints as its name alone, while an empty value keeps
            // the "=": "x" against "x=".
            out += a->value ? u"=" + std::u16string(a->value) : u"";
        }
        if (node->firstChild) out += u"{" + Shape(node->firstChild) + u"}";
        if (node->next) out += u";";
    }
    return out;
}

TEST(XmlText, WriterLayoutIsExact) {
    IDvXmlDocument doc;
    IDvXmlNode* root = doc.FindPath(u"Root", TRUE);
    root->SetAttribute(u"Version", u"2");
    IDvXmlNode* window = root->AddChild(u"Window", FALSE, FALSE);
    window->SetAttribute(u"Left", u"0");
    window->SetAttribute(u"Name", u"a & b");
    root->AddChild(u"Empty", FALSE, FALSE);
    // Attributes sit one tab deeper than their element, and so does the ">" or "/>" that ends the
    // tag; the closing tag returns to the element's own depth.
    EXPECT_EQ(Serialized(doc),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<Root\r\n"
              "\tVersion=\"2\"\r\n"
              "\t>\r\n"
              "\t<Window\r\n"
              "\t\tLeft=\"0\"\r\n"
              "\t\tName=\"a &amp; b\"\r\n"
              "\t\t/>\r\n"
              "\t<Empty\r\n"
              "\t\t/>\r\n"
              "</Root>\r\n");
}

TEST(XmlText, WriterFormsWithoutAttributesAndEmptyDocument) {
    IDvXmlDocument doc;
    EXPECT_EQ(Serialized(doc), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    // A has a child but no attributes, which puts its whole opening tag on one line. The childless
    // T below still gets its "/>" on a second line.
    doc.FindPath(u"A/B", TRUE)->FindAttribute(u"n", TRUE);  // no value: written empty
    doc.FindPath(u"T", TRUE);
    EXPECT_EQ(Serialized(doc),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<A>\r\n"
              "\t<B\r\n"
              "\t\tn=\"\"\r\n"
              "\t\t/>\r\n"
              "</A>\r\n"
              "<T\r\n"
              "\t/>\r\n");
}

TEST(XmlText, ValuesAreEscapedAndReadBack) {
    IDvXmlDocument doc;
    // Covers the five named entities, the three controls written as numbers, text beyond ASCII and
    // a control that has no escape.
    const char16_t* value = u"<a> & 'q' \"d\"\tT\rC\nL \u00e9\u4e00\x07!";
    doc.FindPath(u"R", TRUE)->SetAttribute(u"v", value);
    const std::string bytes = Serialized(doc);
    // Tab, CR and LF must go out as numeric references: written raw, the reader would fold them
    // into a space. Character 7 is written raw and meets exactly that fate on the way back.
    EXPECT_NE(
        bytes.find(
            "v=\"&lt;a&gt; &amp; &apos;q&apos; &quot;d&quot;&#9;T&#13;C&#10;L \xC3\xA9\xE4\xB8\x80\x07!\""),
        std::string::npos);
    IDvXmlDocument back;
    Parse(back, bytes);
    // Everything comes back but the control character 7, which reads as a space.
    EXPECT_EQ(Value(back.root, u"v"), u"<a> & 'q' \"d\"\tT\rC\nL \u00e9\u4e00 !");
}

TEST(XmlText, RoundTripKeepsTheTree) {
    IDvXmlDocument doc;
    // Mixes names that begin with a digit, an element closed by a separate tag, repeated siblings
    // and a second top-level element.
    Parse(doc,
          "<Settings a=\"1\"><Keys 0xC1=\"Up\" 0xc2=\"&#10;\"/><Empty></Empty><List><I n=\"x\"/><I "
          "n=\"y\"/></List>"
          "</Settings><Second/>");
    const std::u16string shape = Shape(doc.root);
    EXPECT_EQ(shape, u"Settings a=1{Keys 0xC1=Up 0xc2=\n;Empty;List{I n=x;I n=y}};Second");
    IDvXmlDocument back;
    Parse(back, Serialized(doc));
    EXPECT_EQ(Shape(back.root), shape);
    // Writing the reloaded tree gives identical bytes, so repeated load and save cycles do not
    // alter a file.
    EXPECT_EQ(Serialized(back), Serialized(doc));
}

TEST(XmlText, SelfClosingForms) {
    // B is there to show where A ended: had A stayed open, the shape would be "A x=1{B}", as in
    // the last case of this test.
    for (const char* text : {"<A x=\"1\"/><B/>", "<A x=\"1\" /><B/>", "<A\r\n\tx=\"1\"\r\n\t/>\r\n<B/>",
                             "<A x=\"1\"?><B/>", "<A x=\"1\" / ><B/>"}) {
        IDvXmlDocument doc;
        Parse(doc, text);
        EXPECT_EQ(Shape(doc.root), u"A x=1;B") << text;
    }
    IDvXmlDocument doc;
    Parse(doc, "<A x=\"1\">\n<B/>\n</A>");
    EXPECT_EQ(Shape(doc.root), u"A x=1{B}");
}

TEST(XmlText, ReaderAcceptsTheHandWrittenForms) {
    struct Case {
        std::string text;
        const char16_t* shape;
    };
    // Closing tags only step up one level, whatever their name. In "<R><A/></A><B/></R><After/>" A
    // is already closed, so "</A>" ends R, B lands at the top, and "</R>" then ends the top level
    // before After is read. The NUL case passes its length, 15, because a plain literal would stop
    // at the NUL and never hand "<B/>" to the reader.
    const Case cases[] = {
        // declarations, comments, text between tags, blanks after "<"
        {"<?xml version=\"1.0\"?>\n<!-- note -->\n<R>text<?xml again?>< C  k = \"v\" />more</R>",
         u"R{C k=v}"},
        {"\xEF\xBB\xBF<R a=\"1\"/>", u"R a=1"},                          // byte-order mark
        {"<R\n\tq  =  \"x y\"\n\tz=\"\"/>", u"R q=x y z="},              // blanks around "=", empty value
        {"<R a=\"1\" a=\"2\"/>", u"R a=1 a=2"},                          // duplicates stay
        {"<R x='1'/>", u"R x"},                                          // single quotes: no value
        {"<R =\"1\" b=\"2\"/>", u"R b=2"},                               // an unnamed attribute is skipped
        {"<R><A></Anything><B/></R><After/>", u"R{A;B};After"},          // closing names are not checked
        {"<R><A/></A><B/></R><After/>", u"R{A};B"},                      // a closing tag ends the level
        {"</R><A/>", u""},                                               // a closing tag at the top ends it
        {"<R><A>", u"R{A}"},                                             // unclosed elements
        {"<R a=\"1", u"R a=1"},                                          // cut in a value
        {"<R a=\"x\" b=\"", u"R a=x b="},                                // cut after a quote
        {"<R a=", u"R a"},                                               // cut after "="
        {"<>< ><R/>", u"R"},                                             // empty tags
        {"<R v=\"\xC3\xA9\xE2\x82\xAC\"/>", u"R v=\u00e9\u20ac"},        // UTF-8 values
        {"<\xC3\xA9l\xC3\xA9ment a=\"1\"/>", u"\u00e9l\u00e9ment a=1"},  // non-ASCII names are kept
        {std::string("<R a=\"1\"/>\0<B/>", 15), u"R a=1"},               // the data ends at a NUL
        {"", u""},
        {"just text", u""},
    };
    for (const Case& c : cases) {
        IDvXmlDocument doc;
        Parse(doc, c.text);
        EXPECT_EQ(Shape(doc.root), c.shape) << c.text;
    }
}

TEST(XmlText, ValueNormalisation) {
    struct Case {
        const char* value;
        const char16_t* expected;
    };
    // Controls are folded before entities are decoded, which is why a decoded line feed survives
    // while a raw one becomes a space. An ampersand that starts no known entity, or one lacking
    // its semicolon, stays as text. The literal with \x01 is split because a following "b" would
    // be read as another hex digit.
    const Case cases[] = {
        {"&AMP;&Lt;&gT;&QUOT;&apos;", u"&<>\"'"},  // entities without regard to case
        {"&#10;&#13;&#9;", u"\n\r\t"},             // not normalised again
        {"a\r\n\tb", u"a b"},                      // a run of controls: one space
        {"a\x01"
         "b\x1f"
         "c",
         u"a b c"},
        {"&#65;&unknown;& amp;&amp", u"&#65;&unknown;& amp;&amp"},
        {"&&amp;&", u"&&&"},
        {"&quot", u"&quot"},
    };
    for (const Case& c : cases) {
        IDvXmlDocument doc;
        Parse(doc, std::string("<R v=\"") + c.value + "\"/>");
        EXPECT_EQ(Value(doc.root, u"v"), c.expected) << c.value;
    }
}

TEST(XmlText, HostileInputStaysBounded) {
    // Elements nested deeper than the limit are skipped, and the closing tags still match.
    std::string deep;
    // Opens 100000 levels and closes all but the outermost, so s must become the second child of
    // the first d and t a top-level sibling. If skipped elements were not counted, their closing
    // tags would end kept levels too early and s and t would land elsewhere.
    for (int i = 0; i < 100000; ++i) deep += "<d>";
    deep += "<x/>";
    for (int i = 0; i < 100000 - 1; ++i) deep += "</d>";
    deep += "<s/></d><t/>";
    IDvXmlDocument doc;
    Parse(doc, deep);
    size_t depth = 0;
    // Following first children measures the kept chain, which stops exactly at the limit; x lay
    // below it and is gone.
    for (IDvXmlNode* n = doc.root; n; n = n->firstChild) ++depth;
    EXPECT_EQ(depth, kMaxXmlDepth);
    ASSERT_NE(doc.root->firstChild, nullptr);
    EXPECT_EQ(Shape(doc.root->firstChild->next), u"s");
    EXPECT_EQ(Shape(doc.root->next), u"t");
    IDvXmlDocument back;
    Parse(back, Serialized(doc));
    EXPECT_EQ(Shape(back.root), Shape(doc.root));

    // Many attributes and many "=" without quotes are read in linear time.
    std::string wide = "<R";
    for (int i = 0; i < 100000; ++i) wide += " a=\"1\"";
    wide += "/>";
    // Reuses the document, so the count below also shows that the deep tree was replaced.
    Parse(doc, wide);
    int count = 0;
    for (IDvXmlAttribute* a = doc.root->firstAttribute; a; a = a->next) ++count;
    EXPECT_EQ(count, 100000);
    std::string unquoted = "<R";
    for (int i = 0; i < 100000; ++i) unquoted += " a=";
    Parse(doc, unquoted);
    ASSERT_NE(doc.root, nullptr);
    // The tag never closes and no "=" has a quoted value, yet R is kept and its first attribute
    // has none.
    EXPECT_EQ(doc.root->firstAttribute->value, nullptr);
}

}  // namespace
