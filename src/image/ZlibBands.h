#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

// One zlib stream made of bands compressed independently, as parallel gzip tools do: each
// band is raw deflate primed with the 32 KiB before it as dictionary and ends on a byte
// boundary (a sync flush), the last one ends the stream. Joined in order behind
// zlibHeader() and followed by zlibTrailer(), the bands decode as one ordinary stream.

// The most of the previous band's bytes a band uses as dictionary.
inline constexpr std::size_t DeflateWindow = 32768;

struct DeflatedBand {
    std::vector<std::uint8_t> bytes;
    std::uint32_t adler = 1;  // Adler-32 of the band's uncompressed bytes
    std::size_t length = 0;   // how many uncompressed bytes it holds
};

// How hard deflate looks for repeated bytes.
struct DeflateSettings {
    int level = 9;     // zlib's level
    int strategy = 0;  // zlib's strategy (Z_DEFAULT_STRATEGY, Z_FILTERED, ...)
    // 0 keeps the level's own search. Otherwise deflate tries at most this many earlier
    // places for each match and always looks one byte ahead for a longer one: on filtered
    // photographs most of the time goes into long searches that find little.
    int searchDepth = 0;
    // Other than 0: compress with LongMatchDeflate instead of zlib, taking matches of at
    // least this many bytes (4 or 6) and trying searchDepth places for each; level and
    // strategy then only name the level in the header.
    int minMatch = 0;
};

// Compresses one band. dictionary holds up to DeflateWindow bytes that come right before
// it in the stream (none for the first band). Raises std::bad_alloc or CommandError.
DeflatedBand deflateBand(const std::uint8_t* data, std::size_t size, const std::uint8_t* dictionary,
                         std::size_t dictionarySize, const DeflateSettings& settings, bool last);

// The two bytes that open a zlib stream compressed at this level.
std::vector<std::uint8_t> zlibHeader(int level);

// Folds a band's checksum into the stream's (start with adler 1).
std::uint32_t combineAdler(std::uint32_t adler, const DeflatedBand& band);

// The four bytes that close the stream: the Adler-32 of all uncompressed bytes, big-endian.
std::vector<std::uint8_t> zlibTrailer(std::uint32_t adler);

}  // namespace qm
