// Our deflate encoder on any bytes, cut into two bands at a place the input picks: zlib's
// inflate must give back exactly the bytes.
#include "image/LongMatchDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    // Scales the first byte over the payload: 0 leaves the first band empty, 255 the second; with
    // 100 payload bytes, 51 cuts at 20.
    const std::size_t cut = (size - 2) * data[0] / 255;
    qm::LongMatchSettings settings;
    // One byte sets all three: 0x85 (133) gives depth 54, good length 6 and minimum match 4.
    settings.searchDepth = 1 + data[1] % 80;
    settings.goodLength = 6 + data[1] % 7;
    settings.minMatch = data[1] & 0x80 ? 4 : 6;
    data += 2;
    size -= 2;
    std::vector<std::uint8_t> out;
    qm::deflateLongMatches(data, cut, nullptr, 0, false, settings, out);
    // The second band may refer back to at most 32768 bytes before the cut, deflate's window size.
    const std::size_t dictionary = std::min<std::size_t>(cut, 32768);
    qm::deflateLongMatches(data + cut, size - cut, data + cut - dictionary, dictionary, true, settings, out);

    // The spare byte lets output that is too long show in total_out.
    std::vector<std::uint8_t> back(size + 1);
    z_stream stream{};
    // Negative window bits select raw deflate, without zlib header or checksum.
    if (inflateInit2(&stream, -15) != Z_OK) return 0;
    stream.next_in = out.data();
    stream.avail_in = uInt(out.size());
    stream.next_out = back.data();
    stream.avail_out = uInt(back.size());
    const int result = inflate(&stream, Z_FINISH);
    const bool same = result == Z_STREAM_END && stream.avail_in == 0 && stream.total_out == size &&
                      (size == 0 || std::memcmp(back.data(), data, size) == 0);
    inflateEnd(&stream);
    if (!same) __builtin_trap();
    return 0;
}
