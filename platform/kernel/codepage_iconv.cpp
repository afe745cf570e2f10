// Code pages converted by glibc's iconv. Opening a descriptor loads conversion modules and
// tables, so each thread keeps the descriptors it opened until it ends; a descriptor is only ever
// used by its own thread, which is what makes the conversions thread-safe.
#include <errno.h>
#include <iconv.h>

#include <mutex>
#include <vector>

#include "platform/codepage.h"
#include "platform/kernel/codepage_converters.h"

namespace platform {
namespace {

const iconv_t kFailed = iconv_t(-1);
constexpr size_t kChunkUnits = 512;

enum Direction { kToWide, kFromWide };

// Keeps one descriptor of each code page open for the life of the process, so that the
// conversion modules stay loaded: without it the last thread to close a descriptor unloads
// the module, and the next thread loads it again (dlopen and dlclose racing across threads).
void AnchorModule(const CodePageInfo& info) {
    static std::mutex lock;
    struct Anchor {
        UINT number;
        iconv_t descriptor;  // never closed
    };
    static std::vector<Anchor>* anchors = new std::vector<Anchor>;
    std::lock_guard guard(lock);
    for (const Anchor& anchor : *anchors)
        if (anchor.number == info.number) return;
    anchors->push_back({info.number, iconv_open(kIconvWideName, info.iconvName)});
}

class DescriptorCache {
  public:
    DescriptorCache() = default;
    DescriptorCache(const DescriptorCache&) = delete;
    DescriptorCache& operator=(const DescriptorCache&) = delete;
    ~DescriptorCache() {
        for (Entry& entry : entries_)
            for (iconv_t cd : entry.descriptors)
                if (cd != nullptr && cd != kFailed) iconv_close(cd);
    }

    // kFailed when iconv cannot open the code page. The descriptor is back in its initial
    // shift state.
    iconv_t Get(const CodePageInfo& info, Direction direction) {
        Entry* entry = nullptr;
        for (Entry& candidate : entries_)
            if (candidate.number == info.number) entry = &candidate;
        if (!entry) entry = &entries_.emplace_back(Entry{info.number, {nullptr, nullptr}});
        iconv_t& cd = entry->descriptors[direction];
        if (cd == nullptr && entry->descriptors[!direction] == nullptr) AnchorModule(info);
        if (cd == nullptr)
            cd = direction == kToWide ? iconv_open(kIconvWideName, info.iconvName)
                                      : iconv_open(info.iconvName, kIconvWideName);
        if (cd != kFailed) iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return cd;
    }

  private:
    struct Entry {
        UINT number;
        iconv_t descriptors[2];  // null until first opened
    };
    std::vector<Entry> entries_;
};

thread_local DescriptorCache t_descriptors;

char* InputPointer(const void* in) {
    return const_cast<char*>(static_cast<const char*>(in));
}

bool IsSurrogatePairAt(const WCHAR* in, size_t index, size_t n) {
    return in[index] >= 0xD800 && in[index] <= 0xDBFF && index + 1 < n && in[index + 1] >= 0xDC00 &&
           in[index + 1] <= 0xDFFF;
}

}  // namespace

bool DecodeWithIconv(const CodePageInfo& info, const BYTE* in, size_t n, bool strict, WideSink& sink) {
    iconv_t cd = t_descriptors.Get(info, kToWide);
    if (cd == kFailed) return false;
    char* inPtr = InputPointer(in);
    size_t inLeft = n;
    bool flushing = false;  // stateful code pages (ISO 2022, 1255, 1258) may hold a character back
    WCHAR chunk[kChunkUnits];
    for (;;) {
        char* outPtr = reinterpret_cast<char*>(chunk);
        size_t outLeft = sizeof chunk;
        size_t result = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                 : iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        int error = errno;
        sink.Put(chunk, (sizeof chunk - outLeft) / sizeof(WCHAR));
        if (sink.Overflow()) return true;
        if (result != size_t(-1)) {
            if (flushing) return true;
            flushing = true;
            continue;
        }
        if (error == E2BIG) continue;
        // EILSEQ (an invalid sequence) or EINVAL (incomplete at the end): replace one byte and
        // go on with the next, which may start a valid character.
        if (strict || flushing || inLeft == 0) return !strict;
        sink.Put(kReplacementChar);
        ++inPtr;
        --inLeft;
    }
}

bool EncodeWithIconv(const CodePageInfo& info, const WCHAR* in, size_t n, const DefaultBytes& fallback,
                     bool& usedDefault, ByteSink& sink) {
    iconv_t cd = t_descriptors.Get(info, kFromWide);
    if (cd == kFailed) return false;
    char* inPtr = InputPointer(in);
    size_t inLeft = n * sizeof(WCHAR);
    bool flushing = false;
    char chunk[kChunkUnits * 2];
    for (;;) {
        char* outPtr = chunk;
        size_t outLeft = sizeof chunk;
        size_t result = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                 : iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        int error = errno;
        if (!flushing && result == size_t(-1) && (error == EILSEQ || error == EINVAL) && inLeft > 0) {
            // A character the code page lacks, or a lone surrogate.
            size_t index = n - inLeft / sizeof(WCHAR);
            size_t units = IsSurrogatePairAt(in, index, n) ? 2 : 1;
            sink.Put(chunk, size_t(outPtr - chunk));
            outPtr = chunk;
            outLeft = sizeof chunk;
            if (info.number == CP_UTF7) {
                // UTF-7 carries every character; only a lone surrogate gets here.
                WCHAR replacement = kReplacementChar;
                char* replacementPtr = reinterpret_cast<char*>(&replacement);
                size_t replacementLeft = sizeof replacement;
                iconv(cd, &replacementPtr, &replacementLeft, &outPtr, &outLeft);
            } else {
                // Back to the initial shift state first, so that the default bytes read as
                // themselves in ISO 2022 text.
                iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
                usedDefault = true;
            }
            sink.Put(chunk, size_t(outPtr - chunk));
            if (info.number != CP_UTF7) sink.Put(fallback.bytes, fallback.length);
            inPtr += units * sizeof(WCHAR);
            inLeft -= units * sizeof(WCHAR);
            if (sink.Overflow()) return true;
            continue;
        }
        sink.Put(chunk, size_t(outPtr - chunk));
        if (sink.Overflow()) return true;
        if (result != size_t(-1)) {
            if (flushing) return true;
            flushing = true;
            continue;
        }
        if (error != E2BIG) return true;
    }
}

}  // namespace platform
