/*
 * Turns a TIFF file lying in memory into a 24-bit bitmap. The caller first tests the four leading
 * bytes, then has the file's length worked out by a walk over its first directory, and passes that
 * length on to the decoder. The walk reads the bytes directly; decoding goes through libtiff,
 * bound at run time, which reads the same memory through stream callbacks. The length bounds both
 * those callbacks and the check of the strip data, so a change to the walk also changes what can
 * be decoded.
 */
#include "scan/TiffImage.h"

#include "image/ReadLimits.h"
#include "core/LoadedLibrary.h"
#include "scan/PackedDib.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qm {

namespace {

// Beyond this a size read from the file is taken for damage, not for an image.
constexpr std::uint64_t MostBytes = std::uint64_t(1) << 31;

// Reads numbers in the file's own byte order, settled once by its first byte. It knows no length
// and keeps only the pointer, so offsets and lifetime are up to the caller.
class Fields {
public:
    explicit Fields(const std::uint8_t* d) : d_(d), little_(d[0] == 'I') {}
    std::uint32_t u16(std::uint64_t at) const
    {
        // Joined byte by byte, so neither alignment nor the machine's byte order matters: 2A 00
        // after 'I' and 00 2A after 'M' both give 42.
        return little_ ? d_[at] | d_[at + 1] << 8 : d_[at] << 8 | d_[at + 1];
    }
    std::uint32_t u32(std::uint64_t at) const
    {
        const std::uint32_t lo = u16(at), hi = u16(at + 2);
        // lo is the half at the lower address, which in a big-endian file is the upper half of the
        // number.
        return little_ ? lo | hi << 16 : lo << 16 | hi;
    }

private:
    const std::uint8_t* d_;
    bool little_;
};

// Bytes per value of a TIFF field type. An unknown type gives 0, so its field adds nothing beyond
// its own directory entry.
std::uint64_t typeSize(std::uint32_t type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;  // bytes, text, undefined
    case 3: case 8: return 2;                  // shorts
    case 4: case 9: case 11: return 4;         // longs, floats
    case 5: case 10: case 12: return 8;        // rationals, doubles
    default: return 0;
    }
}

// Memory read by libtiff through its client interface.
struct Stream {
    const std::uint8_t* data;
    toff_t size;
    // May lie past size after a seek; reads there return 0 bytes.
    toff_t at = 0;
};

tmsize_t readProc(thandle_t h, void* buffer, tmsize_t n)
{
    auto* s = static_cast<Stream*>(h);
    // toff_t is unsigned, so the position is compared before subtracting. With size 100 and at 90,
    // a request for 20 bytes gets 10.
    const toff_t count = std::min<toff_t>(toff_t(n), s->at < s->size ? s->size - s->at : 0);
    std::memcpy(buffer, s->data + s->at, count);
    s->at += count;
    return tmsize_t(count);
}
tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }
toff_t seekProc(thandle_t h, toff_t offset, int whence)
{
    auto* s = static_cast<Stream*>(h);
    const toff_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? s->size : 0;
    s->at = base + offset;
    return s->at;
}
// Nothing to release: the stream is a local of decodeTiff and the bytes belong to its caller.
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<Stream*>(h)->size; }

// Keeps the first error only, cut to 255 characters, as later ones tend to follow from it.
// Returning 1 tells libtiff that the message is dealt with, so its global handler stays silent.
int keepError(TIFF*, void* user, const char*, const char* format, va_list args)
{
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    auto* message = static_cast<std::string*>(user);
    if (message->empty()) *message = text;
    return 1;
}
int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff, loaded when the first TIFF image arrives: only scanners send them, and a program that
// never scans does not pay for the library and the codecs it brings at every start.
struct TiffLibrary {
    // decltype takes the signatures from tiffio.h without referring to the functions themselves,
    // so the program needs no link to libtiff.
    decltype(&::TIFFOpenOptionsAlloc) openOptionsAlloc = nullptr;
    decltype(&::TIFFOpenOptionsFree) openOptionsFree = nullptr;
    decltype(&::TIFFOpenOptionsSetErrorHandlerExtR) setErrorHandler = nullptr;
    decltype(&::TIFFOpenOptionsSetWarningHandlerExtR) setWarningHandler = nullptr;
    decltype(&::TIFFClientOpenExt) clientOpen = nullptr;
    decltype(&::TIFFClose) close = nullptr;
    decltype(&::TIFFGetField) getField = nullptr;
    decltype(&::TIFFIsTiled) isTiled = nullptr;
    decltype(&::TIFFNumberOfStrips) numberOfStrips = nullptr;
    decltype(&::TIFFNumberOfTiles) numberOfTiles = nullptr;
    decltype(&::TIFFReadRGBAImageOriented) readRgbaImage = nullptr;
    // The pointers above are valid only while the library stays loaded.
    std::unique_ptr<LoadedLibrary> library;

    // The library with all its entry points, or null when it is missing or too old.
    static const TiffLibrary* get()
    {
        // Tried once per run: a failure is remembered as null, and later calls do not try again.
        static const std::unique_ptr<TiffLibrary> loaded =
            LoadedLibrary::loadTable<TiffLibrary>({"libtiff.so.6"}, [](const LoadedLibrary& l, TiffLibrary& t) {
                return l.find("TIFFOpenOptionsAlloc", t.openOptionsAlloc) && l.find("TIFFOpenOptionsFree", t.openOptionsFree) &&
                       l.find("TIFFOpenOptionsSetErrorHandlerExtR", t.setErrorHandler) &&
                       l.find("TIFFOpenOptionsSetWarningHandlerExtR", t.setWarningHandler) &&
                       l.find("TIFFClientOpenExt", t.clientOpen) && l.find("TIFFClose", t.close) &&
                       l.find("TIFFGetField", t.getField) && l.find("TIFFIsTiled", t.isTiled) &&
                       l.find("TIFFNumberOfStrips", t.numberOfStrips) && l.find("TIFFNumberOfTiles", t.numberOfTiles) &&
                       l.find("TIFFReadRGBAImageOriented", t.readRgbaImage);
            });
        return loaded.get();
    }
};

// True when every strip (or tile) of the image has bytes, all of them within the size given.
bool dataWithin(const TiffLibrary& lib, TIFF* tiff, std::size_t size)
{
    const bool tiled = lib.isTiled(tiff) != 0;
    const std::uint32_t pieces = tiled ? lib.numberOfTiles(tiff) : lib.numberOfStrips(tiff);
    const std::uint64_t* offsets = nullptr;
    const std::uint64_t* counts = nullptr;
    // The arrays belong to the TIFF handle and must not be freed here.
    if (!lib.getField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) ||
        !lib.getField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets || !counts)
        return false;
    // The count is compared with the room left after the offset, as offset plus count could wrap.
    // With size 1000, offset 900 and count 200, 200 exceeds 100 and the image is refused.
    for (std::uint32_t i = 0; i < pieces; ++i)
        if (counts[i] == 0 || offsets[i] > size || counts[i] > size - offsets[i]) return false;
    return pieces > 0;
}

}  // namespace

// The 42 must be written in the order the letters announce. BigTIFF, which carries 43, is not
// accepted.
bool isTiff(const std::uint8_t* d)
{
    return (d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) || (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42);
}

std::size_t tiffSize(const std::uint8_t* d)
{
    const Fields f(d);
    // The header's 8 bytes, and the whole answer when the directory offset is unusable.
    std::uint64_t end = 8;
    const std::uint64_t ifd = f.u32(4);
    if (ifd < 8 || ifd > MostBytes) return std::size_t(end);
    const std::uint32_t entries = f.u16(ifd);
    // A two-byte entry count, 12 bytes per entry and the four-byte offset of the next directory:
    // 10 entries at offset 8 end at 134.
    end = ifd + 2 + 12 * std::uint64_t(entries) + 4;
    // Strip (or tile) offsets and byte counts: where they are and what type they have.
    struct Array {
        std::uint32_t type = 0, count = 0;
        std::uint64_t at = 0;
        std::uint64_t value(const Fields& f, std::uint32_t i) const { return type == 3 ? f.u16(at + 2 * i) : f.u32(at + 4 * i); }
    } offsets, counts;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint64_t e = ifd + 2 + 12 * std::uint64_t(i);
        const std::uint32_t tag = f.u16(e), type = f.u16(e + 2), count = f.u32(e + 4);
        const std::uint64_t bytes = typeSize(type) * count;
        // Values of up to four bytes sit in the entry itself, longer ones where it points: two
        // shorts are inline, three are elsewhere.
        const std::uint64_t at = bytes > 4 ? f.u32(e + 8) : e + 8;
        if (bytes > MostBytes || at > MostBytes) return std::size_t(end);
        end = std::max(end, at + bytes);
        // Strips and tiles share one pair of arrays. They are measured after the loop, when both
        // offsets and counts are known.
        if ((tag == 273 || tag == 324) && (type == 3 || type == 4)) offsets = {type, count, at};
        if ((tag == 279 || tag == 325) && (type == 3 || type == 4)) counts = {type, count, at};
    }
    // Only offsets that have a matching count are used. A piece ending beyond MostBytes is left
    // out instead of stretching the size.
    for (std::uint32_t i = 0; i < std::min(offsets.count, counts.count); ++i) {
        const std::uint64_t stripEnd = offsets.value(f, i) + counts.value(f, i);
        if (stripEnd <= MostBytes) end = std::max(end, stripEnd);
    }
    return std::size_t(end);
}

Bitmap decodeTiff(const std::uint8_t* data, std::size_t size)
{
    const TiffLibrary* lib = TiffLibrary::get();
    if (!lib) throw PackedDibError("Native TIFF image cannot be read: libtiff (libtiff.so.6) is not installed");
    std::string message;
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(lib->openOptionsAlloc(), lib->openOptionsFree);
    lib->setErrorHandler(options.get(), keepError, &message);
    lib->setWarningHandler(options.get(), ignoreWarning, nullptr);
    // Like message, declared before the handle and so destroyed after it: closing may still call
    // back into both.
    Stream stream{data, toff_t(size)};
    // "m": read through the stream, never by mapping a file.
    std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(lib->clientOpen("native image", "rm", &stream, readProc, writeProc,
                                                                seekProc, closeProc, sizeProc, nullptr, nullptr,
                                                                options.get()),
                                               lib->close);
    // Always throws, so the code after each call can rely on the condition tested.
    const auto fail = [&](const char* what) {
        throw PackedDibError(std::string("Native TIFF image ") + what + (message.empty() ? "" : ": " + message));
    };
    if (!tiff) fail("cannot be read");
    // Stay 0 when the file lacks the tag, which the size check refuses.
    std::uint32_t width = 0, height = 0;
    lib->getField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    lib->getField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    const ReadLimits limits;
    if (width == 0 || height == 0 || width > limits.maxWidth || height > limits.maxHeight ||
        std::int64_t(width) * height > limits.maxPixels)
        fail("has no pixels or an invalid size");
    // A file cut short, or one whose directory names more image data than it holds, is refused
    // before the pixels are allocated.
    if (!dataWithin(*lib, tiff.get(), size)) fail("has image data missing or beyond its end");

    std::vector<std::uint32_t> raster(std::size_t(width) * height);
    // The orientation puts the top row first in raster; the final 1 makes libtiff stop at the
    // first error instead of carrying on with a partial image.
    if (!lib->readRgbaImage(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 1)) fail("cannot be read");
    Bitmap image(int(width), int(height), PixelFormat::Bit24);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t* src = raster.data() + std::size_t(y) * width;
        std::uint8_t* dst = image.row(int(y));
        for (std::uint32_t x = 0; x < width; ++x) {
            // Bytes go in as blue, green, red; the raster's alpha is dropped.
            dst[3 * x] = std::uint8_t(TIFFGetB(src[x]));
            dst[3 * x + 1] = std::uint8_t(TIFFGetG(src[x]));
            dst[3 * x + 2] = std::uint8_t(TIFFGetR(src[x]));
        }
    }
    return image;
}

}  // namespace qm
