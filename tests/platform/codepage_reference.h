// The `iconv` command as the reference the code-page conversions are checked against.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace codepage_reference {

struct IconvRun {
    bool ok = false;
    std::string output;                 // what was converted before any error
    std::optional<size_t> errorOffset;  // input byte offset of the first bad sequence
    bool incomplete = false;            // the input ended inside a character
};

// Runs `iconv -f from -t to` on the input with the C locale.
IconvRun RunIconv(const std::string& from, const std::string& to, const std::string& input);

// Decodes each sequence on its own, as `iconv -f name -t UTF-16LE` does; nullopt where iconv
// rejects the sequence. For a stateless code page the sequences are converted in batches and only
// split up where a batch does not give one character per sequence, so the command runs a few
// times rather than once each; a stateful one (shift sequences) runs it once per sequence.
std::vector<std::optional<std::u16string>> DecodeEach(const std::string& name,
                                                      const std::vector<std::string>& sequences,
                                                      bool stateful);

}  // namespace codepage_reference
