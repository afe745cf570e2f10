// Writes a ResourceSet as one C++ source of constant tables and the static object that
// registers them with the program's module (platform/resources/resource_table.h).
#pragma once

#include <string>

#include "resource_set.h"

namespace rc {

std::string WriteResourceTable(const ResourceSet& set, const std::string& folder);

}  // namespace rc
