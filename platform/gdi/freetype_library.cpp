#include "platform/gdi/freetype_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform::gdi {
namespace {

// FreeType reads the file through a descriptor into its own small buffers: it keeps the few
// tables it needs and reads each glyph's outline when the glyph is first drawn (the glyph cache
// keeps the bitmap). A mapped file would count every page around each one touched as resident.
unsigned long ReadFontFile(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                           unsigned long count) {
    // A call with no count is a seek: the offset only has to be within the file.
    if (count == 0) return offset <= stream->size ? 0 : 1;
    unsigned long done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(int(stream->descriptor.value), buffer + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<unsigned long>(n);
    }
    return done;
}

// FreeType calls this when the face is done with, or when opening it failed.
void CloseFontFile(FT_Stream stream) {
    ::close(int(stream->descriptor.value));
    delete stream;
}

}  // namespace

std::shared_ptr<FreeTypeLibrary> FreeTypeLibrary::Create() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "fonts: FreeType could not be initialised\n");
        return nullptr;
    }
    return std::shared_ptr<FreeTypeLibrary>(new FreeTypeLibrary(library));
}

FreeTypeLibrary::~FreeTypeLibrary() {
    FT_Done_FreeType(library_);
}

bool FreeTypeLibrary::Readable(const std::string& path) {
    auto known = readable_.find(path);
    if (known != readable_.end()) return known->second;
    // A file that failed is remembered, so that it is reported once.
    struct stat info {};
    const bool readable = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
                          uint64_t(info.st_size) <= kMaxFontFileBytes && ::access(path.c_str(), R_OK) == 0;
    if (!readable)
        std::fprintf(stderr,
                     "fonts: cannot read the font file %s (the package fonts-dejavu-core provides it)\n",
                     path.c_str());
    return readable_.emplace(path, readable).first->second;
}

FT_Face FreeTypeLibrary::OpenFace(const std::string& path) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Readable(path)) return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || uint64_t(info.st_size) > kMaxFontFileBytes) {
        if (fd >= 0) ::close(fd);
        std::fprintf(stderr, "fonts: cannot read the font file %s\n", path.c_str());
        return nullptr;
    }
    auto* stream = new FT_StreamRec{};
    stream->size = static_cast<unsigned long>(info.st_size);
    stream->descriptor.value = fd;
    stream->read = ReadFontFile;
    stream->close = CloseFontFile;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    FT_Face face = nullptr;
    // FreeType closes the stream, through CloseFontFile, whether the face opens or not.
    if (FT_Open_Face(library_, &args, 0, &face) != 0) {
        std::fprintf(stderr, "fonts: %s is not a font FreeType can read\n", path.c_str());
        return nullptr;
    }
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        std::fprintf(stderr, "fonts: %s is not a scalable font\n", path.c_str());
        return nullptr;
    }
    return face;
}

void FreeTypeLibrary::CloseFace(FT_Face face) {
    if (!face) return;
    std::lock_guard<std::mutex> hold(lock_);
    FT_Done_Face(face);
}

}  // namespace platform::gdi
