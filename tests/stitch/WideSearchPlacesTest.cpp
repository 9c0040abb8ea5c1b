// Which place the wide search settles on: how much of the Picture a place must overlap where
// Clips were joined, and which of two equally near places wins.
#include "TestImages.h"
#include "stitch/PictureCoverage.h"
#include "stitch/WideSearch.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::cut;
using test::noiseBitmap;

const auto NoEvents = [] {};

// The Clip lies over the Picture with a large overlap, all of it showing the same pixels, but
// only a corner of that overlap is covered by joined Clips. That covered corner alone decides:
// sixteen columns and rows' worth of covered pixels are enough, one column or row less is not.
TEST(WideSearchPlaces, TheLeastOverlapIsCountedOverCoveredPixelsOnly)
{
    const Bitmap scene = noiseBitmap(700, 500, 21);
    const Bitmap picture = cut(scene, 0, 0, 400, 300);
    const Bitmap clip = cut(scene, 200, 150, 250, 200);  // overlaps the Picture by 200 x 150
    struct Case {
        int coveredWidth, coveredHeight;
        bool fits;
    };
    for (const Case c : {Case{16, 16, true}, Case{15, 16, false}, Case{16, 15, false}, Case{15, 18, true}}) {
        SCOPED_TRACE(std::to_string(c.coveredWidth) + " x " + std::to_string(c.coveredHeight));
        PictureCoverage coverage;
        coverage.clear();
        coverage.add({200, 150, 200 + c.coveredWidth, 150 + c.coveredHeight});
        const auto fit = WideSearch(picture, clip, coverage, {190, 140}, 5, NoEvents);
        if (c.fits) {
            EXPECT_EQ(fit, (WideFit{{200, 150}, 0}));
        } else {
            EXPECT_FALSE(fit) << fit->at.x << "," << fit->at.y;
        }
    }
}

// The share of unequal pixels a fit may have is taken of the covered pixels compared, not of the
// whole overlap: of 20 x 20 covered pixels, 40 may differ, though Auto Errors allows more.
TEST(WideSearchPlaces, AtMostATenthOfTheCoveredPixelsMayDiffer)
{
    const Bitmap scene = noiseBitmap(700, 500, 22);
    const Bitmap picture = cut(scene, 0, 0, 400, 300);
    PictureCoverage coverage;
    coverage.clear();
    coverage.add({200, 150, 220, 170});
    for (const int unequal : {40, 41}) {
        SCOPED_TRACE(unequal);
        Bitmap clip = cut(scene, 200, 150, 250, 200);
        for (int i = 0; i < unequal; ++i) clip.setPixel(i % 20, 2 + i / 20, clip.pixel(i % 20, 2 + i / 20) ^ 0x010101u);
        const auto fit = WideSearch(picture, clip, coverage, {190, 140}, 100, NoEvents);
        if (unequal == 40) {
            EXPECT_EQ(fit, (WideFit{{200, 150}, 40}));
        } else {
            EXPECT_FALSE(fit) << fit->at.x << "," << fit->at.y;
        }
    }
}

// Of two places equally far from where the Clip stood, the one with the smaller x offset wins,
// even when its y offset is the larger; with equal x offsets the smaller y offset wins.
TEST(WideSearchPlaces, EquallyNearPlacesGoByXThenByY)
{
    const Bitmap patch = noiseBitmap(60, 40, 11);
    struct Case {
        const char* what;
        Point first, second, start, expected;
    };
    const Case cases[] = {
        {"left and below, or right and above", {100, 150}, {200, 50}, {150, 100}, {100, 150}},
        {"right and above, or left and below", {200, 50}, {100, 150}, {150, 100}, {100, 150}},
        {"above or below", {100, 160}, {100, 40}, {100, 100}, {100, 40}},
        {"below or above", {100, 40}, {100, 160}, {100, 100}, {100, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bitmap picture(400, 300, PixelFormat::Bit32);
        picture.fill(White);
        picture.draw(patch, c.first.x, c.first.y);
        picture.draw(patch, c.second.x, c.second.y);
        const PictureCoverage whole;
        const auto fit = WideSearch(picture, patch, whole, c.start, 0, NoEvents);
        ASSERT_TRUE(fit);
        EXPECT_EQ(fit->at, c.expected);
    }
}

}  // namespace
}  // namespace qm
