/*
 * Compresses many kinds of data with deflateLongMatches and has zlib decode the result, so the
 * encoder is judged by an independent reader. Input passes through compressInBands, which cuts it
 * up and joins the pieces into one stream, then through inflateRaw, which also checks where that
 * stream ends. Generators with fixed seeds supply noise, picture-like rows and awkward symbol
 * counts. Further tests bound the compressed size and check the bytes that close a non-final band.
 */
#include "image/LongMatchDeflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Compresses data in bands cut at the given places, each primed with up to the 32 KiB
// before it, joined as one raw deflate stream.
Bytes compressInBands(const Bytes& data, std::vector<std::size_t> cuts, const LongMatchSettings& settings = {})
{
    // The end of the data closes the last band, so an empty cut list still gives one band, even
    // for empty data.
    cuts.push_back(data.size());
    Bytes out;
    std::size_t from = 0;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const std::size_t to = cuts[i], dictionary = std::min<std::size_t>(from, 32768);
        // The dictionary is the data directly before the band: none for the first band, at most
        // 32768 bytes later. Only the last band is marked final, since a decoder stops at the
        // final block.
        deflateLongMatches(data.data() + from, to - from, data.data() + from - dictionary, dictionary, i + 1 == cuts.size(), settings, out);
        from = to;
    }
    return out;
}

// zlib's inflate as the independent decoder; fails unless the stream ends exactly at its end.
Bytes inflateRaw(const Bytes& compressed, std::size_t expected)
{
    // The spare byte lets one byte too many show up as a size difference, and keeps the buffer
    // non-empty when nothing is expected.
    Bytes out(expected + 1);
    z_stream s{};
    // Negative window bits select raw deflate without zlib header or checksum; 15 means a 32 KiB
    // window.
    EXPECT_EQ(inflateInit2(&s, -15), Z_OK);
    s.next_in = const_cast<Bytef*>(compressed.data());
    s.avail_in = uInt(compressed.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(s.avail_in, 0u) << "bytes after the end of the stream";
    out.resize(s.total_out);
    inflateEnd(&s);
    return out;
}

Bytes randomBytes(std::size_t n, unsigned seed, int values = 256)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b) v = std::uint8_t(rng() % unsigned(values));
    return b;
}

// Rows as a filter leaves a screen picture: runs of zeros, small differences, repeats.
Bytes filteredLike(std::size_t rows, std::size_t width, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b;
    Bytes row(width);
    for (std::size_t y = 0; y < rows; ++y) {
        // Stands for the filter type byte, 0 to 4, that begins each PNG row.
        b.push_back(std::uint8_t(rng() % 5));
        if (rng() % 3 == 0) {
            // Gives -3 to 3, with negative values wrapping to 253 to 255 as filtered differences
            // do.
            for (auto& v : row) v = std::uint8_t(rng() % 7) - 3;  // noise
        } else if (rng() % 2) {
            std::fill(row.begin(), row.end(), 0);
            for (std::size_t x = rng() % width; x < width; x += 1 + rng() % 40) row[x] = std::uint8_t(rng());
        }
        // When neither branch ran, row still holds the previous contents, which produces the
        // repeated rows.
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// Literals whose counts follow the Fibonacci numbers make a Huffman tree deeper than the 15
// bits deflate allows, so the code lengths have to be limited.
Bytes skewedLiterals()
{
    std::vector<std::uint8_t> pool;
    std::uint32_t a = 1, b = 1;
    // The 22 counts run 1, 1, 2, 3, 5 up to 17711. Joining the two rarest nodes each time extends
    // one chain, so unrestricted codes could reach 21 bits.
    for (int symbol = 0; symbol < 22; ++symbol) {
        pool.insert(pool.end(), a, std::uint8_t(symbol * 11));
        const std::uint32_t next = a + b;
        a = b;
        b = next;
    }
    // Without shuffling, each symbol would form one long run and be coded as matches, leaving few
    // literals to skew the tree.
    std::shuffle(pool.begin(), pool.end(), std::mt19937(7));
    return pool;
}

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(LongMatchDeflate, DecodesBackExactlyForEveryKindOfInputAndBandCut)
{
    const Bytes noise = randomBytes(200000, 1);
    // Exactly one deflate window long: doubled, it repeats at distance 32768, the farthest deflate
    // can express. Three bytes in between make the distance 32771, out of reach.
    const Bytes window = randomBytes(32768, 2);
    const struct Case {
        const char* name;
        Bytes data;
        std::vector<std::size_t> cuts;
    } cases[] = {
        {"empty", {}, {}},
        {"one byte", {42}, {}},
        {"shorter than a match", {1, 2, 3, 1, 2, 3, 1, 2}, {}},
        {"just a match", Bytes{9, 8, 7, 6, 5, 4, 9, 8, 7, 6, 5, 4, 9, 8, 7, 6, 5, 4}, {}},
        {"a long run", Bytes(100000, 0), {}},
        {"a run over band ends", Bytes(5000, 7), {1, 7, 2600, 2601}},
        {"noise, stored", noise, {}},
        {"noise in bands", noise, {65536, 65537, 199999}},
        {"few values", randomBytes(300000, 3, 4), {}},
        {"filtered rows", filteredLike(60, 3000, 4), {}},
        {"filtered rows in bands", filteredLike(60, 3000, 5), {23040, 100000}},
        {"repeat a window back", concat(window, window), {}},
        {"repeat from the dictionary", concat(window, window), {32768}},
        {"repeat beyond the window", concat(concat(window, {1, 2, 3}), window), {}},
        {"skewed literals", skewedLiterals(), {}},
        {"empty bands", randomBytes(1000, 6, 3), {0, 0, 500, 500, 1000, 1000}},
    };
    // The last case contains zero-length bands at the start, middle and end, so even the final
    // band has no data.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shallowest search, and those palette and true-colour files use.
        for (const LongMatchSettings settings : {LongMatchSettings{1, 8, 258, 6}, LongMatchSettings{64, 8, 258, 6},
                                                 LongMatchSettings{1, 8, 258, 4}, LongMatchSettings{4096, 8, 258, 4}}) {
            SCOPED_TRACE("depth " + std::to_string(settings.searchDepth) + ", matches of " + std::to_string(settings.minMatch));
            EXPECT_EQ(inflateRaw(compressInBands(c.data, c.cuts, settings), c.data.size()), c.data);
        }
    }
}

TEST(LongMatchDeflate, CompressesWhatRepeatsAndKeepsNoiseNearItsSize)
{
    const Bytes run(100000, 0);
    EXPECT_LT(compressInBands(run, {}).size(), 200u);
    const Bytes noise = randomBytes(100000, 9);
    const Bytes compressed = compressInBands(noise, {});
    // Noise may grow only by a small overhead: for 100000 bytes the limit is 100000 + 100 + 16 =
    // 100116.
    EXPECT_LE(compressed.size(), noise.size() + noise.size() / 1000 + 16);
    const Bytes rows = filteredLike(60, 3000, 10);
    EXPECT_LT(compressInBands(rows, {}).size(), rows.size() / 2);
}

TEST(LongMatchDeflate, NonFinalBandsEndWithASyncFlush)
{
    Bytes out;
    const Bytes data = filteredLike(4, 500, 11);
    deflateLongMatches(data.data(), data.size(), nullptr, 0, false, {}, out);
    ASSERT_GE(out.size(), 4u);
    // These are the length 0 and its complement from an empty stored block. That block ends on a
    // byte boundary, which lets the next band be appended directly.
    EXPECT_EQ(Bytes(out.end() - 4, out.end()), (Bytes{0x00, 0x00, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace qm
