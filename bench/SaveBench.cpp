// Saving a large screen-like Picture as an 8-bit PNG and GIF with reduction 7 and as a 24-bit
// PNG with reduction 10, side by side with ImageMagick doing the same job and, for 24 bits,
// with plain libpng. Each case reports the file's size and the PSNR of the file decoded
// back (by Qt) against the original Picture. Png8Huge reports the process's peak memory
// during the save beside the Picture's own bytes.

#include "ScreenLikePicture.h"
#include "files/SaveCommand.h"
#include "image/GifImage.h"
#include "image/GifWriter.h"
#include "image/PngWriter.h"
#include "image/RowColors.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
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

// One row of the Picture as R,G,B bytes, as a PPM or an RGB PNG holds it.
void rgbRow(const Bitmap& picture, int y, std::vector<Color>& colors, unsigned char* out)
{
    readRowColors(picture, y, colors.data());
    for (std::size_t x = 0; x < colors.size(); ++x) {
        out[3 * x] = static_cast<unsigned char>(redOf(colors[x]));
        out[3 * x + 1] = static_cast<unsigned char>(greenOf(colors[x]));
        out[3 * x + 2] = static_cast<unsigned char>(blueOf(colors[x]));
    }
}

bool haveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

const std::string& pictureAsPpm()
{
    static const std::string path = [] {
        const Bitmap& picture = largePicture();
        std::string p = scratchPath("in.ppm");
        std::ofstream out(p, std::ios::binary);
        out << "P6\n" << picture.width() << ' ' << picture.height() << "\n255\n";
        std::vector<Color> row(static_cast<std::size_t>(picture.width()));
        std::vector<unsigned char> bytes(row.size() * 3);
        for (int y = 0; y < picture.height(); ++y) {
            rgbRow(picture, y, row, bytes.data());
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        return p;
    }();
    return path;
}

void imageMagick(benchmark::State& state, const std::string& outputSpec, const std::string& outputPath,
                 const std::string& options = "+dither -colors 256")
{
    if (!haveConvert()) {
        state.SkipWithError("ImageMagick's convert is not installed: peer not measured");
        return;
    }
    const std::string command = "convert '" + pictureAsPpm() + "' " + options + " '" + outputSpec + "'";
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

// A save host that only counts: the save runs where it is called, as on the command line.
struct QuietHost : SaveHost {
    void ShowStatus(const std::string&) override {}
};

void saveThroughCommand(const Bitmap& picture, const std::string& path, std::uint8_t reduction)
{
    SaveOptions options;
    options.Reduction24 = reduction;
    GifImage gif;
    QuietHost host;
    WritePictureFile(picture, options, gif, host, path);
}

void Png24Large(benchmark::State& state)
{
    const std::string path = scratchPath("ours24.png");
    for (auto _ : state) saveThroughCommand(largePicture(), path, TrueColourReduction);
    reportFile(state, path);
}

void Png24LargeImageMagick(benchmark::State& state)
{
    imageMagick(state, "PNG24:" + scratchPath("im24.png"), scratchPath("im24.png"), "");
}

// libpng as a program would use it by default: every filter with libpng's own choice,
// zlib's default level, one thread; the rows converted from the Picture as ours are.
void writeWithPlainLibpng(const Bitmap& picture, const std::string& path)
{
    std::vector<Color> colors(std::size_t(picture.width()));
    std::vector<png_byte> row(colors.size() * 3);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(picture.width()), png_uint_32(picture.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height(); ++y) {
        rgbRow(picture, y, colors, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void Png24LargeLibpng(benchmark::State& state)
{
    const std::string path = scratchPath("libpng24.png");
    for (auto _ : state) writeWithPlainLibpng(largePicture(), path);
    reportFile(state, path);
}

// The process's resident memory now (VmRSS) or at its peak since the last resetPeakMemory()
// (VmHWM), in bytes.
std::uint64_t statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::string(field).size())) * 1024;
    return 0;
}

bool resetPeakMemory() { return bool(std::ofstream("/proc/self/clear_refs") << "5"); }

// PeakBytes is the most memory the process held during the save beyond what it held before
// the Picture was made: the Picture itself and everything the save needs besides.
void Png8Huge(benchmark::State& state)
{
    const std::uint64_t beforePicture = statusBytes("VmRSS:");
    const Bitmap picture = bench::makeScreenLikePicture(20000, 15000);
    const std::string path = scratchPath("huge.png");
    std::uint64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        if (!resetPeakMemory()) {
            state.SkipWithError("the kernel does not let the peak memory be reset");
            return;
        }
        state.ResumeTiming();
        saveThroughCommand(picture, path, 7);
        peak = std::max(peak, statusBytes("VmHWM:") - beforePicture);
    }
    state.counters["FileBytes"] = double(std::filesystem::file_size(path));
    state.counters["PictureBytes"] = double(picture.storageBytes());
    state.counters["PeakBytes"] = double(peak);
    state.counters["PeakOverPicture"] = double(peak) / double(picture.storageBytes());
}

// Real time: ImageMagick works in a child process, and our writers on every core.
BENCHMARK(Png8Large)->Name("Save/Png8Large")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Png8LargeImageMagick)->Name("Save/Png8LargeImageMagick")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Gif8Large)->Name("Save/Gif8Large")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Gif8LargeImageMagick)->Name("Save/Gif8LargeImageMagick")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Png24Large)->Name("Save/Png24Large")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Png24LargeImageMagick)->Name("Save/Png24LargeImageMagick")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Png24LargeLibpng)->Name("Save/Png24LargeLibpng")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Png8Huge)->Name("Save/Png8Huge")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
