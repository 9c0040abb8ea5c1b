// Reading a 7680x4320 picture from BMP, PNG and GIF files: our readers beside Qt's QImage
// loading the very same files.
#include "BenchApp.h"

#include "image/BmpWriter.h"
#include "image/GifWriter.h"
#include "image/Palettes.h"
#include "image/PictureReader.h"
#include "image/QImageConvert.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace qm {
namespace {

constexpr int Width = 7680, Height = 4320;

// Channel levels of a desktop-like picture: a gradient wallpaper, flat window areas and
// lines of dark "text" strokes, so the files compress like real screen captures.
struct Scene {
    // A fixed seed gives the same strokes, and so the same picture, on every run.
    std::uint32_t seed = 12345;
    // Unsigned arithmetic wraps at 32 bits by definition. The shift drops the low bits, which
    // repeat soonest in such a generator, and leaves 0 to 65535.
    unsigned next() { return (seed = seed * 1103515245u + 12345u) >> 16; }

    // Sets the levels of one pixel. The generator and the stroke flag carry over from call to
    // call, so pixels must be visited row by row, left to right, for the picture to come out the
    // same.
    void colourAt(int x, int y, unsigned& r, unsigned& g, unsigned& b, bool& stroke)
    {
        // The picture is a grid of 1200x900 cells, and every third diagonal of cells stays
        // wallpaper, as do the left and top margins of the others. Pixel (1300, 100) is in cell 1
        // + 0 = 1, at 100, 100 within it: inside a window, below the title bar, and on a text line
        // since 100 % 22 = 12.
        const bool window = (x / 1200 + y / 900) % 3 != 0 && x % 1200 > 40 && y % 900 > 60;
        if (!window) {
            r = unsigned(x * 255 / Width);
            g = unsigned(y * 255 / Height);
            b = 160;
        } else if (y % 900 < 90) {
            r = 40, g = 70, b = 140;  // title bar
        } else {
            r = g = b = 245;
            if (y % 22 < 14 && x % 1200 > 60 && x % 1200 < 1100 && stroke) r = g = b = 30;
        }
        // Drawn after the pixel is coloured, so a value drawn at x = 0 holds for x = 1 to 8. Three
        // of the four outcomes turn the stroke on. The draw happens in wallpaper too, which keeps
        // the sequence independent of the layout.
        if ((x & 7) == 0) stroke = (next() & 3) != 0;
    }
};

// Paints the scene into the bitmap; put(row, x, r, g, b) stores one pixel.
template <typename Put>
Bitmap paint(Bitmap picture, Put put)
{
    // A new scene for each picture restarts the seed, so the 24-bit and 8-bit pictures show the
    // same strokes.
    Scene scene;
    bool stroke = false;
    for (int y = 0; y < Height; ++y) {
        std::uint8_t* row = picture.row(y);
        for (int x = 0; x < Width; ++x) {
            unsigned r, g, b;
            scene.colourAt(x, y, r, g, b, stroke);
            put(row, x, r, g, b);
        }
    }
    return picture;
}

Bitmap makePicture24()
{
    return paint(Bitmap(Width, Height, PixelFormat::Bit24), [](std::uint8_t* row, int x, unsigned r, unsigned g, unsigned b) {
        // A 24-bit pixel is stored blue first, then green and red.
        row[3 * x] = std::uint8_t(b);
        row[3 * x + 1] = std::uint8_t(g);
        row[3 * x + 2] = std::uint8_t(r);
    });
}

// The same scene on the 216-colour cube, for the GIF file.
Bitmap makePicture8()
{
    return paint(Bitmap(Width, Height, PixelFormat::Bit8, cubePalette216()),
                 [](std::uint8_t* row, int x, unsigned r, unsigned g, unsigned b) {
                     // Rounds each channel to the nearest of six levels 51 apart, then counts red
                     // in 36s, green in 6s and blue in ones. The title bar's 40, 70, 140 becomes
                     // 1, 1, 3, index 45; white would be 215. The order must match the palette's.
                     row[x] = std::uint8_t(((r + 25) / 51) * 36 + ((g + 25) / 51) * 6 + (b + 25) / 51);
                 });
}

struct Files {
    std::string dir, bmp, png, gif;
    Files()
    {
        // The process id keeps benchmark processes that run at the same time out of each other's
        // folder.
        dir = (std::filesystem::temp_directory_path() / ("quiltmark-loadbench-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(dir);
        bmp = dir + "/large.bmp";
        png = dir + "/large.png";
        gif = dir + "/large.gif";
        const Bitmap picture = makePicture24();
        writeBmpFile(picture, bmp);
        bench::ensureQtApp();
        // RGB888 has no alpha channel, so the PNG holds just the three colour channels.
        toQImage(picture).convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(png), "PNG");
        writeGifFile(makePicture8(), gif);
    }
    ~Files() { std::filesystem::remove_all(dir); }
};

// Painted and written on the first call and removed when the process exits. The load cases call
// this while passing the path, before the timed loop, so making the files is not part of a figure.
const Files& files()
{
    static const Files made;
    return made;
}

void readOurs(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        // The bitmap is made and released inside the loop, so the time includes its memory as well
        // as the decoding.
        Bitmap bitmap = readPicture(path);
        benchmark::DoNotOptimize(bitmap.row(0));
    }
    // The size of the file on disk, not of the decoded pixels.
    state.counters["bytes"] = double(std::filesystem::file_size(path));
}

void readQt(benchmark::State& state, const std::string& path)
{
    // Called before the loop, so that creating the application is not timed.
    bench::ensureQtApp();
    for (auto _ : state) {
        // This constructor loads and decodes at once and reports failure only as a null image.
        QImage image(QString::fromStdString(path));
        if (image.isNull()) state.SkipWithError("Qt could not read the file");
        benchmark::DoNotOptimize(image.constBits());
    }
}

void Load_BmpLarge(benchmark::State& state) { readOurs(state, files().bmp); }
void Load_BmpLargeQt(benchmark::State& state) { readQt(state, files().bmp); }
void Load_PngLarge(benchmark::State& state) { readOurs(state, files().png); }
void Load_PngLargeQt(benchmark::State& state) { readQt(state, files().png); }
void Load_GifLarge(benchmark::State& state) { readOurs(state, files().gif); }
void Load_GifLargeQt(benchmark::State& state) { readQt(state, files().gif); }

BENCHMARK(Load_BmpLarge)->Name("Load/BmpLarge")->Unit(benchmark::kMillisecond);
BENCHMARK(Load_BmpLargeQt)->Name("Load/BmpLargeQt")->Unit(benchmark::kMillisecond);
BENCHMARK(Load_PngLarge)->Name("Load/PngLarge")->Unit(benchmark::kMillisecond);
BENCHMARK(Load_PngLargeQt)->Name("Load/PngLargeQt")->Unit(benchmark::kMillisecond);
BENCHMARK(Load_GifLarge)->Name("Load/GifLarge")->Unit(benchmark::kMillisecond);
BENCHMARK(Load_GifLargeQt)->Name("Load/GifLargeQt")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
