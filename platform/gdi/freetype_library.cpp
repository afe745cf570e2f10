#include "platform/gdi/freetype_library.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace platform::gdi {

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
    // FreeType maps the file read-only: only the tables and glyphs used are ever read in, and
    // their pages are shared with every other process using the font.
    FT_Face face = nullptr;
    if (FT_New_Face(library_, path.c_str(), 0, &face) != 0) {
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
