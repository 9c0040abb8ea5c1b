/*
 * Checks a bitmap's pixel storage through its public calls: reading, writing, resizing, moving,
 * clipped copying, format conversion and the trip through QImage. The tests share no state; each
 * builds small bitmaps of its own and looks at chosen pixels. A new bitmap reads white, so a black
 * pixel marks what was written and white beside it shows that nothing else was touched. The loops
 * over formats write only Black and White, because other colours may not come back exactly from
 * the smaller formats.
 */
#include "image/Bitmap.h"
#include "image/Palettes.h"
#include "image/QImageConvert.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

const PixelFormat kAllFormats[] = {PixelFormat::Device, PixelFormat::Bit1,  PixelFormat::Bit4,  PixelFormat::Bit8,
                                   PixelFormat::Bit15,  PixelFormat::Bit16, PixelFormat::Bit24, PixelFormat::Bit32};

// Colours every format represents exactly.
const Color kExact[] = {Black, White};

}  // namespace

TEST(Bitmap, NewPixelsAreWhiteInEveryFormat)
{
    for (PixelFormat f : kAllFormats) {
        Bitmap b(3, 2, f);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(b.pixel(x, y), White) << int(f);
    }
}

TEST(Bitmap, OutsideReadsInvalidColourThatEqualsOnlyItself)
{
    Bitmap b(2, 2, PixelFormat::Bit24);
    EXPECT_EQ(b.pixel(-1, 0), InvalidColor);
    // Columns of a 2-wide bitmap run from 0 to 1, so x = 2 is the first one outside.
    EXPECT_EQ(b.pixel(2, 0), InvalidColor);
    EXPECT_EQ(b.pixel(0, 2), InvalidColor);
    EXPECT_NE(b.pixel(0, 0), InvalidColor);
    // A default bitmap has no pixels, so even (0, 0) lies outside it.
    Bitmap empty;
    EXPECT_EQ(empty.pixel(0, 0), InvalidColor);
}

TEST(Bitmap, PixelsRoundTripInEveryFormat)
{
    for (PixelFormat f : kAllFormats) {
        Bitmap b(9, 3, f);  // odd width: rows are padded
        // Even columns are black and odd ones white, so neighbours that share a byte in the 1- and
        // 4-bit formats must not overwrite each other.
        for (int x = 0; x < 9; ++x) b.setPixel(x, 1, kExact[x % 2]);
        for (int x = 0; x < 9; ++x) {
            EXPECT_EQ(b.pixel(x, 1), kExact[x % 2]) << int(f) << " x " << x;
            EXPECT_EQ(b.pixel(x, 0), White);
        }
    }
    Bitmap b24(1, 1, PixelFormat::Bit24);
    b24.setPixel(0, 0, rgb(1, 2, 3));
    EXPECT_EQ(b24.pixel(0, 0), rgb(1, 2, 3));
    Bitmap b16(1, 1, PixelFormat::Bit16);
    // Channels at 0 or 255 survive the narrower 16-bit channels unchanged; values in between could
    // come back rounded.
    b16.setPixel(0, 0, rgb(255, 0, 255));
    EXPECT_EQ(b16.pixel(0, 0), rgb(255, 0, 255));
}

TEST(Bitmap, ResizeKeepsPixelsAtTheirCoordinates)
{
    for (PixelFormat f : kAllFormats) {
        Bitmap b(3, 3, f);
        b.setPixel(2, 2, Black);
        b.resize(50, 40);
        EXPECT_EQ(b.pixel(2, 2), Black) << int(f);
        EXPECT_EQ(b.pixel(49, 39), White);
        // Column 3 is the first one past the old width, directly right of the black pixel.
        EXPECT_EQ(b.pixel(3, 2), White);
        b.resize(3, 3);
        EXPECT_EQ(b.pixel(2, 2), Black);
        b.resize(6, 3);  // grows within the spare room: the old columns must read white again
        EXPECT_EQ(b.pixel(5, 2), White) << int(f);
        b.resize(1, 1);
        EXPECT_EQ(b.width(), 1);
        EXPECT_EQ(b.height(), 1);
    }
}

TEST(Bitmap, MovedFromIsEmptyAndGrowsAgainWithRows)
{
    for (bool byAssignment : {false, true}) {
        SCOPED_TRACE(byAssignment);
        Bitmap from(20, 10, PixelFormat::Bit8);
        from.setPixel(19, 9, Black);
        // NOLINTBEGIN(bugprone-use-after-move): the moved-from bitmap is what is looked at here.
        Bitmap to = byAssignment ? Bitmap() : Bitmap(std::move(from));
        if (byAssignment) to = std::move(from);
        EXPECT_EQ(to.pixel(19, 9), Black);
        EXPECT_TRUE(from.samePixels(Bitmap()));  // size, format and palette of a new bitmap
        EXPECT_EQ(from.storageBytes(), 0u);
        EXPECT_EQ(from.stride(), 0u);
        // Resizing to the size it had before the move must give it rows of its own.
        from.resize(20, 10);
        ASSERT_EQ(from.width(), 20);
        from.setPixel(19, 9, Black);
        EXPECT_EQ(from.pixel(19, 9), Black);
        EXPECT_EQ(from.pixel(0, 0), White);
        // NOLINTEND(bugprone-use-after-move)
    }
}

TEST(Bitmap, CopyRectIsClippedToBothBitmaps)
{
    Bitmap src(4, 4, PixelFormat::Bit24);
    src.fill(Black);
    Bitmap dst(5, 5, PixelFormat::Bit32);
    // Source columns 0 and 1 fall left of the target, so columns 2 and 3 land at x = 0 and 1.
    // Source rows 0 and 1 land at y = 3 and 4, and the other two fall below the last row.
    dst.copyRect(src, {0, 0, 4, 4}, -2, 3);
    EXPECT_EQ(dst.pixel(0, 3), Black);
    EXPECT_EQ(dst.pixel(1, 4), Black);
    EXPECT_EQ(dst.pixel(2, 3), White);
    EXPECT_EQ(dst.pixel(0, 2), White);
    dst.copyRect(src, {0, 0, 4, 4}, 100, 100);  // wholly outside: nothing happens
    // Of this rectangle only source pixel (0, 0) exists. It lies 10 in from the rectangle's
    // corner, so it would land at (10, 10), outside the 5 x 5 target; clipping must not pull it to
    // (0, 0).
    dst.copyRect(src, {-10, -10, 1, 1}, 0, 0);  // source rectangle reaching outside
    EXPECT_EQ(dst.pixel(0, 0), White);
}

TEST(Bitmap, ConversionKeepsColoursAndIndexedUsesPalette)
{
    Bitmap b(2, 1, PixelFormat::Bit24);
    b.setPixel(0, 0, rgb(250, 5, 5));
    // The nearest entry to (250, 5, 5) is the pure red one, which replaces the original colour for
    // good: converting on to 32 bits gives 255, 0, 0 and not 250, 5, 5.
    b.convertTo(PixelFormat::Bit8, {Black, rgb(255, 0, 0), White});
    EXPECT_EQ(b.format(), PixelFormat::Bit8);
    EXPECT_EQ(b.pixel(0, 0), rgb(255, 0, 0));
    EXPECT_EQ(b.pixel(1, 0), White);
    b.convertTo(PixelFormat::Bit32);
    EXPECT_EQ(b.pixel(0, 0), rgb(255, 0, 0));
    EXPECT_TRUE(b.palette().empty());
}

TEST(Bitmap, QImageRoundTrip)
{
    for (PixelFormat f : {PixelFormat::Bit8, PixelFormat::Bit16, PixelFormat::Bit24, PixelFormat::Bit32}) {
        Bitmap b(5, 3, f);
        b.setPixel(1, 2, Black);
        const QImage img = toQImage(b);
        ASSERT_EQ(img.width(), 5);
        // QImage::pixel returns alpha in the top byte, which has to be masked off before comparing
        // with a Color.
        EXPECT_EQ(img.pixel(1, 2) & 0xFFFFFFu, Black);
        EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFFu, White);
        const Bitmap back = fromQImage(img);
        EXPECT_EQ(back.pixel(1, 2), Black);
        EXPECT_EQ(back.pixel(4, 0), White);
    }
    Bitmap part(10, 10, PixelFormat::Bit24);
    part.setPixel(5, 6, Black);
    // The rectangle holds left, top, right and bottom edges, so it is 4 x 4 and pixel (5, 6) moves
    // to (1, 2).
    const QImage img = toQImage(part, {4, 4, 8, 8});
    EXPECT_EQ(img.size(), QSize(4, 4));
    EXPECT_EQ(img.pixel(1, 2) & 0xFFFFFFu, Black);
}
