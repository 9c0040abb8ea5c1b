/*
 * Counts how many pixels differ between a Clip and the Picture beneath it. OverlapStrip gives the
 * size of the part to compare, and count walks it row by row, splitting each row into columns
 * where both images have pixels and columns where just one has. rawMatch decides once per pair of
 * bitmaps whether raw bytes can be compared; differingRun then uses the matching kernel or
 * converts both runs to 4-byte colours first. ComparedRect applies the same limits but keeps just
 * the area both images share.
 */
#include "stitch/MismatchCounter.h"

#include <algorithm>

namespace qm {

namespace {

// The unused fourth byte of a 32-bit pixel.
constexpr std::uint32_t UnusedByte = 0xFF000000u;
// The unused top bit of a 15-bit pixel.
constexpr std::uint16_t UnusedBit15 = 0x8000u;

std::int64_t clampTo(std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::min(std::max(v, lo), hi); }

bool fourBytePixels(PixelFormat f) { return f == PixelFormat::Bit32 || f == PixelFormat::Device; }

// A full palette of distinct colours: equal indices exactly when equal colours.
bool indicesNameColors(const std::vector<Color>& palette)
{
    // With all 256 entries present, every byte is a valid index; a repeated colour would let two
    // different indices look the same, so raw comparison would count too many mismatches.
    if (palette.size() != 256) return false;
    std::vector<Color> sorted(palette);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

}  // namespace

StripSize OverlapStrip(int hCnt, int clipWidth, int clipHeight, const GridLayout& layout, int dx, int dy)
{
    if (hCnt != 0)
        return {std::int64_t(clipWidth) - layout.horzStep + std::min(0, dx), std::int64_t(clipHeight) - std::max(0, dx)};
    // With clipHeight 360, vertStep 300 and dy -2 the height is 58. A Clip no taller than vertStep
    // gives 0 or less, for which count compares nothing.
    return {clipWidth, std::int64_t(clipHeight) - layout.vertStep + std::min(0, dy)};
}

MismatchCounter::RawMatch MismatchCounter::rawMatch(const Bitmap& picture, const Bitmap& clip)
{
    const PixelFormat p = picture.format(), c = clip.format();
    // Bit32 and Device may be mixed, since both are read as 4-byte pixels; other formats must be
    // identical to be compared raw.
    if (fourBytePixels(p) && fourBytePixels(c)) return RawMatch::Bits32;
    if (p != c) return RawMatch::None;
    switch (p) {
    case PixelFormat::Bit24: return RawMatch::Bits24;
    case PixelFormat::Bit16: return RawMatch::Bits16;
    case PixelFormat::Bit15: return RawMatch::Bits15;
    case PixelFormat::Bit8:
        return picture.palette() == clip.palette() && indicesNameColors(picture.palette()) ? RawMatch::Bits8
                                                                                           : RawMatch::None;
    default: return RawMatch::None;
    }
}

std::size_t MismatchCounter::differingRun(RawMatch match, const Bitmap& picture, const Bitmap& clip, int pictureY,
                                          int clipY, std::int64_t pictureX, std::int64_t clipX, std::size_t n)
{
    const std::uint8_t* p = picture.row(pictureY);
    const std::uint8_t* c = clip.row(clipY);
    // The casts need non-negative columns; count ensures this by starting at xBegin, other callers
    // by keeping their runs inside both bitmaps.
    const std::size_t px = std::size_t(pictureX), cx = std::size_t(clipX);
    switch (match) {
    case RawMatch::Bits32: return kernels_.differ32(c + 4 * cx, p + 4 * px, n, UnusedByte);
    case RawMatch::Bits24: return kernels_.differ24(c + 3 * cx, p + 3 * px, n);
    case RawMatch::Bits16: return kernels_.differ16(c + 2 * cx, p + 2 * px, n, 0);
    case RawMatch::Bits15: return kernels_.differ16(c + 2 * cx, p + 2 * px, n, UnusedBit15);
    case RawMatch::Bits8: return kernels_.differ8(c + cx, p + px, n);
    case RawMatch::None: break;
    }
    // Different layouts: compare colours, converting only what is not already 4 bytes wide.
    const std::uint8_t* clipRun = clipColors_.colors(clip, clipY, clipX, n);
    const std::uint8_t* pictureRun = pictureColors_.colors(picture, pictureY, pictureX, n);
    return kernels_.differ32(clipRun, pictureRun, n, UnusedByte);
}

std::int64_t MismatchCounter::count(const Bitmap& picture, const Bitmap& clip, StripSize strip, Point clipPos,
                                    std::int64_t aErrors)
{
    const std::int64_t cap = std::max<std::int64_t>(aErrors, 0) + 1;
    const std::int64_t px = clipPos.x, py = clipPos.y;
    // Strip columns and rows compared: [xBegin, xEnd) x [yBegin, yEnd).
    const std::int64_t xBegin = std::max<std::int64_t>(0, -px), xEnd = strip.width - StripMargin;
    // Starting at -py keeps the Picture row py + y at 0 or above: with py -3 the first row
    // compared is Clip row 3.
    const std::int64_t yBegin = std::max<std::int64_t>(0, -py), yEnd = strip.height - StripMargin;
    // A result of 0 here means that nothing was compared, not that the pixels agree.
    if (xBegin >= xEnd || yBegin >= yEnd) return 0;

    // A strip column x has a Clip pixel while x < clipW and a Picture pixel while x < picW
    // (likewise for rows). Inside both, colours are compared; where only one has a pixel,
    // every pair mismatches; where neither has, the two invalid colours are equal.
    const std::int64_t clipW = clip.width(), clipH = clip.height();
    // The Picture's size seen from the Clip's top-left, negative when the Clip lies wholly beyond
    // it: width 450 with px 400 leaves 50 columns.
    const std::int64_t picW = std::int64_t(picture.width()) - px, picH = std::int64_t(picture.height()) - py;
    // Clamping keeps xBegin <= bothEnd <= eitherEnd <= xEnd, so no run length is negative. With
    // picW 50, a Clip and strip 100 wide and xBegin 0, bothEnd is 50 and eitherEnd 95: 50 columns
    // are compared and 45 count as mismatches in each shared row.
    const std::int64_t bothEnd = clampTo(std::min(clipW, picW), xBegin, xEnd);
    const std::int64_t eitherEnd = clampTo(std::max(clipW, picW), xBegin, xEnd);
    const std::int64_t clipOnlyRow = clampTo(clipW, xBegin, xEnd) - xBegin;
    const std::int64_t pictureOnlyRow = clampTo(picW, xBegin, xEnd) - xBegin;
    const RawMatch match = rawMatch(picture, clip);

    std::int64_t count = 0;
    for (std::int64_t y = yBegin; y < yEnd; ++y) {
        const bool clipRow = y < clipH, pictureRow = y < picH;
        if (!clipRow && !pictureRow) break;  // so are all rows below
        if (clipRow && pictureRow) {
            if (bothEnd > xBegin)
                count += std::int64_t(differingRun(match, picture, clip, int(py + y), int(y), px + xBegin, xBegin,
                                                   std::size_t(bothEnd - xBegin)));
            count += eitherEnd - bothEnd;
        } else {
            count += clipRow ? clipOnlyRow : pictureOnlyRow;
        }
        // Tested once per row, so the count may have passed the cap by many; returning cap gives
        // the same result however far it went.
        if (count >= cap) return cap;
    }
    return count;
}

Rect ComparedRect(const Bitmap& picture, const Bitmap& clip, StripSize strip, Point clipPos)
{
    const std::int64_t px = clipPos.x, py = clipPos.y;
    const std::int64_t left = std::max<std::int64_t>(0, -px), top = std::max<std::int64_t>(0, -py);
    // Unlike in count, columns that just one image has are left out: the smallest of the three
    // limits ends the rectangle.
    const std::int64_t right = std::min({strip.width - StripMargin, std::int64_t(clip.width()), picture.width() - px});
    const std::int64_t bottom =
        std::min({strip.height - StripMargin, std::int64_t(clip.height()), picture.height() - py});
    if (right <= left || bottom <= top) return {};
    return {int(left), int(top), int(right), int(bottom)};
}

std::int64_t CountMismatches(const Bitmap& picture, const Bitmap& clip, StripSize strip, Point clipPos,
                             std::int64_t aErrors)
{
    MismatchCounter counter;
    return counter.count(picture, clip, strip, clipPos, aErrors);
}

}  // namespace qm
