// One FreeType library for the process, the font files it reads, and the faces it opens.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace platform::gdi {

// Font files are trusted system files, yet a damaged or huge one must not take the process
// down: DejaVu's largest file is under 1 MiB.
constexpr size_t kMaxFontFileBytes = size_t(32) << 20;

// FreeType allows faces of one library to be used from several threads at once as long as
// each face is used by one thread at a time and opening and closing faces is serialised;
// this class does the latter, FontInstance the former.
class FreeTypeLibrary {
  public:
    // Null (with a message on stderr) when FreeType cannot start.
    static std::shared_ptr<FreeTypeLibrary> Create();
    ~FreeTypeLibrary();
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

    // Opens a face of the file at `path`. Null when the file
    // cannot be read or is not a font; the first failure for a path is reported on stderr.
    // The face stays valid until CloseFace, even if the library's owners let go of it first,
    // as long as the caller holds a reference to this library.
    FT_Face OpenFace(const std::string& path);
    void CloseFace(FT_Face face);

  private:
    explicit FreeTypeLibrary(FT_Library library) : library_(library) {}
    // Whether the file at `path` can be opened as a font file; checked once per path.
    bool Readable(const std::string& path);

    std::mutex lock_;
    FT_Library library_;
    std::map<std::string, bool> readable_;
};

}  // namespace platform::gdi
