// Painting the picture view: the cost of a repaint must not grow with the Picture.
#include "BenchApp.h"

#include "app/PictureView.h"
#include "image/Bitmap.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

void paintView(benchmark::State& state, int pictureWidth, int pictureHeight)
{
    qm::bench::ensureQtApp();
    qm::Bitmap picture(pictureWidth, pictureHeight, qm::PixelFormat::Bit24);
    // Marks one pixel on every seventh row, stepping right with y and wrapping at the width, so
    // the Picture is not blank.
    for (int y = 0; y < pictureHeight; y += 7) picture.setPixel(y % pictureWidth, y, qm::rgb(y, 40, 200));
    qm::PictureView view;
    view.resize(1920 + 40, 1080 + 40);
    view.setPicture(&picture);
    view.setPictureVisible(true);
    view.setContentSize(pictureWidth, pictureHeight);
    // Scrolls to the middle: 20000 x 20000 gives (9040, 9460), while 1920 x 1080 gives (0, 0).
    view.setScroll((pictureWidth - 1920) / 2, (pictureHeight - 1080) / 2);
    QImage target(view.viewport()->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&target);
        // Paints synchronously into the image, so the window need not be shown and no event loop
        // has to run.
        view.viewport()->render(&painter);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// Has about 193 times the pixels of the small case, so similar times for both mean the cost does
// not follow the Picture's size.
void PaintViewport(benchmark::State& state) { paintView(state, 20000, 20000); }
void PaintViewportSmall(benchmark::State& state) { paintView(state, 1920, 1080); }

}  // namespace

BENCHMARK(PaintViewport)->Name("Stitch/PaintViewport")->Unit(benchmark::kMillisecond);
BENCHMARK(PaintViewportSmall)->Name("Stitch/PaintViewportSmall")->Unit(benchmark::kMillisecond);
