/*
 * Reads saved PNG, GIF and BMP files for the tests and turns them into plain facts or into a
 * Bitmap that can be compared. pngFacts walks the chunks by hand, since libpng hands out rows
 * whose filters are already undone; the decode functions leave the work to a library and copy the
 * rows into a matching pixel format. A file that cannot be decoded surfaces as std::runtime_error.
 * sameColors then compares two results by colour, and TempFolder gives the files a place to live
 * during a test.
 */
#include "FileDecoding.h"

#include <QImage>

#include <gif_lib.h>
#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <csetjmp>
#include <stdexcept>

namespace qm::test {

namespace {

// The first byte is widened before its shift because a value of 0x80 or more moved up 24 bits does
// not fit a signed int. The bytes 00 00 01 40 give 320.
std::uint32_t bigEndian(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

}  // namespace

std::vector<std::uint8_t> readBytes(const std::string& path)
{
    // The stream is not checked, so a file that cannot be opened reads as an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

PngFacts pngFacts(const std::string& path)
{
    const auto bytes = readBytes(path);
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0) throw std::runtime_error("not a PNG");
    PngFacts facts;
    std::vector<std::uint8_t> idat;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, hence the 12
    // added to the length. The 13-byte IHDR at offset 8 puts the next chunk at 33.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = bigEndian(&bytes[at]);
        const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
        const std::uint8_t* data = &bytes[at + 8];
        if (type == "IHDR") {
            facts.width = bigEndian(data);
            facts.height = bigEndian(data + 4);
            facts.bitDepth = data[8];
            facts.colorType = data[9];
            facts.interlace = data[12];
        } else if (type == "IDAT") {
            idat.insert(idat.end(), data, data + length);
        }
        at += 12 + length;
    }
    // Each row starts with its filter byte, the 1 added here. At 8 bits per sample and without
    // interlacing, a 30-pixel row takes 91 bytes in RGB and 31 with a palette.
    const std::size_t rowBytes = std::size_t(facts.width) * (facts.colorType == 2 ? 3 : 1) + 1;
    std::vector<std::uint8_t> raw(rowBytes * facts.height);
    uLongf size = uLongf(raw.size());
    // IDAT chunks are pieces of one zlib stream, so they are inflated only after joining. The size
    // goes in as the buffer's capacity and comes back as the bytes written; a shorter result means
    // that rows are missing.
    if (uncompress(raw.data(), &size, idat.data(), uLong(idat.size())) != Z_OK || size != raw.size())
        throw std::runtime_error("bad IDAT stream");
    for (std::uint32_t y = 0; y < facts.height; ++y) facts.rowFilters.push_back(raw[y * rowBytes]);
    return facts;
}

Bitmap decodePng(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot open " + path);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // An error in the libpng calls below jumps back to this point, so this branch has to release
    // both structures and the file before it throws.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        throw std::runtime_error("libpng cannot read " + path);
    }
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_colorp plte = nullptr;
    int count = 0;
    // Without a PLTE chunk the count stays 0 and the palette stays empty, as suits an RGB file.
    png_get_PLTE(png, info, &plte, &count);
    std::vector<Color> palette;
    for (int i = 0; i < count; ++i) palette.push_back(rgb(plte[i].red, plte[i].green, plte[i].blue));
    const int w = int(png_get_image_width(png, info)), h = int(png_get_image_height(png, info));
    const bool rgbFile = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB;
    Bitmap out(w, h, rgbFile ? PixelFormat::Bit24 : PixelFormat::Bit8, palette);
    png_bytepp rows = png_get_rows(png, info);
    for (int y = 0; y < h; ++y) {
        if (!rgbFile) std::memcpy(out.row(y), rows[y], std::size_t(w));
        for (int x = 0; rgbFile && x < w; ++x) {
            // PNG stores red first and a Bit24 row stores blue first, so the outer two bytes
            // change places.
            out.row(y)[3 * x] = rows[y][3 * x + 2];
            out.row(y)[3 * x + 1] = rows[y][3 * x + 1];
            out.row(y)[3 * x + 2] = rows[y][3 * x];
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

namespace {

// Owns the giflib handle for one decoding call; pointers taken from it die with this object.
struct Gif {
    explicit Gif(const std::string& path)
    {
        int error = 0;
        file = DGifOpenFileName(path.c_str(), &error);
        if (!file || DGifSlurp(file) != GIF_OK) throw std::runtime_error("giflib cannot read " + path);
    }
    ~Gif() { DGifCloseFile(file, nullptr); }
    GifFileType* file = nullptr;
};

std::vector<Color> tableOf(const ColorMapObject* map)
{
    std::vector<Color> table;
    for (int i = 0; map && i < map->ColorCount; ++i) table.push_back(rgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
    return table;
}

}  // namespace

GifFacts gifFacts(const std::string& path)
{
    Gif gif(path);
    GifFacts facts;
    facts.imageCount = gif.file->ImageCount;
    facts.hasGlobalTable = gif.file->SColorMap != nullptr;
    facts.globalTable = tableOf(gif.file->SColorMap);
    for (int i = 0; i < gif.file->ImageCount; ++i) facts.hasLocalTable |= gif.file->SavedImages[i].ImageDesc.ColorMap != nullptr;
    return facts;
}

Bitmap decodeGif(const std::string& path)
{
    Gif gif(path);
    const SavedImage& frame = gif.file->SavedImages[0];
    // A frame's own table takes precedence over the global one, as the GIF format has it.
    const auto table = tableOf(frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif.file->SColorMap);
    Bitmap out(frame.ImageDesc.Width, frame.ImageDesc.Height, PixelFormat::Bit8, table);
    // giflib packs the pixels one byte each with no padding, so row y starts at y times the width;
    // the Bitmap's rows are addressed through row().
    for (int y = 0; y < out.height(); ++y) std::memcpy(out.row(y), frame.RasterBits + std::size_t(y) * std::size_t(out.width()), std::size_t(out.width()));
    return out;
}

Bitmap decodeWithQt(const std::string& path)
{
    const QImage image = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    // Converting a null image gives a null image, so one check covers a failed load and a failed
    // conversion.
    if (image.isNull()) throw std::runtime_error("Qt cannot read " + path);
    Bitmap out(image.width(), image.height(), PixelFormat::Bit32);
    for (int y = 0; y < out.height(); ++y) std::memcpy(out.row(y), image.constScanLine(y), std::size_t(out.width()) * 4);
    return out;
}

bool sameColors(const Bitmap& a, const Bitmap& b)
{
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-save-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so the name is taken from pattern after the call.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> TempFolder::entries() const
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; sorting lets tests compare with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qm::test
