#include "files/SaveCommand.h"

#include "image/BmpWriter.h"
#include "image/ColorReduction.h"
#include "image/GifWriter.h"
#include "image/NearestColor.h"
#include "image/Palettes.h"
#include "image/PngWriter.h"
#include "core/CommandError.h"
#include "platform/HomeFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>

namespace qm {

namespace {

// Empties the shared GIF image whatever happens in between.
class ClearAfterUse {
public:
    explicit ClearAfterUse(GifImage& gif) : gif_(gif) {}
    ~ClearAfterUse() { gif_.clear(); }
    ClearAfterUse(const ClearAfterUse&) = delete;
    ClearAfterUse& operator=(const ClearAfterUse&) = delete;

private:
    GifImage& gif_;
};

std::string folderWithSeparator(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A palette display hands the Picture its logical palette before the reduction. Direct
// pixels keep their colours; indexed ones take the nearest entry. Works on a copy: the
// Picture itself never changes.
Bitmap withDisplayPalette(const Bitmap& picture, const std::vector<Color>& paletteBuffer)
{
    std::vector<Color> palette(paletteBuffer.begin(), paletteBuffer.begin() + std::ptrdiff_t(std::min<std::size_t>(paletteBuffer.size(), 256)));
    if (isIndexed(picture.format())) return mapToPalette(picture, palette);
    Bitmap copy = picture;
    copy.setPalette(std::move(palette));
    return copy;
}

// The 8-bit image the converting path writes, reduced as the settings say. Any failure
// leaves through an exception.
Bitmap reducedPicture(const Bitmap& picture, const SaveOptions& settings, std::uint8_t reduction, GifImage& gif,
                      SaveHost& host)
{
    if (reduction == std::uint8_t(Reduction::Plain8Bit)) {
        if (picture.format() == PixelFormat::Bit8) return picture;
        Bitmap reduced;
        host.runLong("saving", [&](Progress& progress) { reduced = mapToPalette(picture, halftonePalette256(), progress); });
        return reduced;
    }
    ClearAfterUse clear(gif);
    host.ShowStatus("Converting...");
    gif.setDitherMode(DitherMode::Nearest);
    gif.setReduction(Reduction(reduction == TrueColourReduction ? std::uint8_t(Reduction::Quantize) : reduction));
    host.runLong("saving", [&](Progress& progress) {
        if (settings.PaletteDevice && !settings.PaletteBuffer.empty() && (settings.CaptureType == 0 || settings.CaptureType == 1))
            gif.assign(withDisplayPalette(picture, settings.PaletteBuffer), progress);
        else
            gif.assign(picture, progress);
        gif.optimizeColorMap();
    });
    host.ShowStatus("Saving....");
    return gif.takeBitmap();
}

void writeReduced(Bitmap reduced, std::uint8_t reduction, const std::string& path, const std::string& ext, SaveHost& host)
{
    host.runLong("saving", [&](Progress& progress) {
        if (ext == ".PNG") return writePngFile(reduced, path, PalettePngOptions, progress);
        progress.start("Writing", 0);  // the BMP and GIF writers do not count their rows
        if (ext == ".BMP") writeBmpFile(reduced, path);
        if (ext == ".GIF") {
            // The halftone conversion skips the GIF image, so its colour table is cut here.
            if (reduction == std::uint8_t(Reduction::Plain8Bit)) optimizeColorMap(reduced);
            writeGifFile(reduced, path);
        }
    });
}

// Every colour as it is: PNG as RGB, BMP with 24 bits per pixel.
void writeTrueColour(const Bitmap& picture, const std::string& path, const std::string& ext, SaveHost& host)
{
    host.runLong("saving", [&](Progress& progress) {
        if (ext == ".PNG") return writePngRgbFile(picture, path, TrueColourPngOptions, progress);
        progress.start("Writing", 0);
        if (picture.format() == PixelFormat::Bit24) writeBmpFile(picture, path);
        else writeBmpFile(picture.converted(PixelFormat::Bit24), path);
    });
}

// The preferred fallback name when no file has it, else the name with the date and time
// before its extension (and a count after them when that is taken too). The name is taken by
// creating the file exclusively, so no other save, in this program or another, can pick it.
std::string reserveFallbackName(const std::string& preferred)
{
    const auto slash = preferred.find_last_of('/');
    const auto dot = preferred.find_last_of('.');
    const std::size_t stemEnd = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? preferred.size() : dot;
    const std::string stem = preferred.substr(0, stemEnd), extension = preferred.substr(stemEnd);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32] = "";
    std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &local);
    for (int attempt = 0;; ++attempt) {
        std::string name = attempt == 0 ? preferred : stem + stamp + extension;
        if (attempt > 1) name = stem + stamp + "-" + std::to_string(attempt) + extension;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST || attempt == 1000)
            throw CommandError("Unable to write to " + name + ": " + std::strerror(errno));
    }
}

// Leaves the Picture itself in a fallback file of its own, so nothing of it is lost and no
// earlier fallback is overwritten.
std::string writeFallback(const Bitmap& picture, const SaveOptions& settings, SaveHost& host)
{
    std::string failFile = reserveFallbackName(settings.FailFile.empty() ? failFilePath() : settings.FailFile);
    try {
        host.runLong("saving", [&](Progress& progress) {
            progress.start("Writing", 0);
            writeBmpFile(picture, failFile);
        });
    } catch (...) {
        ::unlink(failFile.c_str());
        throw;
    }
    return failFile;
}

// Runs one step of the conversion path; its failure leaves as SaveStepFailed, while
// WorkCancelled, which is no failure, passes through untouched.
template <class Step>
void runStep(SaveStep step, Step&& work)
{
    try {
        work();
    } catch (const std::bad_alloc&) {
        throw SaveStepFailed(step, "out of memory");
    } catch (const std::exception& e) {
        throw SaveStepFailed(step, e.what());
    }
}

}  // namespace

std::string failFilePath() { return homeFolder() + "/FAILFILE.BMP"; }

std::string upperExtension(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

std::uint8_t effectiveReduction(const SaveOptions& settings)
{
    if (settings.TrueColour) return TrueColourReduction;
    if (settings.Reduction24 == std::uint8_t(Reduction::Plain8Bit)) return settings.Reduction24;
    return settings.DisplayColorCount == 256 ? settings.Reduction8 : settings.Reduction24;
}

void WritePictureFile(const Bitmap& picture, const SaveOptions& settings, GifImage& gif, SaveHost& host,
                      const std::string& path)
{
    const std::string ext = upperExtension(path);
    if (ext != ".BMP" && ext != ".GIF" && ext != ".PNG")
        throw CommandError("Cannot save \"" + path + "\": the name must end in .bmp, .gif or .png");
    if ((settings.NoBmpConvert || settings.DisplayColorCount <= 256) && ext == ".BMP") {
        host.runLong("saving", [&](Progress& progress) {
            progress.start("Writing", 0);
            writeBmpFile(picture, path);
        });
        return;
    }
    const std::uint8_t reduction = effectiveReduction(settings);
    if (reduction == TrueColourReduction && ext != ".GIF") {
        runStep(SaveStep::Writing, [&] { writeTrueColour(picture, path, ext, host); });
        return;
    }
    Bitmap reduced;
    runStep(SaveStep::Converting, [&] { reduced = reducedPicture(picture, settings, reduction, gif, host); });
    runStep(SaveStep::Writing, [&] { writeReduced(std::move(reduced), reduction, path, ext, host); });
}

void SaveBClick(SaveState& state, const SaveOptions& settings, GifImage& SharedGifImage, FileDialogs& dialogs,
                SaveHost& host)
{
    if (state.JoinCount == 0) return;
    const auto chosen = dialogs.savePicture({SavePictureFilter, "bmp", state.SaveDir, state.SaveFileName});
    if (!chosen) return;
    const std::string& path = chosen->path;
    state.SaveFileName = path;
    state.SaveDir = folderWithSeparator(path);
    const std::string ext = upperExtension(path);
    // Nothing is written for other types, so the Picture stays unsaved and unchanged.
    if (ext != ".BMP" && ext != ".GIF" && ext != ".PNG")
        throw CommandError("Cannot save \"" + path + "\": the name must end in .bmp, .gif or .png");
    host.ShowStatus("Saving....");
    SaveOptions options = settings;
    options.TrueColour = settings.TrueColour || chosen->filterIndex == TrueColourFilterIndex;
    try {
        WritePictureFile(state.Picture, options, SharedGifImage, host, path);
    } catch (const SaveStepFailed& e) {
        const std::string failFile = writeFallback(state.Picture, settings, host);
        state.PictureUnsaved = false;
        host.ShowStatus(std::string(e.step() == SaveStep::Converting ? "Conversion failed" : "Writing failed") +
                        ". Temp saved in " + failFile);
        return;
    }
    state.PictureUnsaved = false;
    host.ShowStatus("Saved to " + path);
}

}  // namespace qm
