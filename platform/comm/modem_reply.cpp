/*
 * Cuts a modem's byte stream into answer lines; unfinished text, the overlong mark and a pending
 * CR survive between calls, so a line may arrive in pieces.
 */
#include "platform/comm/modem_reply.h"

namespace platform::comm {

bool ModemReplyReader::Next(const char* bytes, size_t n, size_t* used, std::string* line) {
    for (size_t i = 0; i < n; ++i) {
        char c = bytes[i];
        // A CR that ends one buffer and the LF that starts the next still count as one line end.
        bool lfOfCr = c == '\n' && afterCr_;
        afterCr_ = c == '\r';
        if (lfOfCr) continue;
        if (c == '\r' || c == '\n') {
            bool complete = !overlong_ && !partial_.empty();
            overlong_ = false;
            if (!complete) {
                partial_.clear();
                continue;
            }
            // The LF of a CR LF pair is taken with its line when it is already here.
            if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') {
                ++i;
                afterCr_ = false;
            }
            *used = i + 1;
            // The swap leaves the caller's old text in partial_, so it must be cleared before the
            // next line.
            line->swap(partial_);
            partial_.clear();
            return true;
        }
        if (overlong_) continue;
        if (partial_.size() == kMaxModemReplyLength) {
            overlong_ = true;
            partial_.clear();
        } else {
            partial_ += c;
        }
    }
    *used = n;
    return false;
}

void ModemReplyReader::Clear() {
    partial_.clear();
    overlong_ = false;
    afterCr_ = false;
}

}  // namespace platform::comm
