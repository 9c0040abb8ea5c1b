#include "files/SaveCommand.h"

#include "image/BmpWriter.h"
#include "image/ColorReduction.h"
#include "image/GifWriter.h"
#include "image/NearestColor.h"
#include "image/PngWriter.h"
#include "core/CommandError.h"
#include "platform/HomeFolder.h"

#include <cctype>
#include <exception>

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
Bitmap reducedPicture(const Bitmap& picture, const SaveOptions& settings, GifImage& gif, SaveHost& host)
{
    if (settings.Reduction24 > 8) {
        if (picture.format() == PixelFormat::Bit8) return picture;
        Bitmap reduced = picture;
        convertTo8BitHalftone(reduced);
        return reduced;
    }
    ClearAfterUse clear(gif);
    host.ShowStatus("Converting...");
    gif.setDitherMode(DitherMode::Nearest);
    gif.setReduction(Reduction(settings.DisplayColorCount == 256 ? settings.Reduction8 : settings.Reduction24));
    if (settings.PaletteDevice && !settings.PaletteBuffer.empty() && (settings.CaptureType == 0 || settings.CaptureType == 1))
        gif.assign(withDisplayPalette(picture, settings.PaletteBuffer));
    else
        gif.assign(picture);
    gif.optimizeColorMap();
    host.ShowStatus("Saving....");
    return gif.bitmap();
}

void writeReduced(Bitmap reduced, const SaveOptions& settings, const std::string& path, const std::string& ext)
{
    if (ext == ".BMP") writeBmpFile(reduced, path);
    if (ext == ".PNG") writePngFile(reduced, path);
    if (ext == ".GIF") {
        // The halftone conversion skips the GIF image, so its colour table is cut here.
        if (settings.Reduction24 > 8) optimizeColorMap(reduced);
        writeGifFile(reduced, path);
    }
}

// Leaves the Picture itself in the fallback file, so nothing of it is lost.
std::string writeFallback(const Bitmap& picture, const SaveOptions& settings)
{
    const std::string failFile = settings.FailFile.empty() ? failFilePath() : settings.FailFile;
    writeBmpFile(picture, failFile);
    return failFile;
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

void WritePictureFile(const Bitmap& picture, const SaveOptions& settings, GifImage& gif, SaveHost& host,
                      const std::string& path)
{
    const std::string ext = upperExtension(path);
    if (ext != ".BMP" && ext != ".GIF" && ext != ".PNG")
        throw CommandError("Cannot save \"" + path + "\": the name must end in .bmp, .gif or .png");
    if ((settings.NoBmpConvert || settings.DisplayColorCount <= 256) && ext == ".BMP") {
        writeBmpFile(picture, path);
        return;
    }
    writeReduced(reducedPicture(picture, settings, gif, host), settings, path, ext);
}

void SaveBClick(SaveState& state, const SaveOptions& settings, GifImage& SharedGifImage, FileDialogs& dialogs,
                SaveHost& host)
{
    if (state.JoinCount == 0) return;
    const auto chosen = dialogs.savePicture({SavePictureFilter, "bmp", state.SaveDir, state.SaveFileName});
    if (!chosen) return;
    const std::string& path = *chosen;
    state.SaveFileName = path;
    state.SaveDir = folderWithSeparator(path);
    const std::string ext = upperExtension(path);
    // Nothing is written for other types, so the Picture stays unsaved and unchanged.
    if (ext != ".BMP" && ext != ".GIF" && ext != ".PNG")
        throw CommandError("Cannot save \"" + path + "\": the name must end in .bmp, .gif or .png");
    host.ShowStatus("Saving....");

    if ((settings.NoBmpConvert || settings.DisplayColorCount <= 256) && ext == ".BMP") {
        writeBmpFile(state.Picture, path);
        state.PictureUnsaved = false;
        host.ShowStatus("Saved to " + path);
        return;
    }
    Bitmap reduced;
    std::string failure;
    try {
        reduced = reducedPicture(state.Picture, settings, SharedGifImage, host);
    } catch (const std::exception&) {
        failure = "Conversion failed";
    }
    if (failure.empty()) {
        try {
            writeReduced(std::move(reduced), settings, path, ext);
        } catch (const std::exception&) {
            failure = "Writing failed";
        }
    }
    if (!failure.empty()) {
        const std::string failFile = writeFallback(state.Picture, settings);
        state.PictureUnsaved = false;
        host.ShowStatus(failure + ". Temp saved in " + failFile);
        return;
    }
    state.PictureUnsaved = false;
    host.ShowStatus("Saved to " + path);
}

}  // namespace qm
