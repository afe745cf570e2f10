// A fault in a resource source, reported as "file:line: message".
#pragma once

#include <stdexcept>
#include <string>

namespace rc {

struct SourcePosition {
    std::string file;
    int line = 0;

    std::string ToString() const { return file + ":" + std::to_string(line); }
};

class CompileError : public std::runtime_error {
  public:
    CompileError(const SourcePosition& at, const std::string& message)
        : std::runtime_error(at.ToString() + ": " + message) {}
};

}  // namespace rc
