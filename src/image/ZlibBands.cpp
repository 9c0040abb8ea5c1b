/*
 * Compresses the bands of a zlib stream and makes the header, checksum and trailer that join them.
 * Each band is deflated on its own with its own checksum, so bands share no state; the caller then
 * folds the checksums together in stream order and writes the result as the trailer. A band goes
 * either through zlib or, when a minimum match is set, through the long-match compressor.
 */
#include "image/ZlibBands.h"

#include "core/CommandError.h"
#include "image/LongMatchDeflate.h"

#include <zlib.h>

#include <climits>
#include <memory>
#include <new>

namespace qm {

namespace {

// Frees zlib's internal state when deflateBand returns or throws.
struct StreamEnd {
    void operator()(z_stream* s) const { deflateEnd(s); }
};

}  // namespace

DeflatedBand deflateBand(const std::uint8_t* data, std::size_t size, const std::uint8_t* dictionary,
                         std::size_t dictionarySize, const DeflateSettings& settings, bool last)
{
    DeflatedBand band;
    band.length = size;
    // The inner call with a null buffer yields Adler-32's start value, 1.
    band.adler = std::uint32_t(adler32_z(adler32(0, nullptr, 0), data, size));
    if (settings.minMatch) {
        LongMatchSettings own;
        own.minMatch = settings.minMatch;
        // A depth of 0 leaves the default of LongMatchSettings in place.
        if (settings.searchDepth > 0) own.searchDepth = settings.searchDepth;
        deflateLongMatches(data, size, dictionary, dictionarySize, last, own, band.bytes);
        return band;
    }
    z_stream stream{};
    // Raw deflate: the one zlib header and trailer are written around all bands.
    const int memLevel = 9;
    // The negative window size asks zlib for raw deflate with a 32 KiB window.
    if (deflateInit2(&stream, settings.level, Z_DEFLATED, -15, memLevel, settings.strategy) != Z_OK) throw std::bad_alloc();
    std::unique_ptr<z_stream, StreamEnd> end(&stream);
    if (settings.searchDepth > 0 && deflateTune(&stream, 8, 258, 258, settings.searchDepth) != Z_OK)
        throw CommandError("Compression failed");
    // For raw deflate the dictionary has to be set after the stream is initialised and tuned, and
    // before the input is fed.
    if (dictionarySize && deflateSetDictionary(&stream, dictionary, uInt(dictionarySize)) != Z_OK)
        throw CommandError("Compression failed");
    band.bytes.resize(deflateBound(&stream, uLong(size)) + 16);
    stream.next_out = band.bytes.data();
    stream.avail_out = uInt(band.bytes.size());
    // zlib counts in unsigned int: feed a large band in pieces.
    std::size_t fed = 0;
    int result = Z_OK;
    // The body runs once even for an empty band, so an empty last band still gets its
    // end-of-stream mark.
    do {
        const std::size_t piece = std::min<std::size_t>(size - fed, UINT_MAX / 2);
        stream.next_in = const_cast<Bytef*>(data + fed);
        stream.avail_in = uInt(piece);
        fed += piece;
        const bool final = fed == size;
        const int flush = !final ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
        do {
            if (stream.avail_out == 0) {
                const std::size_t used = band.bytes.size();
                band.bytes.resize(used * 2);
                // The resize may have moved the bytes, so the output pointer is taken anew.
                stream.next_out = band.bytes.data() + used;
                stream.avail_out = uInt(std::min<std::size_t>(used, UINT_MAX / 2));
            }
            result = deflate(&stream, flush);
            // Z_BUF_ERROR is let through: it just means that a repeated call had nothing more to
            // do. A full output buffer asks for another call because flushed bytes may still be
            // waiting inside zlib.
            if (result == Z_STREAM_ERROR) throw CommandError("Compression failed");
        } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END) || stream.avail_in != 0);
    } while (fed < size);
    band.bytes.resize(band.bytes.size() - stream.avail_out);
    return band;
}

std::vector<std::uint8_t> zlibHeader(int level)
{
    const unsigned cmf = 0x78;  // deflate with a 32 KiB window
    // The header's level hint has four steps. A negative level is zlib's default, which equals 6,
    // so both give 2.
    const unsigned flevel = level < 0 ? 2 : level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned flg = flevel << 6;
    // The two bytes read as a big-endian number must be a multiple of 31. For level 9, 0x78C0
    // leaves remainder 5, so 26 is added and the header is 78 DA.
    flg += 31 - (cmf * 256 + flg) % 31;
    return {std::uint8_t(cmf), std::uint8_t(flg)};
}

std::uint32_t combineAdler(std::uint32_t adler, const DeflatedBand& band)
{
    // The band's length is needed to shift the earlier sum, so bands must be folded in stream
    // order.
    return std::uint32_t(adler32_combine(adler, band.adler, z_off_t(band.length)));
}

std::vector<std::uint8_t> zlibTrailer(std::uint32_t adler)
{
    return {std::uint8_t(adler >> 24), std::uint8_t(adler >> 16), std::uint8_t(adler >> 8), std::uint8_t(adler)};
}

}  // namespace qm
