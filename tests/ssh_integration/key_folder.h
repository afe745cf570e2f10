// A folder of key files made once for a test program: a new temporary folder in which a bash
// script runs with the folder as $1 and the passphrase as $2.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

// *folder is the folder made from the mkdtemp pattern; the script is left in it as make.sh.
inline void MakeKeyFolder(std::string pattern, const char* script, const std::string& passphrase,
                          std::string* folder) {
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    *folder = pattern;
    std::ofstream(*folder + "/make.sh") << script;
    ASSERT_EQ(std::system(("bash " + *folder + "/make.sh " + *folder + " '" + passphrase + "'").c_str()), 0);
}
