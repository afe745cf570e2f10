// Reads the statements of a program's resource sources into a ResourceSet and checks them:
// ids in range and defined once, references to strings and menus that exist, data files
// that are what their statement says.
#pragma once

#include <string>
#include <vector>

#include "resource_set.h"
#include "source_lexer.h"

namespace rc {

// The lexed files of one folder; file paths in statements are relative to `folder`.
// Throws CompileError at the first fault.
ResourceSet ParseResources(const std::string& folder, const std::vector<std::vector<SourceLine>>& files);

}  // namespace rc
