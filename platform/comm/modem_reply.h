// Splits what a modem sends in command mode into its answer lines ("OK", "CONNECT 9600",
// "RING", "NMBR = 5551234"...). A line is complete at its CR or LF (a CR LF pair ends it as
// one); empty lines are skipped. A line longer than kMaxModemReplyLength is noise and is
// dropped up to its end. Lines are taken one at a time, so that the bytes after a CONNECT
// line, which belong to the call's data, are left to the caller.
#pragma once

#include <cstddef>
#include <string>

namespace platform::comm {

constexpr size_t kMaxModemReplyLength = 256;  // answers and caller-ID lines are far shorter

class ModemReplyReader {
  public:
    // Takes bytes up to the end of the next complete line; true with the line in *line, false
    // when all n bytes were taken without completing one. *used: the bytes taken.
    bool Next(const char* bytes, size_t n, size_t* used, std::string* line);
    void Clear();

  private:
    std::string partial_;
    bool overlong_ = false;
    bool afterCr_ = false;  // the last byte ended a line with CR: an LF next is part of it
};

}  // namespace platform::comm
