// The resource compiler: turns a program's resource folder into one C++ source of constant
// tables (see README.md in this folder for the source format).
//
//   pelican_rc <folder> <output.cpp> [<depfile>]
//
// Every *.txt file of the folder is read, in name order. Faults are reported on standard
// error as "file:line: message" and end the run with status 1; the output is then not written.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "resource_parser.h"
#include "source_lexer.h"
#include "table_writer.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Written beside the target and renamed over it, so that a failed run leaves no half file.
void WriteFile(const fs::path& path, const std::string& content) {
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
    }
    fs::rename(temporary, path);
}

// A make-style dependency line; blanks in a path are escaped with a backslash.
std::string DependencyLine(const std::string& output, const std::vector<std::string>& inputs) {
    auto escape = [](const std::string& path) {
        std::string out;
        for (char c : path) {
            if (c == ' ' || c == '\\' || c == '#') out.push_back('\\');
            if (c == '$') out.push_back('$');
            out.push_back(c);
        }
        return out;
    };
    std::string line = escape(output) + ":";
    for (const std::string& input : inputs) line += " \\\n  " + escape(input);
    return line + "\n";
}

int Run(const std::string& folder, const std::string& output, const std::string& depfile) {
    std::vector<fs::path> sources;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".txt") sources.push_back(entry.path());
    }
    std::sort(sources.begin(), sources.end());
    std::vector<std::vector<rc::SourceLine>> files;
    for (const fs::path& source : sources) files.push_back(rc::LexSource(source.string(), ReadText(source)));
    rc::ResourceSet set = rc::ParseResources(folder, files);
    for (const fs::path& source : sources) set.inputs.push_back(source.string());
    std::sort(set.inputs.begin(), set.inputs.end());
    set.inputs.erase(std::unique(set.inputs.begin(), set.inputs.end()), set.inputs.end());
    WriteFile(output, rc::WriteResourceTable(set, folder));
    if (!depfile.empty()) WriteFile(depfile, DependencyLine(output, set.inputs));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: pelican_rc <resource folder> <output.cpp> [<depfile>]\n";
        return 2;
    }
    try {
        return Run(argv[1], argv[2], argc == 4 ? argv[3] : "");
    } catch (const rc::CompileError& error) {
        std::cerr << error.what() << "\n";
    } catch (const std::exception& error) {
        std::cerr << "pelican_rc: " << error.what() << "\n";
    }
    return 1;
}
