#pragma once

#include "image/Bitmap.h"

#include <string>

namespace qm {

// Which of the two allowed row filters (None and Up) each row gets.
enum class PngRowFilter {
    PerRow,   // per row, the one our estimate of the compressed size favours
    None,
    Up,
    Library,  // libpng's own choice between None and Up
};

struct PngOptions {
    int compressionLevel = 9;
    PngRowFilter filter = PngRowFilter::PerRow;
};

// Writes an 8-bit bitmap as a PNG palette image: colour type 3, bit depth 8, not
// interlaced, its palette as PLTE, row filters None or Up only. The target is replaced only
// when the file is complete; failures raise CommandError.
void writePngFile(const Bitmap& indexed8, const std::string& path, const PngOptions& options = {});

}  // namespace qm
