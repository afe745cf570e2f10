#include "platform/gdi/freetype_library.h"

#include <cstdio>
#include <fstream>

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

const std::vector<FT_Byte>* FreeTypeLibrary::FileBytes(const std::string& path) {
    auto found = files_.find(path);
    if (found != files_.end()) return found->second.get();
    // A file that failed is remembered as empty, so that it is reported once.
    auto bytes = std::make_unique<std::vector<FT_Byte>>();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
    if (size > 0 && uint64_t(size) <= kMaxFontFileBytes) {
        bytes->resize(size_t(size));
        in.seekg(0);
        if (!in.read(reinterpret_cast<char*>(bytes->data()), size)) bytes->clear();
    }
    if (bytes->empty())
        std::fprintf(stderr,
                     "fonts: cannot read the font file %s (the package fonts-dejavu-core provides it)\n",
                     path.c_str());
    return files_.emplace(path, std::move(bytes)).first->second.get();
}

FT_Face FreeTypeLibrary::OpenFace(const std::string& path) {
    std::lock_guard<std::mutex> hold(lock_);
    const std::vector<FT_Byte>* bytes = FileBytes(path);
    if (bytes->empty()) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library_, bytes->data(), FT_Long(bytes->size()), 0, &face) != 0) {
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
