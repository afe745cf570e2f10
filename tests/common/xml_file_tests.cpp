/*
 * Saves XML documents into a temporary device root and loads them back, checking both the host
 * file's bytes and the tree that results. Device paths go to Save and Load, while the fixture's
 * host helpers read, write and count the real files behind them. The tests share one sample text
 * and a builder for the matching tree. Counting folder entries after each save shows whether a
 * replace left a second file behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/xml_document.h"
#include "tests/common/host_file_size_limit.h"
#include "tests/common/temp_device_root.h"

namespace {

using XmlFile = TempDeviceRoot;

constexpr char kExample[] =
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
    "</Root>\r\n";

// Needs an empty document, since FindPath would reuse an existing Root. The two FALSE arguments of
// AddChild mean append at the end and add even if the name is already there, so the order of calls
// is the order in the file.
void BuildExample(IDvXmlDocument& doc) {
    IDvXmlNode* root = doc.FindPath(u"Root", TRUE);
    root->SetAttribute(u"Version", u"2");
    IDvXmlNode* window = root->AddChild(u"Window", FALSE, FALSE);
    window->SetAttribute(u"Left", u"0");
    window->SetAttribute(u"Name", u"a & b");
    root->AddChild(u"Empty", FALSE, FALSE);
}

// Counts direct entries of whatever kind, subfolders included, and throws if the folder does not
// exist.
int FilesIn(const std::filesystem::path& folder) {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
    return n;
}

TEST_F(XmlFile, SaveWritesTheExactBytesAndLoadReadsThem) {
    IDvXmlDocument doc;
    BuildExample(doc);
    ASSERT_TRUE(doc.Save(u"\\My Documents\\general.mobile.inx"));
    EXPECT_EQ(ReadHostFile("\\My Documents\\general.mobile.inx"), kExample);
    EXPECT_EQ(FilesIn(Host("\\My Documents")), 1);  // no temporary file left

    // Saving again replaces the file.
    doc.root->SetAttribute(u"Version", u"3");
    ASSERT_TRUE(doc.Save(u"\\My Documents\\general.mobile.inx"));
    EXPECT_NE(ReadHostFile("\\My Documents\\general.mobile.inx").find("Version=\"3\""), std::string::npos);
    EXPECT_EQ(FilesIn(Host("\\My Documents")), 1);

    IDvXmlDocument back;
    // The path differs in case from the saved one, so the load has to match folder and file names
    // without regard to case.
    ASSERT_TRUE(back.Load(u"\\my documents\\GENERAL.mobile.inx"));
    IDvXmlNode* window = back.FindPath(u"Root/Window", FALSE);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(std::u16string(window->FindAttribute(u"Name", FALSE)->value), u"a & b");
    EXPECT_EQ(back.root->GetIntAttribute(u"Version", 0), 3);
}

TEST_F(XmlFile, LoadResults) {
    IDvXmlDocument doc;
    // Gives the document some content first; otherwise a null root after the load would prove
    // nothing.
    doc.FindPath(u"Old", TRUE);
    EXPECT_FALSE(doc.Load(u"\\My Documents\\missing.inx"));
    EXPECT_EQ(doc.root, nullptr);  // a failed load leaves an empty document

    WriteHostFile("\\My Documents\\empty.inx", "");
    doc.FindPath(u"Old", TRUE);
    // An empty file counts as a successful load, unlike a missing one, though both end with a null
    // root.
    EXPECT_TRUE(doc.Load(u"\\My Documents\\empty.inx"));
    EXPECT_EQ(doc.root, nullptr);

    WriteHostFile("\\My Documents\\hand.inx",
                  "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- written by hand -->\n"
                  "<Session Name=\"caf\xC3\xA9\"><TCPIP Port=\"22\" /></Session>\n");
    EXPECT_TRUE(doc.Load(u"\\My Documents\\hand.inx"));
    EXPECT_EQ(std::u16string(doc.root->FindAttribute(u"Name", FALSE)->value), u"caf\u00e9");
    EXPECT_EQ(doc.FindPath(u"Session/TCPIP", FALSE)->GetIntAttribute(u"Port", 0), 22);

    // A truncated file gives what was read.
    WriteHostFile("\\My Documents\\cut.inx", std::string(kExample, 90));
    // The first 90 bytes end with the "N" of Name, inside the Window tag. Window is therefore kept
    // although its tag never closes, and Empty, which comes later, is absent.
    EXPECT_TRUE(doc.Load(u"\\My Documents\\cut.inx"));
    ASSERT_NE(doc.FindPath(u"Root/Window", FALSE), nullptr);
    EXPECT_EQ(doc.FindPath(u"Root/Empty", FALSE), nullptr);
}

TEST_F(XmlFile, FailedSaveLeavesTheOldFileIntact) {
    // The trailing comment makes the old bytes differ from anything Save writes, so an equal read
    // later means the file was not rewritten.
    const std::string old = std::string(kExample) + "<!-- old -->\r\n";
    WriteHostFile("\\My Documents\\token.pel", old);
    IDvXmlDocument doc;
    IDvXmlNode* big = doc.FindPath(u"Root/Big", TRUE);
    for (int i = 0; i < 200; ++i) {
        // Gives 200 distinct names: i = 199 yields 'A' + 17 and 'a' + 7, hence "aRh", looked up at
        // the end. At over ten bytes per attribute the output is well past the 1000-byte limit.
        const char16_t name[] = {u'a', char16_t(u'A' + i % 26), char16_t(u'a' + i / 26), 0};
        big->SetIntAttribute(name, i);
    }

    // The host refuses to grow any file past 1000 bytes: the write fails part way.
    BOOL saved_ok;
    {
        HostFileSizeLimit limit(1000);
        ASSERT_TRUE(limit.Active());
        saved_ok = doc.Save(u"\\My Documents\\token.pel");
    }

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(ReadHostFile("\\My Documents\\token.pel"), old);
    EXPECT_EQ(FilesIn(Host("\\My Documents")), 1);

    // Without the limit the same document saves.
    EXPECT_TRUE(doc.Save(u"\\My Documents\\token.pel"));
    IDvXmlDocument back;
    ASSERT_TRUE(back.Load(u"\\My Documents\\token.pel"));
    EXPECT_EQ(back.FindPath(u"Root/Big", FALSE)->GetIntAttribute(u"aRh", -1), 199);
}

TEST_F(XmlFile, SaveIntoAMissingFolderFails) {
    IDvXmlDocument doc;
    BuildExample(doc);
    // Save does not create the folders on its path.
    EXPECT_FALSE(doc.Save(u"\\No Such Folder\\x.inx"));
}

}  // namespace

// A save cut off after the old file stepped aside leaves only "token.pel~old": the next load
// reads the previous content from it, and the next save leaves no stale copy behind.
TEST_F(XmlFile, LoadAfterAnInterruptedReplaceReadsThePreviousFile) {
    WriteHostFile("\\My Documents\\token.pel~old", kExample);
    IDvXmlDocument doc;
    ASSERT_TRUE(doc.Load(u"\\My Documents\\token.pel"));
    EXPECT_NE(doc.FindPath(u"Root/Window", FALSE), nullptr);
    // After the load the content is found under the plain name again, not just in memory.
    EXPECT_EQ(ReadHostFile("\\My Documents\\token.pel"), kExample);
    EXPECT_TRUE(doc.Save(u"\\My Documents\\token.pel"));
    EXPECT_EQ(FilesIn(Host("\\My Documents")), 1);
}
