/*
 * Reduces a picture to one 8-bit frame, can trim its colour table to the colours in use, and
 * passes it to the GIF writer. The members share that frame: assign or setFrame must fill it
 * before write, which refuses an empty one, while optimizeColorMap then does nothing. Trimming
 * counts the pixels per index, merges equal colours, ranks them and rewrites pixels and palette
 * together.
 */
#include "image/GifImage.h"

#include "image/GifWriter.h"
#include "core/CommandError.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <unordered_map>

namespace qm {

void optimizeColorMap(Bitmap& indexed8)
{
    if (indexed8.format() != PixelFormat::Bit8) throw CommandError("Only 8-bit pictures have a colour map to optimise");
    std::array<std::uint64_t, 256> count{};
    for (int y = 0; y < indexed8.height(); ++y) {
        const std::uint8_t* row = indexed8.row(y);
        for (int x = 0; x < indexed8.width(); ++x) ++count[row[x]];
    }
    const auto& old = indexed8.palette();
    auto colorOf = [&old](std::size_t i) { return i < old.size() ? old[i] : Black; };
    // Entries of the same colour count as one colour.
    std::unordered_map<Color, std::size_t> firstOf;
    std::array<std::size_t, 256> owner{};
    std::array<std::uint64_t, 256> total{};
    for (std::size_t i = 0; i < 256; ++i) {
        if (!count[i]) continue;
        // try_emplace keeps the first index stored for a colour, so the lowest used entry owns its
        // duplicates: if used entries 3 and 7 are both red, owner[7] is 3 and total[3] receives
        // both counts.
        owner[i] = firstOf.try_emplace(colorOf(i), i).first->second;
        total[owner[i]] += count[i];
    }
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < 256; ++i)
        if (count[i] && owner[i] == i) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&total](std::size_t a, std::size_t b) { return total[a] > total[b]; });

    std::array<std::uint8_t, 256> newIndex{};
    std::vector<Color> palette;
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        newIndex[order[rank]] = std::uint8_t(rank);
        palette.push_back(colorOf(order[rank]));
    }
    // Duplicates take their owner's new number; an owner is its own owner, so its number stays
    // unchanged.
    for (std::size_t i = 0; i < 256; ++i)
        if (count[i]) newIndex[i] = newIndex[owner[i]];
    if (palette.empty()) palette.push_back(colorOf(0));  // no pixels: keep one entry
    for (int y = 0; y < indexed8.height(); ++y) {
        std::uint8_t* row = indexed8.row(y);
        for (int x = 0; x < indexed8.width(); ++x) row[x] = newIndex[row[x]];
    }
    indexed8.setPalette(std::move(palette));
}

void GifImage::assign(const Bitmap& picture, Progress& progress)
{
    // Refused before frame_ is touched, so the previous frame survives the error.
    if (ditherMode_ != DitherMode::Nearest) throw CommandError("Dithered colour reduction is not supported");
    frame_ = reduceColors(picture, reduction_, progress);
}

void GifImage::setFrame(Bitmap frame)
{
    if (frame.format() != PixelFormat::Bit8) frame.convertTo(PixelFormat::Bit8, frame.palette());
    frame_ = std::move(frame);
}

void GifImage::optimizeColorMap()
{
    if (!frame_.empty()) qm::optimizeColorMap(frame_);
}

void GifImage::write(const std::string& path) const
{
    if (frame_.empty()) throw CommandError("The GIF image is empty");
    writeGifFile(frame_, path);
}

}  // namespace qm
