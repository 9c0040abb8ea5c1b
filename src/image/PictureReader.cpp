/*
 * Maps a picture file and hands its bytes to the first decoder whose format check accepts them.
 */
#include "image/PictureReader.h"

#include "image/BmpReader.h"
#include "image/GifReader.h"
#include "image/MappedFile.h"
#include "image/PngReader.h"
#include "core/CommandError.h"

#include <optional>

namespace qm {

Bitmap decodePicture(std::span<const std::uint8_t> file, const ReadLimits& limits)
{
    if (looksLikePng(file)) return readPng(file, limits);
    if (looksLikeGif(file)) return readGif(file, limits);
    if (looksLikeBmp(file)) return readBmp(file, limits);
    throw CommandError("not a BMP, GIF or PNG file");
}

Bitmap readPicture(const std::string& path, const ReadLimits& limits)
{
    // Declared outside the try because the mapping must outlive it: decoding reads its bytes.
    std::optional<MappedFile> file;
    try {
        file.emplace(path);
    } catch (const CommandError& e) {
        throw CommandError("Cannot read " + path + ": " + e.what());
    }
    // Decoding errors pass through without the path prefix.
    return decodePicture(file->bytes(), limits);
}

}  // namespace qm
