// Toolkit units and screen pixels on scaled desktops.
#include "platform/ScreenPixels.h"

#include <gtest/gtest.h>

using namespace qm;

// A pointer on screen pixel k is reported at k / ratio toolkit units; every pixel comes back
// whole, also where the ratio leaves a fraction no double holds exactly, and a position anywhere
// inside the pixel gives that pixel.
TEST(ScreenPixels, EveryPixelUnderThePointerComesBackWhole)
{
    for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0}) {
        for (int k = -50; k < 4000; ++k) {
            const QPointF reported(k / ratio, (k + 1) / ratio);
            ASSERT_EQ(screenPixelAt(reported, ratio), QPoint(k, k + 1)) << "ratio " << ratio << ", pixel " << k;
            const QPointF inside((k + 0.5) / ratio, (k + 0.999) / ratio);
            ASSERT_EQ(screenPixelAt(inside, ratio), QPoint(k, k)) << "ratio " << ratio << ", pixel " << k;
        }
    }
}
