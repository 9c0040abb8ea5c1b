#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

// A deflate encoder for filtered picture rows. On such rows a short match costs more than
// the literals it replaces, so this encoder takes none shorter than minMatch bytes; and
// because it only wants those, it finds them through a hash of minMatch bytes instead of
// three and never walks past the many places that share just three bytes with the current
// one. It chooses matches as zlib's lazy search does (at each place it also tries the next
// one) and codes each block of symbols with its own Huffman codes, or stored when that is
// smaller.
struct LongMatchSettings {
    int searchDepth = 64;  // earlier places tried per match
    int goodLength = 8;    // once a match this long is in hand, the next search tries a quarter as many
    int niceLength = 258;  // a match this long ends the search
    int minMatch = 6;      // the shortest match taken: 4 (palette rows) or 6 (true colour)
};

// Appends raw deflate for data to out. dictionary holds up to 32 KiB that come right
// before data in the stream. If last, the final block ends the stream; otherwise the output
// ends on a byte boundary with an empty stored block (a sync flush), so that the next
// band's output can follow it directly. Raises std::bad_alloc.
void deflateLongMatches(const std::uint8_t* data, std::size_t size, const std::uint8_t* dictionary,
                        std::size_t dictionarySize, bool last, const LongMatchSettings& settings,
                        std::vector<std::uint8_t>& out);

}  // namespace qm
