/*
 * Encodes an 8-bit bitmap through giflib into an AtomicFile. Input checks and the colour map come
 * first, so bad input fails before the file object is made. Then follow the screen descriptor, the
 * image descriptor, the rows from top to bottom and the closing of the encoder, with the commit
 * last. giflib delivers its bytes through writeBytes, which finds the AtomicFile in UserData.
 */
#include "image/GifWriter.h"

#include "image/AtomicFile.h"
#include "image/GifLibrary.h"
#include "core/CommandError.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qm {

namespace {

struct MapDeleter {
    const GifLibrary* lib;
    void operator()(ColorMapObject* map) const { lib->freeMapObject(map); }
};

// Closes the encoder on every path; a failed close after the data is out is reported.
struct GifCloser {
    const GifLibrary* lib;
    void operator()(GifFileType* gif) const { lib->closeWrite(gif, nullptr); }
};

int writeBytes(GifFileType* gif, const GifByteType* data, int size)
{
    auto* file = static_cast<AtomicFile*>(gif->UserData);
    // The count really written goes back, so that giflib can notice a short write.
    return int(std::fwrite(data, 1, std::size_t(size), file->stream()));
}

int tableBits(std::size_t colors)
{
    // Starts at 1 and grows until the table is large enough: 5 colours need 3 bits, 256 need 8.
    int bits = 1;
    while ((std::size_t(1) << bits) < colors) ++bits;
    return bits;
}

}  // namespace

void writeGifFile(const Bitmap& indexed8, const std::string& path)
{
    if (indexed8.format() != PixelFormat::Bit8) throw CommandError("Only 8-bit pictures can be written as GIF");
    if (indexed8.empty()) throw CommandError("Cannot write an empty picture as GIF");
    if (indexed8.width() > 0xFFFF || indexed8.height() > 0xFFFF) throw CommandError("The picture is too large for a GIF file");
    const GifLibrary* lib = gifLibrary();
    if (!lib) throw CommandError(std::string("GIF files cannot be written: giflib (") + GifLibrary::Name + ") is not installed");
    const auto& palette = indexed8.palette();
    const int bits = tableBits(std::max<std::size_t>(palette.size(), 2));
    std::unique_ptr<ColorMapObject, MapDeleter> map(lib->makeMapObject(1 << bits, nullptr), MapDeleter{lib});
    if (!map) throw std::bad_alloc();
    // With 5 palette colours the map has 8 entries, and entries 5 to 7 become black.
    for (int i = 0; i < map->ColorCount; ++i) {
        const Color c = std::size_t(i) < palette.size() ? palette[std::size_t(i)] : Black;
        map->Colors[i] = GifColorType{GifByteType(redOf(c)), GifByteType(greenOf(c)), GifByteType(blueOf(c))};
    }

    AtomicFile file(path);
    int error = 0;
    // Declared after file, so when an error unwinds, the encoder is closed while the AtomicFile it
    // writes to still exists.
    std::unique_ptr<GifFileType, GifCloser> gif(lib->openWrite(&file, writeBytes, &error), GifCloser{lib});
    if (!gif) file.fail();
    lib->setGifVersion(gif.get(), false);
    const int w = indexed8.width(), h = indexed8.height();
    if (lib->putScreenDesc(gif.get(), w, h, bits, 0, map.get()) == GIF_ERROR) file.fail();
    if (lib->putImageDesc(gif.get(), 0, 0, w, h, false, nullptr) == GIF_ERROR) file.fail();
    // giflib masks the line it is given in place, so it gets a copy of each row.
    std::vector<GifPixelType> line(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        std::memcpy(line.data(), indexed8.row(y), line.size());
        if (lib->putLine(gif.get(), line.data(), w) == GIF_ERROR) file.fail();
    }
    // Closing writes the last bytes, so it must precede the commit. release() keeps GifCloser,
    // which ignores the result, from closing the encoder a second time.
    const int closed = lib->closeWrite(gif.release(), &error);
    if (closed == GIF_ERROR) file.fail();
    file.commit();
}

}  // namespace qm
