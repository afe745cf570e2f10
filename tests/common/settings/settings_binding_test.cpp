// Values between settings attributes and grid items: every kind of field through load, save and
// load again, with damaged, missing and out-of-range values; and the history lists.
#include <gtest/gtest.h>

#include <optional>

#include "common/settings/history_lists.h"
#include "common/settings/settings_binding.h"
#include "platform/text.h"
#include "tests/common/temp_device_root.h"
#include "tests/common/settings/settings_test_support.h"

namespace {

using namespace settings_test;

// A grid of the test page without a window, loaded from `element`.
struct LoadedPage {
    IDvPropertyGrid grid;
    // Build comes first, as it makes the items that the other two calls work on. The last argument
    // of ExchangeSettings gives the direction: false loads the grid from the element, true saves
    // the grid into it. A null element is allowed and leaves the defaults.
    explicit LoadedPage(IDvXmlNode* element) {
        grid.Build(kPageEntries, int32_t(std::size(kPageEntries)), 0, {});
        DressPage(grid);
        ExchangeSettings(element, grid, kPageFields, int32_t(std::size(kPageFields)), false);
    }
    IDvPropertyGridItem* Item(int32_t id) { return grid.root->Find(id, nullptr, true); }
};

// A fresh document with an empty Page node, used both as the file to load and as the target of a
// save. Value tells a missing attribute (nullopt) from one that is there without a value (an empty
// string).
struct Element {
    IDvXmlDocument document;
    // Must stay below the document, since members are initialised in the order they are declared.
    IDvXmlNode* node = document.FindPath(u"Page", TRUE);
    std::optional<std::u16string> Value(LPCWSTR name) {
        const IDvXmlAttribute* a = node->FindAttribute(name, FALSE);
        if (!a) return std::nullopt;
        return std::u16string(a->value ? a->value : u"");
    }
};

// Each case loads one attribute, checks the text shown, may enter a new value, saves into a second
// element and loads that again.
TEST(SettingsBindingTest, EveryKindOfFieldSurvivesARoundTrip) {
    struct Case {
        int32_t id;
        LPCWSTR attribute;
        LPCWSTR stored;  // null: the attribute is missing
        const char16_t* shown;
        const char16_t* saved;               // null: written without a value
        LPCWSTR typed = nullptr;             // a value entered on the page before saving
        const char16_t* reloaded = nullptr;  // null: as shown
    };
    // Out-of-range numbers are treated differently on the two ways. A stored Port of 65536 falls
    // back to the default 22, while 70000 entered on the page is saved as the nearest limit,
    // 65535; Columns does the same with 20 to 255 and the default 80. A malformed colour becomes
    // black, and #3366FF shows as 51, 102 and 255, its hex pairs in decimal. Emulation is compared
    // with its default without regard to case and then saved without a value, so VT100 comes back
    // as vt100.
    const Case cases[] = {
        {kHost, u"Host", nullptr, u"example.org", u"example.org"},
        {kHost, u"Host", u"", u"", u""},
        {kHost, u"Host", u"gw.lan", u"gw.lan", u"gw.lan"},
        {kPort, u"Port", nullptr, u"22", u"22"},
        {kPort, u"Port", u"1", u"1", u"1"},
        {kPort, u"Port", u"65535", u"65535", u"65535"},
        {kPort, u"Port", u"65536", u"22", u"22"},
        {kPort, u"Port", u"0", u"22", u"22"},
        {kPort, u"Port", u"-5", u"22", u"22"},
        {kPort, u"Port", u"x", u"22", u"22"},
        {kPort, u"Port", u"2222", u"2222", u"65535", u"70000", u"65535"},
        {kColumns, u"Columns", u"255", u"255", u"255"},
        {kColumns, u"Columns", u"20", u"20", u"20"},
        {kColumns, u"Columns", u"256", u"80", u"80"},
        {kColumns, u"Columns", u"19", u"80", u"80"},
        {kColumns, u"Columns", u"132", u"132", u"20", u"3", u"20"},
        {kProtocol, u"Protocol", nullptr, u"SSH2", u"2"},
        {kProtocol, u"Protocol", u"0", u"Telnet", u"0"},
        {kProtocol, u"Protocol", u"-1", u"Serial", u"-1"},
        {kProtocol, u"Protocol", u"7", u"SSH2", u"2"},
        {kProtocol, u"Protocol", u"abc", u"SSH2", u"2"},
        {kKeepAlive, u"KeepAlive", nullptr, u"", u"1"},
        {kKeepAlive, u"KeepAlive", u"0", u"", u"0"},
        {kKeepAlive, u"KeepAlive", u"yes", u"", u"0"},
        {kBackground, u"Background", u"#3366FF", u"(51; 102; 255)", u"#3366ff"},
        {kBackground, u"Background", u" #ff8000", u"(255; 128; 0)", u"#ff8000"},
        {kBackground, u"Background", u"#FF80", u"(0; 0; 0)", u"#000000"},
        {kBackground, u"Background", u"blue", u"(0; 0; 0)", u"#000000"},
        {kBackground, u"Background", u"", u"(0; 0; 0)", u"#000000"},
        {kEmulation, u"Emulation", nullptr, u"vt100", nullptr},
        {kEmulation, u"Emulation", u"", u"vt100", nullptr},
        {kEmulation, u"Emulation", u"VT100", u"VT100", nullptr, nullptr, u"vt100"},
        {kEmulation, u"Emulation", u"xterm", u"xterm", u"xterm"},
        {kPassword, u"Secret", u"abc", u"***", u"abc"},
    };
    for (const Case& c : cases) {
        // The case number is the distance of c from the start of the array, so c has to stay a
        // reference.
        SCOPED_TRACE(testing::Message() << "item " << c.id << ", case " << (&c - cases));
        Element file;
        // Missing and empty are separate cases: without the attribute Host shows example.org, with
        // an empty one it stays empty.
        if (c.stored) file.node->SetAttribute(c.attribute, c.stored);
        LoadedPage page(file.node);
        IDvPropertyGridItem* item = page.Item(c.id);
        ASSERT_TRUE(item);
        EXPECT_EQ(ValueText(item), c.shown);
        // Written straight into the item, past any check an editor would make, so that 70000
        // reaches the save and is limited there.
        if (c.typed && item->IsNumber()) item->value.number = _wtol(c.typed);
        if (c.typed && !item->IsNumber()) item->SetValueText(c.typed);
        // A new element, so that nothing left from the loaded file can pass for saved output.
        Element saved;
        ExchangeSettings(saved.node, page.grid, kPageFields, int32_t(std::size(kPageFields)), true);
        const std::optional<std::u16string> value = saved.Value(c.attribute);
        // The attribute has to be written even when the item holds its default.
        ASSERT_TRUE(value);
        EXPECT_EQ(*value, c.saved ? c.saved : u"");
        if (!c.saved) {
            // Looks at the raw pointer because Value turns a null value into an empty string.
            EXPECT_EQ(saved.node->FindAttribute(c.attribute, FALSE)->value, nullptr);
        }
        LoadedPage again(saved.node);
        EXPECT_EQ(ValueText(again.Item(c.id)), c.reloaded ? c.reloaded : c.shown);
        // The check box shows no text, so the comparison above proves nothing about it and the
        // number is compared instead. These cases all have a saved text, so reading its first
        // character is valid.
        if (c.id == kKeepAlive) {
            EXPECT_EQ(again.Item(c.id)->value.number, c.saved[0] == u'1' ? 1 : 0);
        }
    }
}

TEST(SettingsBindingTest, WithoutAnElementAPageLoadsItsDefaultsAndSavesNothing) {
    LoadedPage page(nullptr);
    EXPECT_EQ(ValueText(page.Item(kHost)), u"example.org");
    EXPECT_EQ(page.Item(kPort)->value.number, 22);
    EXPECT_EQ(page.Item(kKeepAlive)->value.number, 1);
    EXPECT_EQ(ValueText(page.Item(kTargets)), kDefaultHostEntry);
    // Nothing to compare here: the save only has to return when there is no element to write to.
    ExchangeSettings(nullptr, page.grid, kPageFields, int32_t(std::size(kPageFields)), true);
}

TEST(SettingsBindingTest, HistoryListsKeepEveryEntryWhole) {
    // Saved with the current text first, then the other entries in order, each once; read back
    // as the choices, the current text being the first.
    struct Case {
        std::vector<const char16_t*> choices;
        const char16_t* current;
        std::vector<const char16_t*> loaded;
    };
    // In the fourth case the choices are uptime, ls -l and a blank, with ls -l as the current
    // text: it moves to the front, its second copy and the blank are dropped, and ls -l, uptime
    // remain. The later cases hold the characters that the quoted list or the XML must escape,
    // with backslashes at the end of an entry, where one could swallow the closing quote.
    const Case cases[] = {
        {{}, u"", {}},
        {{u"", u""}, u"", {}},
        {{u"ls -l"}, u"", {u"ls -l"}},
        {{u"uptime", u"ls -l", u""}, u"ls -l", {u"ls -l", u"uptime"}},
        {{u"say \"hi\"", u"C:\\dir\\", u"a\\\"b", u"\\"},
         u"end\\",
         {u"end\\", u"say \"hi\"", u"C:\\dir\\", u"a\\\"b", u"\\"}},
        {{u"a,b", u"<&>"}, u"x", {u"x", u"a,b", u"<&>"}},
    };
    // The two items store their history differently, commands in numbered attributes and hosts as
    // one quoted list, yet must give the same result.
    for (int32_t id : {kCommand, kTargets}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "item " << id << ", case " << (&c - cases));
            LoadedPage page(nullptr);
            IDvPropertyGridItem* item = page.Item(id);
            IDvChoiceList* list = item->GetEditableChoiceList(true);
            // Drops what the page put into the list, so that only the entries of the case are
            // saved.
            list->Clear();
            for (const char16_t* choice : c.choices) list->Add(choice, 0);
            // The current text need not be one of the choices: x in the last case is saved as a
            // new first entry.
            item->SetValueText(c.current);
            Element saved;
            ExchangeSettings(saved.node, page.grid, kPageFields, int32_t(std::size(kPageFields)), true);
            // Through the file's bytes, as the next start of the program reads it.
            IDvByteString bytes;
            // Writing and parsing the text brings in the XML escaping of quotes and of <&>, which
            // handing over the nodes in memory would skip.
            ASSERT_TRUE(saved.document.Serialize(bytes));
            IDvXmlDocument reread;
            ASSERT_TRUE(reread.Parse(bytes.Text(), size_t(bytes.length)));
            LoadedPage again(reread.FindPath(u"Page", FALSE));
            const IDvChoiceList* back = again.Item(id)->GetEditableChoiceList(false);
            ASSERT_TRUE(back);
            std::vector<std::u16string> texts;
            for (int32_t i = 0; i < back->count; ++i) texts.emplace_back(back->entries[i]->text.Text());
            EXPECT_EQ(texts, std::vector<std::u16string>(c.loaded.begin(), c.loaded.end()));
            // An empty list leaves the item's default: none for commands, the placeholder for hosts.
            const char16_t* empty = id == kTargets ? kDefaultHostEntry : u"";
            EXPECT_EQ(ValueText(again.Item(id)), c.loaded.empty() ? empty : c.loaded.front());
        }
    }
}

TEST(SettingsBindingTest, AChoiceWithoutChoicesSavesItsDefault) {
    IDvPropertyGrid grid;
    IDvPropertyGridItem* item = grid.AddTopItem(GRID_ITEM_CHOICE, u"Empty", 1);
    Element file;
    file.node->SetAttribute(u"Mode", u"3");
    // There is no entry that the stored 3 could select, so the item stays blank.
    ExchangeChoiceItem(file.node, u"Mode", item, -4, false);
    EXPECT_EQ(ValueText(item), u"");
    EXPECT_EQ(item->GetSelectedValue(), 0);
    Element saved;
    // With nothing selected the save writes the default it is given, -4, and not the 0 that
    // GetSelectedValue reports.
    ExchangeChoiceItem(saved.node, u"Mode", item, -4, true);
    EXPECT_EQ(saved.Value(u"Mode"), std::optional<std::u16string>(u"-4"));
}

TEST(SettingsBindingTest, HistoryListsStopAtTheirLimitsAndGaps) {
    Element file;
    // Item3 is missing: the list ends after Item2.
    file.node->SetAttribute(u"Item1", u"one");
    file.node->SetAttribute(u"Item2", u"two");
    file.node->SetAttribute(u"Item4", u"four");
    LoadedPage page(nullptr);
    IDvPropertyGridItem* combo = page.Item(kCommand);
    LoadChoiceHistory(file.node, combo, 10, false);
    EXPECT_EQ(combo->GetEditableChoiceList(false)->count, 2);
    EXPECT_EQ(ValueText(combo), u"one");

    // A host list holds at most 20 entries; an empty one is no entry and none gives the default.
    IDvWideString list;
    // Each round adds a name and a blank, such as "h0","", for the first. If blanks counted
    // towards the limit, only ten names would fit; finding h19 at index 19 shows that they do not.
    for (int i = 0; i < 25; ++i) {
        // The longest piece, "h24","", with its last comma, takes 9 characters and the terminator.
        WCHAR entry[16];
        wsprintfW(entry, u"\"h%d\",\"\",", i);
        list.Append(entry, lstrlenW(entry));
    }
    Element hosts;
    hosts.node->SetAttribute(u"TargetHost", list.Text());
    LoadedPage targets(hosts.node);
    EXPECT_EQ(targets.Item(kTargets)->GetEditableChoiceList(false)->count, kMaxQuotedListEntries);
    EXPECT_EQ(targets.Item(kTargets)->GetEditableChoiceList(false)->entries[19]->text.Text(),
              std::u16string(u"h19"));
    Element bare;
    // Text without quotes is read as one whole entry.
    bare.node->SetAttribute(u"TargetHost", u"gateway");
    EXPECT_EQ(ValueText(LoadedPage(bare.node).Item(kTargets)), u"gateway");
    Element none;
    none.node->SetAttribute(u"TargetHost", u"\"\"");
    EXPECT_EQ(ValueText(LoadedPage(none.node).Item(kTargets)), kDefaultHostEntry);
    // The default entry itself is not written back.
    Element saved;
    // This first save fills TargetHost with the hosts, so the empty value expected at the end
    // shows that the second save replaced it.
    ExchangeSettings(saved.node, targets.grid, kPageFields, int32_t(std::size(kPageFields)), true);
    targets.Item(kTargets)->SetValueText(kDefaultHostEntry);
    targets.Item(kTargets)->GetEditableChoiceList(false)->Clear();
    ExchangeSettings(saved.node, targets.grid, kPageFields, int32_t(std::size(kPageFields)), true);
    // The attribute stays, with an empty value, rather than being removed.
    EXPECT_EQ(saved.Value(u"TargetHost"), std::optional<std::u16string>(u""));
}

TEST(SettingsBindingTest, ARecentItemMovesToTheFrontOnce) {
    Element file;
    // Each value equals its name, so the order of the values below shows where each entry went.
    for (const char16_t* name : {u"Item1", u"Item2", u"Item3", u"Item4"}) file.node->SetAttribute(name, name);
    AddRecentItem(file.node, u"Item3");
    std::vector<std::u16string> order;
    // Follows the attributes in their stored order; a second Item3 would show up as a fifth entry.
    for (IDvXmlAttribute* a = file.node->firstAttribute; a; a = a->next) order.emplace_back(a->value);
    EXPECT_EQ(order, (std::vector<std::u16string>{u"Item3", u"Item1", u"Item2", u"Item4"}));
}

// A full list in a settings file, two folders added, each after loading the file and saved
// again: the file holds the seven newest, and the next load reads every one of them.
using RecentItemsFile = TempDeviceRoot;
TEST_F(RecentItemsFile, AFullListKeepsTheNewestSevenOnDisk) {
    constexpr LPCWSTR kPath = u"\\My Documents\\file.transfer.inx";
    WriteHostFile("\\My Documents\\file.transfer.inx", "");
    {
        // The block ends this document before the loop, which therefore works only from what was
        // saved.
        IDvXmlDocument document;
        IDvXmlNode* history = document.FindPath(u"Root/RemotePath", TRUE);
        for (int i = 1; i <= kMaxRecentItems; ++i) {
            WCHAR name[16], folder[16];
            wsprintfW(name, u"Item%d", i);
            wsprintfW(folder, u"/old%d", i);
            history->SetAttribute(name, folder);
        }
        ASSERT_TRUE(document.Save(kPath));
    }
    // The first round puts /new in front and pushes out /old7, the second puts /newer in front and
    // pushes out /old6.
    for (LPCWSTR folder : {u"/new", u"/newer"}) {
        IDvXmlDocument document;
        ASSERT_TRUE(document.Load(kPath));
        AddRecentItem(document.FindPath(u"Root/RemotePath", FALSE), folder);
        ASSERT_TRUE(document.Save(kPath));
    }
    // Searches the raw text for the name of an eighth entry, since the walk below collects only
    // values.
    EXPECT_EQ(ReadHostFile("\\My Documents\\file.transfer.inx").find("Item8"), std::string::npos);
    IDvXmlDocument back;
    ASSERT_TRUE(back.Load(kPath));
    std::vector<std::u16string> order;
    for (IDvXmlAttribute* a = back.FindPath(u"Root/RemotePath", FALSE)->firstAttribute; a; a = a->next)
        order.emplace_back(a->value);
    EXPECT_EQ(order, (std::vector<std::u16string>{u"/newer", u"/new", u"/old1", u"/old2", u"/old3", u"/old4",
                                                  u"/old5"}));
}

TEST(SettingsBindingTest, QuotingEscapesQuotesAndBackslashes) {
    IDvWideString out;
    // The quote and the backslash each get a backslash in front, and the whole is put in quotes.
    EXPECT_EQ(std::u16string(QuoteForList(out, u"a\"b\\c")), u"\"a\\\"b\\\\c\"");
    // Lists written before backslashes were escaped read as they did.
    IDvStringArray entries;
    // A backslash before any character but a quote or another backslash is kept, so C:\x comes
    // back unchanged, while \" becomes a plain quote. The result is the number of entries read.
    EXPECT_EQ(ReadQuotedList(u"\"C:\\x\",\"q\\\"r\"", entries, 20), 2);
    EXPECT_EQ(std::u16string(entries.items[0]), u"C:\\x");
    EXPECT_EQ(std::u16string(entries.items[1]), u"q\"r");
}

}  // namespace
