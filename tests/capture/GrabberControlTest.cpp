// The grabber control (its rubber band and its grab) and the Qt clipboard, under the offscreen platform.
#include "capture/RubberBand.h"
#include "capture/TCapture.h"

#include "image/QImageConvert.h"
#include "core/CommandError.h"
#include "platform/FakeScreen.h"
#include "platform/QtClipboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QTest>

namespace qm {
namespace {

// A QApplication must exist before this is called: the cast gives null without one, and the result
// is dereferenced unchecked. Widgets and the clipboard need it too.
QApplication& application()
{
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

using Bands = std::vector<Rect>;

TEST(RubberBand, DragShowsOneBandAndReleaseWhereItLastMovedRemovesIt)
{
    RubberBand band;
    band.mouseDown({10, 10});
    EXPECT_TRUE(band.dragging());
    // The press already shows a band, with no width or height. Each move then replaces the band
    // before it, so two moves still leave one.
    EXPECT_EQ(band.shown(), (Bands{{10, 10, 10, 10}}));
    band.mouseMove({30, 20});
    band.mouseMove({40, 25});
    EXPECT_EQ(band.shown(), (Bands{{10, 10, 40, 25}}));
    EXPECT_EQ(band.corner(), (BandPoint{40, 25}));
    band.mouseUp({40, 25});
    EXPECT_FALSE(band.dragging());
    EXPECT_TRUE(band.shown().empty());
    EXPECT_EQ(band.pressPoint(), (BandPoint{10, 10}));
    EXPECT_EQ(band.releasePoint(), (BandPoint{40, 25}));
}

TEST(RubberBand, ReleaseElsewhereLeavesBothBandsAndMovesWithoutDragDoNothing)
{
    RubberBand band;
    // Without a press before them, a move and a release must change nothing.
    band.mouseMove({5, 5});
    band.mouseUp({5, 5});
    EXPECT_TRUE(band.shown().empty());
    band.mouseDown({0, 0});
    band.mouseMove({8, 8});
    band.mouseUp({9, 12});  // no move reported for the last stretch
    // The release removes the band only if it falls on the corner last moved to. Here 8,8 and 9,12
    // differ, so the old band stays and the one at the release joins it.
    EXPECT_EQ(band.shown(), (Bands{{0, 0, 8, 8}, {0, 0, 9, 12}}));
    band.mouseMove({20, 20});
    EXPECT_EQ(band.corner(), (BandPoint{9, 12}));
}

TEST(TCapture, GrabFillsItsPictureWhileItsParentIsHidden)
{
    application();
    FakeScreen screen(120, 80);
    QWidget parent;
    parent.show();
    // The parent widget owns its children and deletes them, so there is no delete here.
    auto* capture = new TCapture(screen, &parent);
    EXPECT_TRUE(capture->HideMyself);
    // The parent's visibility at the moment of the grab.
    struct Watch : FakeScreen {
        using FakeScreen::FakeScreen;
        void grab(int x, int y, int w, int h, Bitmap& t) override
        {
            // Read before the pixels are taken, so it tells what the grab would have seen. It
            // starts as true, so the false expected later can only come from a grab.
            parentVisible = parent->isVisible();
            FakeScreen::grab(x, y, w, h, t);
        }
        QWidget* parent = nullptr;
        bool parentVisible = true;
    };
    Watch watch(120, 80);
    watch.parent = &parent;
    auto* watched = new TCapture(watch, &parent);
    // The parent is hidden only for the grab and shown again by the time this returns. The control
    // also takes the size of the screen, 120 by 80.
    watched->GrabDesktop();
    EXPECT_FALSE(watch.parentVisible);
    EXPECT_TRUE(parent.isVisible());
    EXPECT_EQ(watched->size(), QSize(120, 80));
    EXPECT_EQ(watched->screenRect(), (Rect{0, 0, 120, 80}));
    EXPECT_TRUE(watched->picture().converted(PixelFormat::Bit32).samePixels(watch.pixels));

    watched->HideMyself = false;
    watched->GrabDesktop();
    EXPECT_TRUE(watch.parentVisible);

    capture->Loaded();
    EXPECT_EQ(capture->size(), QSize(120, 80));
}

TEST(TCapture, BandInvertsThePictureAndVanishesOnRelease)
{
    application();
    FakeScreen screen(60, 40);
    screen.pixels.fill(rgb(200, 100, 50));
    TCapture capture(screen);
    capture.GrabDesktop();
    QTest::mousePress(&capture, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(&capture, QPoint(30, 20));
    ASSERT_EQ(capture.band().shown(), (Bands{{5, 5, 30, 20}}));
    // The exclusive or turns each channel into 255 minus itself, so 200, 100, 50 becomes 55, 155,
    // 205, which cannot be mistaken for the ground.
    const Color ground = rgb(200, 100, 50), inverted = 0xFFFFFFu ^ ground;
    // Pixels of each colour: along the band's top edge, and over the whole control.
    const auto count = [](const QImage& image, QRect area, Color colour) {
        int n = 0;
        // QRect's bottom() and right() are the last row and column inside it, hence <=. The mask
        // drops the alpha byte that QImage::pixel() returns.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) n += (image.pixel(x, y) & 0xFFFFFFu) == colour;
        return n;
    };
    const QImage during = capture.grab().toImage();
    // The top edge runs from x = 5 to 30, which is 26 pixels. A solid line would invert all of
    // them, a dashed one only some.
    const int onTopEdge = count(during, QRect(5, 5, 26, 1), inverted);
    EXPECT_GT(onTopEdge, 8) << "a dashed band inverts the picture";
    EXPECT_LT(onTopEdge, 26) << "with gaps";
    EXPECT_EQ(count(during, QRect(7, 7, 22, 12), inverted), 0) << "nothing inside is filled";
    // The two counts must add up to all 2400 pixels, so no third colour is drawn anywhere.
    EXPECT_EQ(count(during, during.rect(), inverted) + count(during, during.rect(), ground), 60 * 40);
    QTest::mouseRelease(&capture, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(capture.pressPoint(), (BandPoint{5, 5}));
    EXPECT_EQ(capture.releasePoint(), (BandPoint{30, 20}));
    EXPECT_EQ(count(capture.grab().toImage(), during.rect(), ground), 60 * 40) << "the band is gone";
}

TEST(QtClipboard, BitmapsGoThroughAndEveryChangeIsNoticed)
{
    application();
    QtClipboard clipboard;
    int changes = 0;
    clipboard.onChanged = [&] { ++changes; };

    Bitmap clip(9, 7, PixelFormat::Device);
    // Each pixel gets a colour of its own, at most 160 and 180 in the first two channels, so
    // swapped or mirrored rows would be found.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) clip.setPixel(x, y, rgb(x * 20, y * 30, 77));
    clipboard.putBitmap(clip);
    // At least one, because the number of signals for a single put is not fixed.
    EXPECT_GE(changes, 1);
    std::optional<Bitmap> back = clipboard.bitmap();
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->converted(PixelFormat::Device).samePixels(clip));

    Bitmap indexed(4, 2, PixelFormat::Bit8, {rgb(10, 20, 30), rgb(250, 0, 0)});
    indexed.fill(rgb(10, 20, 30));
    indexed.setPixel(3, 1, rgb(250, 0, 0));
    clipboard.putBitmap(indexed);
    back = clipboard.bitmap();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixel(3, 1), rgb(250, 0, 0));
    EXPECT_EQ(back->pixel(0, 0), rgb(10, 20, 30));

    const int before = changes;
    // A change made past QtClipboard must be reported as well, and text must not come back as a
    // bitmap.
    QGuiApplication::clipboard()->setText(QStringLiteral("not a picture"));
    EXPECT_GT(changes, before);
    EXPECT_FALSE(clipboard.bitmap());

    // A bitmap without width still takes the place of what was there: the text is gone and nothing
    // can be read back.
    clipboard.putBitmap(Bitmap(0, 4, PixelFormat::Bit24));
    EXPECT_FALSE(clipboard.bitmap());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

}  // namespace
}  // namespace qm
