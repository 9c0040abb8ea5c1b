// The quick route for plain 8-bit RGB and RGBA files against libpng: the same pixels for every
// row filter, width and chunk layout, and the same failure for every damaged file.
#include "SuiteFiles.h"

#include "core/CommandError.h"
#include "image/MappedFile.h"
#include "image/PngReader.h"
#include "image/PngRgbReader.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What a reader made of a file: the pixels, or the message it failed with.
struct Outcome {
    // Empty if the reader threw; failure then holds the message and is otherwise empty.
    std::optional<Bitmap> bitmap;
    std::string failure;
};

template <typename Read>
Outcome outcomeOf(Read read)
{
    // Only CommandError becomes an outcome. Any other exception passes through and fails the test
    // that called.
    try {
        return {read(), ""};
    } catch (const CommandError& e) {
        return {std::nullopt, e.what()};
    }
}

// Runs the same bytes through readPng and through libpng alone and compares the results. Since the
// messages must be equal too, a change of wording in one reader has to be made in the other.
void expectSameOutcome(std::span<const std::uint8_t> file)
{
    const Outcome ours = outcomeOf([&] { return readPng(file); });
    const Outcome reference = outcomeOf([&] { return readPngByLibpng(file); });
    ASSERT_EQ(ours.failure, reference.failure);
    // Guards the dereference of reference.bitmap below, since a failed ASSERT leaves the function.
    ASSERT_EQ(ours.bitmap.has_value(), reference.bitmap.has_value());
    if (ours.bitmap) {
        EXPECT_TRUE(ours.bitmap->samePixels(*reference.bitmap));
    }
}

void putBigEndian(Bytes& out, std::uint32_t v)
{
    // Highest byte first, as PNG wants it: 13 becomes 0, 0, 0, 13.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

// Appends length, type, data and checksum, so a chunk takes 12 bytes more than its data. The
// damage test computes its offsets from this.
void putChunk(Bytes& out, const char* type, const Bytes& data)
{
    // The length counts the data alone, whereas the checksum below covers the type and the data.
    putBigEndian(out, std::uint32_t(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    putBigEndian(out, libdeflate_crc32(0, typed.data(), typed.size()));
}

// PNG's Paeth predictor from the left (a), upper (b) and upper left (c) samples: the one nearest
// to a + b - c wins, and ties go to a, then b. For 10, 20 and 15 the estimate is 15, the distances
// are 5, 5 and 0, and the result is 15.
int paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// An 8-bit RGB (3 channels) or RGBA (4) PNG of random pixels, row y filtered with filters[y % n],
// its image data cut into IDAT chunks of idatSize bytes. pixels receives the samples, R first.
Bytes encodePng(int width, int height, int channels, const std::vector<int>& filters, std::size_t idatSize,
                Bytes& pixels, unsigned seed)
{
    // The same seed gives the same file again, so a failure can be repeated.
    std::mt19937 random(seed);
    const std::size_t rowBytes = std::size_t(width) * channels;
    pixels.resize(rowBytes * height);
    // Runs of repeated pixels beside noise, so that every predictor wins somewhere.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = random() % 3 == 0 && i >= std::size_t(channels) ? pixels[i - channels] : std::uint8_t(random());
    Bytes filtered;
    for (int y = 0; y < height; ++y) {
        const int filter = filters[std::size_t(y) % filters.size()];
        // Each row starts with its filter type, so it takes rowBytes + 1 bytes in the stream.
        filtered.push_back(std::uint8_t(filter));
        const std::uint8_t* row = pixels.data() + y * rowBytes;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // Neighbours are whole pixels away, hence the step by channels, and those outside the
            // picture count as 0. They are taken from the raw samples, which a decoder has rebuilt
            // by the time it needs them.
            const int a = i >= std::size_t(channels) ? row[i - channels] : 0;
            const int b = y > 0 ? row[i - rowBytes] : 0;
            const int c = y > 0 && i >= std::size_t(channels) ? row[i - rowBytes - channels] : 0;
            // The average is formed in int, so 200 and 100 give 150 without losing the carry. A
            // type outside 1 to 4 predicts 0, which lets a caller write a row with an invalid type
            // such as 5.
            const int predictor = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? paeth(a, b, c) : 0;
            // The difference wraps modulo 256: 10 - 250 is stored as 16, and the decoder's 250 +
            // 16 wraps back to 10.
            filtered.push_back(std::uint8_t(row[i] - predictor));
        }
    }
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    // Room for the worst case; the next line compresses into it and then shrinks it to the size
    // really used.
    Bytes stream(libdeflate_zlib_compress_bound(compressor, filtered.size()));
    stream.resize(libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), stream.data(), stream.size()));
    libdeflate_free_compressor(compressor);

    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBigEndian(header, std::uint32_t(width));
    putBigEndian(header, std::uint32_t(height));
    // Bit depth 8, colour type 2 for RGB or 6 for RGBA, then compression method, filter method and
    // interlacing, all 0.
    header.insert(header.end(), {8, std::uint8_t(channels == 3 ? 2 : 6), 0, 0, 0});
    putChunk(file, "IHDR", header);
    // An ancillary chunk that a reader has to step over before it reaches the image data.
    putChunk(file, "tEXt", Bytes{'a', 0, 'b'});
    // The last chunk takes what is left: 20 bytes with an idatSize of 7 give chunks of 7, 7 and 6.
    for (std::size_t at = 0; at < stream.size(); at += idatSize)
        putChunk(file, "IDAT", Bytes(stream.data() + at, stream.data() + std::min(stream.size(), at + idatSize)));
    putChunk(file, "IEND", {});
    return file;
}

TEST(PngQuickRoute, EveryFilterWidthAndChunkLayoutGivesTheEncodedPixels)
{
    // Each filter alone, then all five in turn; over 9 rows the last run uses types 0 to 4 and
    // then 0 to 3.
    const std::vector<std::vector<int>> filterRuns = {{0}, {1}, {2}, {3}, {4}, {0, 1, 2, 3, 4}};
    unsigned seed = 1;
    for (const int channels : {3, 4})
        for (const int width : {1, 2, 3, 5, 6, 17, 64})
            for (const auto& filters : filterRuns)
                for (const std::size_t idatSize : {std::size_t(7), std::size_t(1) << 20}) {
                    SCOPED_TRACE(testing::Message() << channels << " channels, width " << width << ", filter "
                                                    << filters.front() << " of " << filters.size() << ", IDAT "
                                                    << idatSize);
                    Bytes pixels;
                    // The seed advances with each file, so each combination gets pixels of its
                    // own.
                    const Bytes file = encodePng(width, 9, channels, filters, idatSize, pixels, seed++);
                    const std::optional<Bitmap> quick = readPngRgb(file, {});
                    // An empty result means that the quick route did not take the file, which
                    // would be wrong for any of these.
                    ASSERT_TRUE(quick.has_value());
                    EXPECT_EQ(quick->format(), channels == 3 ? PixelFormat::Bit24 : PixelFormat::Bit32);
                    EXPECT_TRUE(quick->samePixels(readPngByLibpng(file)));
                    // Our 24- and 32-bit rows are B,G,R(,A).
                    for (int y = 0; y < 9; ++y)
                        for (int x = 0; x < width; ++x) {
                            const std::uint8_t* want = pixels.data() + (std::size_t(y) * width + x) * channels;
                            const std::uint8_t* got = quick->row(y) + std::size_t(x) * channels;
                            Bytes expected = {want[2], want[1], want[0]};
                            if (channels == 4) expected.push_back(want[3]);
                            ASSERT_EQ(Bytes(got, got + channels), expected)
                                << "at " << x << "," << y;
                        }
                }
}

TEST(PngQuickRoute, DamagedFilesFailAsWithLibpng)
{
    Bytes pixels;
    const Bytes good = encodePng(23, 11, 3, {0, 1, 2, 3, 4}, 64, pixels, 7);
    // With 12 bytes around each chunk's data, IHDR takes 25 and tEXt 15, so the first IDAT starts
    // at 48: length at 48, type at 52, data at 56 and, after 64 bytes, its checksum at 120.
    const std::size_t idat = 8 + 25 + 15;  // signature, IHDR and the tEXt chunk before
    struct Damage {
        const char* what;
        std::function<void(Bytes&)> apply;
    };
    // The fixed offsets follow from encodePng's layout. IHDR's data starts at 16 and its checksum
    // at 29; byte 45 is in the checksum of tEXt, which fills 33 to 47; an IEND without data is the
    // last 12 bytes. A change to the chunks written before IDAT moves these places.
    const std::vector<Damage> damages = {
        {"cut in the header", [](Bytes& f) { f.resize(20); }},
        {"cut in the image data", [&](Bytes& f) { f.resize(idat + 100); }},
        {"no IEND", [](Bytes& f) { f.resize(f.size() - 12); }},
        {"bad header CRC", [](Bytes& f) { f[29] ^= 1; }},
        {"bad ancillary CRC", [](Bytes& f) { f[45] ^= 1; }},
        {"bad IDAT CRC", [&](Bytes& f) { f[idat + 8 + 64] ^= 1; }},
        {"bad compressed byte, CRC fixed", [&](Bytes& f) {
             f[idat + 8 + 10] ^= 0x55;
             // Covers the type and the 64 data bytes. With a matching checksum the damage can only
             // show once the data is decompressed.
             const std::uint32_t crc = libdeflate_crc32(0, f.data() + idat + 4, 64 + 4);
             for (int i = 0; i < 4; ++i) f[idat + 8 + 64 + i] = std::uint8_t(crc >> (24 - 8 * i));
         }},
        {"filter method 1 in the header", [](Bytes& f) {
             // The filter method is byte 11 of IHDR's data, at 27 in the file.
             f[8 + 8 + 11] = 1;
             // Type and 13 data bytes, 17 in all, from offset 12. The checksum is renewed so that
             // the value itself is what the readers judge.
             const std::uint32_t crc = libdeflate_crc32(0, f.data() + 12, 17);
             for (int i = 0; i < 4; ++i) f[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
         }},
        {"chunk type not letters", [&](Bytes& f) { f[idat + 4] = '1'; }},
        {"chunk longer than the file", [&](Bytes& f) { f[idat] = 0x40; }},
        {"garbage after IEND", [](Bytes& f) { f.insert(f.end(), {1, 2, 3}); }},
        {"width zero", [](Bytes& f) {
             std::fill(f.begin() + 16, f.begin() + 20, 0);
             const std::uint32_t crc = libdeflate_crc32(0, f.data() + 12, 17);
             for (int i = 0; i < 4; ++i) f[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
         }},
    };
    // The undamaged file goes first, to show that the two readers agree before any damage is done.
    expectSameOutcome(good);
    {
        SCOPED_TRACE("row filter type 5");
        // Odd rows carry type 5, which PNG does not define, inside chunks and compressed data that
        // are otherwise valid.
        expectSameOutcome(encodePng(23, 11, 3, {0, 5}, 64, pixels, 8));
    }
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        // A fresh copy for each case, so that damages do not add up.
        Bytes file = good;
        damage.apply(file);
        expectSameOutcome(file);
    }
}

TEST(PngQuickRoute, PngSuiteReadsAsWithLibpngAndTakesTheQuickRouteForPlainRgb)
{
    QM_SKIP_WITHOUT_TESTDATA("pngsuite");
    std::set<std::string> quick;
    for (const std::string& path : test::filesIn("pngsuite", ".png")) {
        const std::string name = std::filesystem::path(path).filename().string();
        SCOPED_TRACE(name);
        // Has to stay alive through both reads below, which work on its bytes.
        const MappedFile file(path);
        expectSameOutcome(file.bytes());
        // Records which files the quick route accepted; the lists below then check names that must
        // and must not be among them. Comparing pixels alone would not notice a file that silently
        // went to libpng.
        if (readPngRgb(file.bytes(), {})) quick.insert(name);
    }
    // Each of the five row filters, the basic RGB and RGBA files and every compression level.
    for (const char* name : {"f00n2c08.png", "f01n2c08.png", "f02n2c08.png", "f03n2c08.png", "f04n2c08.png",
                             "basn2c08.png", "basn6a08.png", "z00n2c08.png", "z09n2c08.png"})
        EXPECT_TRUE(quick.count(name)) << name << " did not take the quick route";
    // Interlaced, 16-bit, palette and grey files take libpng's.
    for (const char* name : {"basi2c08.png", "basn2c16.png", "basn3p08.png", "basn0g08.png", "xcsn0g01.png"})
        EXPECT_FALSE(quick.count(name)) << name << " took the quick route";
}

}  // namespace
}  // namespace qm
