#pragma once

#include "core/Progress.h"
#include "image/Bitmap.h"
#include "image/PngRowFilters.h"

#include <string>

namespace qm {

struct PngOptions {
    int compressionLevel = 9;
    PngRowFilter filter = PngRowFilter::PerRow;
    // Rows are filtered and compressed in bands of about this many bytes, on every core;
    // 0 makes the whole image one band (one thread). The file's bytes depend on this
    // value, never on the number of cores.
    std::size_t bandBytes = std::size_t(1) << 21;
    // How many earlier places deflate tries for each match; 0 keeps the level's own search.
    int searchDepth = 0;
    // 0 deflates with zlib at compressionLevel; 4 or 6 with our own encoder
    // (image/LongMatchDeflate), taking matches of at least that many bytes.
    int minMatch = 0;
};

// Palette files: our own deflate with matches of four bytes or more (three when close by)
// and a search of 4096 places: on screen pictures as small as zlib's level 9 makes them,
// in about 60% of its time.
inline constexpr PngOptions PalettePngOptions{9, PngRowFilter::PerRow, std::size_t(1) << 21, 4096, 4};

// True-colour files: our own deflate with matches of six bytes or more and a search of 64
// places. On screen pictures with photographs the files come out smaller than zlib's level
// 8 with its filtered strategy makes them, and than what ImageMagick writes by default, in
// about a third of zlib's time.
inline constexpr int TrueColourPngLevel = 8;
inline constexpr PngOptions TrueColourPngOptions{TrueColourPngLevel, PngRowFilter::PerRow, std::size_t(1) << 21, 64, 6};

// Writes an 8-bit bitmap as a PNG palette image: colour type 3, bit depth 8, not
// interlaced, its palette as PLTE, row filters None or Up only. The target is replaced only
// when the file is complete; failures raise CommandError. Reports its rows to progress.
void writePngFile(const Bitmap& indexed8, const std::string& path, const PngOptions& options = PalettePngOptions,
                  Progress& progress = unwatchedProgress());

// Writes any bitmap as a true-colour PNG image: colour type 2, 8 bits per channel, not
// interlaced, every pixel's colour exactly.
void writePngRgbFile(const Bitmap& picture, const std::string& path, const PngOptions& options = TrueColourPngOptions,
                     Progress& progress = unwatchedProgress());

}  // namespace qm
