#pragma once

// Independent decoding of the files the writers make, straight through libpng, giflib and
// zlib, so that the tests do not read files back with the program's own code.

#include "image/Bitmap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm::test {

struct PngFacts {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    std::vector<int> rowFilters;  // the filter byte of every row
};

// Reads IHDR and inflates the IDAT stream to list each row's filter byte (palette and RGB rows).
PngFacts pngFacts(const std::string& path);

// Decodes a palette PNG or a GIF's first frame with its library into an 8-bit bitmap
// carrying the file's colour table as palette; an RGB PNG gives a 24-bit bitmap.
Bitmap decodePng(const std::string& path);
// Decodes any file Qt reads (BMP among them) into a 32-bit bitmap.
Bitmap decodeWithQt(const std::string& path);

struct GifFacts {
    int imageCount = 0;
    bool hasGlobalTable = false, hasLocalTable = false;
    std::vector<Color> globalTable;
};
GifFacts gifFacts(const std::string& path);
Bitmap decodeGif(const std::string& path);

std::vector<std::uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::string& text);

// The colour of every pixel equals in both bitmaps (formats and palettes may differ).
bool sameColors(const Bitmap& a, const Bitmap& b);

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::vector<std::string> entries() const;

private:
    std::string dir_;
};

}  // namespace qm::test
