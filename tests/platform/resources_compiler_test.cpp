// The resource compiler on sources written here: faults stop it with "file:line: message"
// and status 1, and a good folder gives the table and its dependency list.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary folder, into which Write puts sources and on which Compile
// runs the real compiler program. Outputs land in the same folder, so removing it clears
// everything.
class ResourceCompiler : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // name is stored only after it succeeds.
        std::string pattern = (fs::temp_directory_path() / "resources-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    void Write(const std::string& name, const std::string& content) {
        // The temporary stream is closed at the end of the statement, so the content is in the
        // file before Compile starts. Binary mode keeps the bytes exactly as given, which the
        // invalid UTF-8 cases rely on.
        std::ofstream(folder_ / name, std::ios::binary) << content;
    }

    // Runs the compiler on the folder; returns its exit status and fills `output` with what it
    // printed.
    int Compile(std::string& output) {
        // The arguments are the source folder, the table to write and the dependency file. Single
        // quotes protect spaces in the paths, though not a quote character. The redirection merges
        // the error stream into the pipe, so messages can be checked.
        const std::string command = std::string("'") + PELICAN_RESOURCE_COMPILER + "' '" + folder_.string() +
                                    "' '" + (folder_ / "out.cpp").string() + "' '" +
                                    (folder_ / "out.d").string() + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return -1;
        output.clear();
        char chunk[256];
        // Reads until the end of the stream, so the compiler is not cut off by a closed pipe while
        // it still prints.
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
        const int status = pclose(pipe);
        // A compiler ended by a signal gives -1, which matches neither the 0 nor the 1 the tests
        // expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path folder_;
};

TEST_F(ResourceCompiler, ReportsFaultsWithFileAndLine) {
    struct Case {
        const char* file;
        const char* content;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"s.txt", "string 1 \"abc\n", 1, "unterminated text"},
        {"s.txt", "string 1 \"a\\q\"\n", 1, "unknown escape \\q"},
        {"s.txt", "string 1 \"\\xZ1\"\n", 1, "\\x needs exactly 2 hex digits"},
        {"s.txt", "string 1 \"\\uD800\"\n", 1, "surrogate"},
        {"s.txt", "string 1 \"\xC3\x28\"\n", 1, "invalid UTF-8 in text"},
        {"s.txt", "string 1 \"\xE0\x80\xAF\"\n", 1, "invalid UTF-8 in text"},  // overlong '/'
        {"s.txt", "string 1 \"a\"\n# comment\nstring 1 \"b\"\n", 3, "string 1 is already defined at "},
        {"s.txt", "string 70000 \"a\"\n", 1, "a string id 70000 is out of range (0 to 65535)"},
        {"s.txt", "string 1 \"a\" 5\n", 1, "expected more of the string's text in double quotes, found '5'"},
        {"s.txt", "string NOPE \"a\"\n", 1, "'NOPE' is not a number or a defined name"},
        {"s.txt", "  \"orphan\"\n", 1, "a text continues only a string"},
        {"s.txt", "strng 1 \"a\"\n", 1, "unknown statement 'strng'"},
        {"s.txt", "define A 1\ndefine A 2\n", 2, "'A' is already defined at "},
        {"m.txt", "menu 5\n    item \"A\" 1\n", 1, "'menu' block has no 'end'"},
        {"m.txt", "menu 5\n    popup \"P\"\n        item \"A\" 1\nend\n", 1, "'menu' block has no 'end'"},
        {"m.txt", "menu 5\n    item \"A\" 1 bold\nend\n", 2, "unknown menu item flag 'bold'"},
        {"m.txt", "menu 0\nend\n", 1, "a menu id 0 is out of range (1 to 65535)"},
        {"m.txt", "menu 5\nend x\n", 2, "nothing may follow 'end'"},
        {"a.txt", "accelerators 1\n    Ctrl+Hyper 5\nend\n", 2, "unknown key 'Hyper'"},
        {"a.txt", "accelerators 1\n    Meta+Q 5\nend\n", 2, "unknown modifier 'Meta'"},
        {"a.txt", "accelerators 1\n    \"ab\" 5\nend\n", 2, "a character key is one character"},
        {"a.txt", "accelerators 1\n    Ctrl+Q 5\n    ctrl+q 6\nend\n", 3, "this key is already in the table"},
        {"b.txt", "menubar 7 menu 8\n    button 1 text \"A\"\nend\n", 1,
         "menu bar 7 names menu 8, which is not defined"},
        {"b.txt", "menu 8\n    item \"A\" 1\nend\nmenubar 7 menu 8\n    button 1 text \"A\" popup 0\nend\n",
         5, "item 0 of menu 8 is not a popup"},
        {"b.txt", "menu 8\nend\nmenubar 8 menu 8\n    button 1 text 99\nend\n", 4,
         "string 99 is not defined"},
        {"b.txt", "menu 8\nend\nmenubar 8 menu 8\n    button 1 popup 0\nend\n", 4, "a button needs a text"},
        {"b.txt", "menu 8\nend\nmenubar 42 menu 8\nend\ndata 10 42 blob.bin\n", 5,
         "resource 42 is already defined at "},
        {"d.txt", "dialog 9\n    control slider 1 \"\" 0 0 1 1\nend\n", 2, "unknown control class 'slider'"},
        {"d.txt", "dialog 9\n    rect 0 0 40000 1\nend\n", 2, "a width 40000 is out of range"},
        {"i.txt", "bitmap 3 blob.bin\n", 1, "blob.bin is not a PNG file"},
        {"i.txt", "gif 3 blob.bin\n", 1, "blob.bin is not a GIF file"},
        {"i.txt", "wave 3 blob.bin\n", 1, "blob.bin is not a WAVE file"},
        {"i.txt", "bitmap 3 missing.png\n", 1, "cannot read "},
        {"i.txt", "data \"A B\" 3 blob.bin\n", 1, "a type name has letters, digits and _"},
    };
    for (const Case& c : cases) {
        // All cases share one folder path, so it is emptied first; a source left from the previous
        // case would add its own fault.
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        // Cases that name blob.bin need a file that can be read but has no image or sound
        // signature.
        Write("blob.bin", "not an image");
        Write(c.file, c.content);
        std::string output;
        EXPECT_EQ(Compile(output), 1) << c.content;
        // For the repeated string this is the path of s.txt followed by ":3: ".
        const std::string where = (folder_ / c.file).string() + ":" + std::to_string(c.line) + ": ";
        // Searching backwards from position 0 can match only at the start, so the location must be
        // the very first output.
        EXPECT_EQ(output.rfind(where, 0), 0u) << "expected " << where << " in: " << output;
        EXPECT_NE(output.find(c.message), std::string::npos)
            << "expected '" << c.message << "' in: " << output;
        // A failed run must not leave a table that a build could take for a good one.
        EXPECT_FALSE(fs::exists(folder_ / "out.cpp")) << c.content;
    }
}

TEST_F(ResourceCompiler, WritesTheTableAndTheFilesItDependsOn) {
    // The space in the new name exercises both the quoted name in the source and the escaping in
    // the dependency list.
    fs::copy_file(fs::path(PELICAN_SOURCE_DIR) / "tests/fixtures/resources/images/rgba.png",
                  folder_ / "a b.png");
    // A name defined in a later file serves an earlier one.
    Write("a.txt", "bitmap ID_PICTURE \"a b.png\"\n");
    Write("z.txt", "define ID_PICTURE 5\nstring 1 \"x\"\n");
    // Neither a source nor named by one, so it must stay out of the dependency list checked at the
    // end.
    Write("notes.md", "not a source");
    std::string output;
    ASSERT_EQ(Compile(output), 0) << output;
    // Success is silent; as both streams are captured, a warning would fail here too.
    EXPECT_EQ(output, "");

    std::ifstream table(folder_ / "out.cpp");
    std::stringstream text;
    text << table.rdbuf();
    // The 5 shows that ID_PICTURE was resolved from z.txt, although a.txt uses it.
    EXPECT_NE(text.str().find("{2, nullptr, 5, ResourceKind::Bytes, kData0, 83}"), std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("{1, 1, u\"x\"}"), std::string::npos);

    std::ifstream depfile(folder_ / "out.d");
    std::stringstream deps;
    deps << depfile.rdbuf();
    // In a make rule a space separates names, so one inside a name needs a backslash before it.
    const std::string escaped = (folder_ / "a\\ b.png").string();
    // The rule has to begin with the generated table as its target.
    EXPECT_EQ(deps.str().rfind((folder_ / "out.cpp").string() + ":", 0), 0u) << deps.str();
    EXPECT_NE(deps.str().find(escaped), std::string::npos) << deps.str();
    // The sources themselves are dependencies, not only the files they name, so an edit to z.txt
    // triggers a rebuild.
    EXPECT_NE(deps.str().find((folder_ / "z.txt").string()), std::string::npos) << deps.str();
    EXPECT_EQ(deps.str().find("notes.md"), std::string::npos) << deps.str();
}

}  // namespace
