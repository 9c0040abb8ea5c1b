// Saving a large screen-like Picture as an 8-bit PNG and GIF with reduction 7, side by side
// with ImageMagick doing the same job. Each case reports the file's size and the PSNR of
// the file decoded back (by Qt) against the original Picture.

#include "ScreenLikePicture.h"
#include "image/GifImage.h"
#include "image/GifWriter.h"
#include "image/PngWriter.h"
#include "image/RowColors.h"

#include <QImage>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace qm;

const Bitmap& largePicture()
{
    static const Bitmap picture = bench::makeScreenLikePicture(7680, 4320);
    return picture;
}

// A folder for the files of this run, removed at exit.
struct ScratchFolder {
    ScratchFolder() : dir(std::filesystem::temp_directory_path() / ("quiltmark-savebench-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(dir);
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
};

std::string scratchPath(const std::string& name)
{
    static const ScratchFolder folder;
    return (folder.dir / name).string();
}

double psnrOfFile(const std::string& path, const Bitmap& original)
{
    const QImage decoded = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    if (decoded.width() != original.width() || decoded.height() != original.height()) return 0.0;
    std::vector<Color> row(static_cast<std::size_t>(original.width()));
    double squared = 0;
    for (int y = 0; y < original.height(); ++y) {
        readRowColors(original, y, row.data());
        const auto* line = reinterpret_cast<const QRgb*>(decoded.constScanLine(y));
        for (int x = 0; x < original.width(); ++x) {
            const Color c = row[std::size_t(x)];
            const double dr = qRed(line[x]) - int(redOf(c)), dg = qGreen(line[x]) - int(greenOf(c)), db = qBlue(line[x]) - int(blueOf(c));
            squared += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = squared / (3.0 * original.width() * original.height());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

void reportFile(benchmark::State& state, const std::string& path)
{
    state.counters["FileBytes"] = double(std::filesystem::file_size(path));
    state.counters["PsnrDb"] = psnrOfFile(path, largePicture());
}

// The save command's work for a GIF or PNG name: reduce, optimise the colour table, write.
void saveReduced(benchmark::State& state, bool png)
{
    const Bitmap& picture = largePicture();
    const std::string path = scratchPath(png ? "ours.png" : "ours.gif");
    for (auto _ : state) {
        GifImage gif;
        gif.setReduction(Reduction::Quantize);
        gif.assign(picture);
        gif.optimizeColorMap();
        if (png) writePngFile(gif.bitmap(), path);
        else gif.write(path);
    }
    reportFile(state, path);
}

bool haveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

const std::string& pictureAsPpm()
{
    static const std::string path = [] {
        const Bitmap& picture = largePicture();
        const std::string p = scratchPath("in.ppm");
        std::ofstream out(p, std::ios::binary);
        out << "P6\n" << picture.width() << ' ' << picture.height() << "\n255\n";
        std::vector<Color> row(static_cast<std::size_t>(picture.width()));
        std::vector<char> bytes(row.size() * 3);
        for (int y = 0; y < picture.height(); ++y) {
            readRowColors(picture, y, row.data());
            for (std::size_t x = 0; x < row.size(); ++x) {
                bytes[3 * x] = char(redOf(row[x]));
                bytes[3 * x + 1] = char(greenOf(row[x]));
                bytes[3 * x + 2] = char(blueOf(row[x]));
            }
            out.write(bytes.data(), std::streamsize(bytes.size()));
        }
        return p;
    }();
    return path;
}

void imageMagick(benchmark::State& state, const std::string& outputSpec, const std::string& outputPath)
{
    if (!haveConvert()) {
        state.SkipWithError("ImageMagick's convert is not installed: peer not measured");
        return;
    }
    const std::string command = "convert '" + pictureAsPpm() + "' +dither -colors 256 '" + outputSpec + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
    reportFile(state, outputPath);
}

void Png8Large(benchmark::State& state) { saveReduced(state, true); }
void Gif8Large(benchmark::State& state) { saveReduced(state, false); }
void Png8LargeImageMagick(benchmark::State& state)
{
    imageMagick(state, "PNG8:" + scratchPath("im.png"), scratchPath("im.png"));
}
void Gif8LargeImageMagick(benchmark::State& state) { imageMagick(state, scratchPath("im.gif"), scratchPath("im.gif")); }

// Real time: ImageMagick works in a child process.
BENCHMARK(Png8Large)->Name("Save/Png8Large")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Png8LargeImageMagick)->Name("Save/Png8LargeImageMagick")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Gif8Large)->Name("Save/Gif8Large")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Gif8LargeImageMagick)->Name("Save/Gif8LargeImageMagick")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
